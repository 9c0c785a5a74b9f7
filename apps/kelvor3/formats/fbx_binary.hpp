#pragma once

// The binary FBX encoding of version 7400: a tree of records, each a name, typed properties
// and nested records, stored with 32-bit end offsets between a fixed header and footer.
// What the records hold is the document's business (fbx_document.hpp).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvor3::fbx {

// The file version written: FBX 7.4, whose records carry 32-bit offsets.
inline constexpr std::uint32_t file_version = 7400;

// One record: its name (at most 255 bytes), its properties already encoded one after another
// (type code, then the value), and the records nested in it.
struct node
{
    std::string name;
    std::string properties;
    std::uint32_t property_count = 0;
    std::vector<node> children;
};

// A record of the given name appended to parent's children; the reference holds until the
// next record is appended to the same parent.
node& add_child(node& parent, std::string_view name);

// Properties appended to a record, each as FBX types it: 'C' bool, 'I' 32-bit integer,
// 'L' 64-bit integer, 'D' double, 'S' string and 'R' raw bytes (both stored with their length,
// so any bytes, quotes and NULs included, are a valid value).
void add_bool(node& n, bool value);
void add_int(node& n, std::int32_t value);
void add_long(node& n, std::int64_t value);
void add_double(node& n, double value);
void add_string(node& n, std::string_view bytes);
void add_raw(node& n, std::string_view bytes);

// Array properties: 'd' doubles and 'i' 32-bit integers. An array of 128 bytes or more is stored
// zlib-compressed when that makes it smaller, any other plain.
void add_doubles(node& n, const std::vector<double>& values);
void add_ints(node& n, const std::vector<std::int32_t>& values);

// Hands the whole file to sink piece by piece: the header with file_version, the top-level
// records, the empty record that ends them and the footer. Stops at the first piece sink refuses.
// False, with reason set, when sink refused a piece ("" then: the sink knows why) or when the
// file would pass the 4 GiB that 32-bit offsets reach (nothing handed over then).
bool write_file(const std::vector<node>& top, const std::function<bool(std::string_view)>& sink,
                std::string& reason);

} // namespace kelvor3::fbx
