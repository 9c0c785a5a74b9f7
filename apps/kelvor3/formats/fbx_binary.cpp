#include "kelvor3/formats/fbx_binary.hpp"

#include <bit>
#include <cstring>
#include <limits>

#include <zlib.h>

namespace kelvor3::fbx {
namespace {

static_assert(std::endian::native == std::endian::little, "FBX is little-endian; values are copied as they lie");

// "Kaydara FBX Binary", two blanks, NUL, 0x1A, NUL; the version follows.
constexpr std::string_view header_magic{"Kaydara FBX Binary  \0\x1a\0", 23};
// The record that ends a list of nested records: end offset, property count and property
// length 0, empty name.
constexpr std::size_t end_record_size = 13;
// The footer's fixed parts: its 16-byte code (the one that goes with the document's file id and
// creation time, fbx_document.cpp) and the 16 bytes that end every file.
constexpr std::string_view footer_code{"\xfa\xbc\xab\x09\xd0\xc8\xd4\x66\xb1\x76\xfb\x83\x1c\xf7\x26\x7e", 16};
constexpr std::string_view footer_end{"\xf8\x5a\x8c\x6a\xde\xf5\xd9\x7e\xec\xe9\x0c\xe3\x75\x8f\x29\x0b", 16};
// Records' own part before the name: end offset, property count, property length, name length.
constexpr std::size_t record_head_size = 13;

template <typename T>
void put(std::string& out, T value)
{
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

template <typename T>
void add_value(node& n, char type, T value)
{
    n.properties += type;
    put(n.properties, value);
    ++n.property_count;
}

void add_bytes(node& n, char type, std::string_view bytes)
{
    n.properties += type;
    put(n.properties, std::uint32_t(bytes.size()));
    n.properties += bytes;
    ++n.property_count;
}

// Smaller arrays are not worth the reader's trouble.
constexpr std::size_t compressed_from = 128;

// The zlib stream of bytes, or "" when it would not be smaller.
std::string compressed(std::string_view bytes)
{
    if (bytes.size() < compressed_from)
        return {};
    uLongf size = compressBound(uLong(bytes.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                  uLong(bytes.size()), Z_BEST_SPEED) != Z_OK ||
        size >= bytes.size())
        return {};
    out.resize(size);
    return out;
}

template <typename T>
void add_array(node& n, char type, const std::vector<T>& values)
{
    const std::string_view plain(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
    const std::string packed = compressed(plain);
    n.properties += type;
    put(n.properties, std::uint32_t(values.size()));          // element count
    put(n.properties, std::uint32_t(packed.empty() ? 0 : 1)); // encoding: plain or zlib
    const std::string_view stored = packed.empty() ? plain : std::string_view(packed);
    put(n.properties, std::uint32_t(stored.size()));
    n.properties += stored;
    ++n.property_count;
}

// Nested records end with an empty record; so does a record without properties, which tells
// readers it is a (possibly empty) group and not a value.
bool has_end_record(const node& n) { return !n.children.empty() || n.property_count == 0; }

// Bytes the record takes in the file, its nested records and their end record included.
std::uint64_t record_size(const node& n)
{
    std::uint64_t size = record_head_size + n.name.size() + n.properties.size();
    for (const node& child : n.children)
        size += record_size(child);
    return size + (has_end_record(n) ? end_record_size : 0);
}

// Collects the file in pieces of about a megabyte; long property blocks go to the sink as they are.
struct file_sink
{
    const std::function<bool(std::string_view)>& sink;
    std::string buffer;
    std::uint64_t offset = 0;
    bool ok = true;

    void flush()
    {
        if (ok && !buffer.empty())
            ok = sink(buffer);
        buffer.clear();
    }
    void write(std::string_view bytes)
    {
        offset += bytes.size();
        if (bytes.size() >= (1u << 16)) {
            flush();
            ok = ok && sink(bytes);
            return;
        }
        buffer += bytes;
        if (buffer.size() >= (1u << 20))
            flush();
    }
    template <typename T>
    void write_value(T value)
    {
        std::string bytes;
        put(bytes, value);
        write(bytes);
    }
};

void write_record(file_sink& out, const node& n)
{
    const std::uint64_t end = out.offset + record_size(n);
    out.write_value(std::uint32_t(end));
    out.write_value(n.property_count);
    out.write_value(std::uint32_t(n.properties.size()));
    out.write_value(std::uint8_t(n.name.size()));
    out.write(n.name);
    out.write(n.properties);
    for (const node& child : n.children)
        write_record(out, child);
    if (has_end_record(n))
        out.write(std::string(end_record_size, '\0'));
}

} // namespace

node& add_child(node& parent, std::string_view name)
{
    node& child = parent.children.emplace_back();
    child.name = name.substr(0, 255);
    return child;
}

void add_bool(node& n, bool value) { add_value(n, 'C', std::uint8_t(value ? 1 : 0)); }
void add_int(node& n, std::int32_t value) { add_value(n, 'I', value); }
void add_long(node& n, std::int64_t value) { add_value(n, 'L', value); }
void add_double(node& n, double value) { add_value(n, 'D', value); }
void add_string(node& n, std::string_view bytes) { add_bytes(n, 'S', bytes); }
void add_raw(node& n, std::string_view bytes) { add_bytes(n, 'R', bytes); }
void add_doubles(node& n, const std::vector<double>& values) { add_array(n, 'd', values); }
void add_ints(node& n, const std::vector<std::int32_t>& values) { add_array(n, 'i', values); }

bool write_file(const std::vector<node>& top, const std::function<bool(std::string_view)>& sink,
                std::string& reason)
{
    reason.clear();
    std::uint64_t size = header_magic.size() + sizeof(std::uint32_t) + end_record_size;
    for (const node& n : top)
        size += record_size(n);
    // Every record's end offset must fit in 32 bits.
    if (size > std::numeric_limits<std::uint32_t>::max()) {
        reason = "the model takes more than the 4 GiB an FBX 7.4 file can hold";
        return false;
    }

    file_sink out{sink, {}, 0, true};
    out.write(header_magic);
    out.write_value(file_version);
    for (const node& n : top)
        write_record(out, n);
    out.write(std::string(end_record_size, '\0'));

    out.write(footer_code);
    out.write(std::string(4, '\0'));
    // Zeros up to the next multiple of 16 (a whole 16 when already there), the version, 120 zeros
    // and the closing bytes.
    const std::size_t pad = 16 - out.offset % 16;
    out.write(std::string(pad, '\0'));
    out.write_value(file_version);
    out.write(std::string(120, '\0'));
    out.write(footer_end);
    out.flush();
    return out.ok;
}

} // namespace kelvor3::fbx
