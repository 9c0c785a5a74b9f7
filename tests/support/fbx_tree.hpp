#pragma once
// Reads a binary FBX file (versions below 7500: 32-bit offsets; arrays plain or zlib-compressed)
// into a tree of records, so tests can look at what a writer put in it.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace test_support {

// One property: an integer ('C', 'Y', 'I', 'L'), a number ('F', 'D'), bytes ('S', 'R') or an
// array ('i', 'l', 'd', 'f', 'b', kept as doubles).
using fbx_value = std::variant<std::int64_t, double, std::string, std::vector<double>>;

struct fbx_record {
    std::string name;
    std::vector<fbx_value> values;
    std::vector<fbx_record> children;

    // The first child of that name, or null.
    const fbx_record* find(std::string_view child) const;
    // Every child of that name, in order.
    std::vector<const fbx_record*> all(std::string_view child) const;
    // Value i as an integer, a number, bytes or an array (throws when of another kind).
    std::int64_t integer(std::size_t i = 0) const;
    double number(std::size_t i = 0) const;
    const std::string& text(std::size_t i = 0) const;
    const std::vector<double>& array(std::size_t i = 0) const;
    // The values of the "P" entry named property in this record's Properties70, after its four
    // names; null when there is none.
    const fbx_record* property(std::string_view property) const;
};

// A parsed file: its version and top-level records, with what was checked on the way.
struct fbx_file {
    std::uint32_t version = 0;
    std::vector<fbx_record> top;
    bool footer_ok = false;  // the footer holds the version and ends with the closing bytes
    unsigned compressed_arrays = 0;

    const fbx_record* find(std::string_view name) const;
};

// Parses bytes; throws std::runtime_error naming the offset when they are not a sound binary FBX
// file (bad header, offsets out of range, a nested list without its empty end record).
fbx_file parse_fbx(const std::string& bytes);

}  // namespace test_support
