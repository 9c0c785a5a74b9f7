/*
 * Parses a binary FBX byte string into a tree of records that tests can search. parse_fbx checks
 * the 23-byte header and the version, then calls read_record until an all-zero record header ends
 * the top-level list. read_record reads a record's end offset, value count, value byte length and
 * name, then reads each value with read_value and its children by recursing. read_value picks a
 * reader from a one-character type code and passes arrays to read_array, which inflates zlib data
 * when needed. One cursor carries the bytes, the offset and a count of inflated arrays, and every
 * check that fails throws with that offset.
 */
#include "support/fbx_tree.hpp"

#include <cstring>
#include <stdexcept>

#include <zlib.h>

namespace test_support {
namespace {

struct cursor {
    const std::string& bytes;
    std::size_t at = 0;
    // Counted across the whole parse; parse_fbx copies it into the file so tests can see that
    // compression was used.
    unsigned compressed_arrays = 0;

    [[noreturn]] void fail(const std::string& what) const
    {
        throw std::runtime_error(what + " at offset " + std::to_string(at));
    }
    template <typename T>
    T read()
    {
        // Comparing what remains with the size, rather than at + sizeof(T) with the end, cannot
        // overflow, because every advance of at is checked first and at never passes bytes.size().
        if (bytes.size() - at < sizeof(T)) fail("value past the end");
        T value;
        // memcpy allows unaligned offsets, and the value is taken in host byte order.
        std::memcpy(&value, bytes.data() + at, sizeof(T));
        at += sizeof(T);
        return value;
    }
    std::string read_bytes(std::size_t n)
    {
        if (bytes.size() - at < n) fail("bytes past the end");
        std::string s = bytes.substr(at, n);
        at += n;
        return s;
    }
};

template <typename T>
std::vector<double> read_array(cursor& c)
{
    // An array header is the element count, the encoding (0 plain, 1 zlib) and the stored byte
    // length, which is read whole before any decoding.
    const auto count = c.read<std::uint32_t>();
    const auto encoding = c.read<std::uint32_t>();
    const auto length = c.read<std::uint32_t>();
    std::string data = c.read_bytes(length);
    if (encoding == 1) {
        // The inflated size follows from count, for example 3 doubles need 24 bytes, and
        // uncompress must fill exactly that.
        std::string plain(std::size_t(count) * sizeof(T), '\0');
        uLongf size = uLongf(plain.size());
        if (uncompress(reinterpret_cast<Bytef*>(plain.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                       uLong(data.size())) != Z_OK || size != plain.size())
            c.fail("array that does not inflate to its count");
        data = std::move(plain);
        ++c.compressed_arrays;
    } else if (encoding != 0) {
        c.fail("unknown array encoding");
    }
    // For plain arrays this ties the stored length to count, for example count 4 of int32 needs 16
    // bytes. Inflated data already passed the same test.
    if (data.size() != std::uint64_t(count) * sizeof(T)) c.fail("array length does not match its count");
    std::vector<double> out(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        T value;
        std::memcpy(&value, data.data() + i * sizeof(T), sizeof(T));
        out[i] = double(value);
    }
    return out;
}

fbx_value read_value(cursor& c)
{
    const char type = c.read<char>();
    switch (type) {
    // All integer codes widen to int64_t, so integer() serves every one of them. 'C' is read as an
    // unsigned byte.
    case 'C': return std::int64_t(c.read<std::uint8_t>());
    case 'Y': return std::int64_t(c.read<std::int16_t>());
    case 'I': return std::int64_t(c.read<std::int32_t>());
    case 'L': return c.read<std::int64_t>();
    case 'F': return double(c.read<float>());
    case 'D': return c.read<double>();
    case 'S':
    // 'S' and 'R' both hold a 4-byte length followed by that many raw bytes, kept as a string.
    case 'R': return c.read_bytes(c.read<std::uint32_t>());
    case 'i': return read_array<std::int32_t>(c);
    case 'l': return read_array<std::int64_t>(c);
    case 'f': return read_array<float>(c);
    case 'd': return read_array<double>(c);
    case 'b': return read_array<std::uint8_t>(c);
    default: c.fail(std::string("unknown property type '") + type + "'");
    }
}

// Reads one record; false at the empty record that ends a list.
bool read_record(cursor& c, fbx_record& out)
{
    // The end offset is absolute from the file start, so it must lie beyond this record's own
    // start.
    const std::size_t start = c.at;
    const auto end = c.read<std::uint32_t>();
    const auto count = c.read<std::uint32_t>();
    const auto length = c.read<std::uint32_t>();
    const auto name_length = c.read<std::uint8_t>();
    // A header of all zeros is the empty record that closes a list of children or the top-level
    // list.
    if (end == 0 && count == 0 && length == 0 && name_length == 0) return false;
    if (end <= start || end > c.bytes.size()) c.fail("end offset out of range");
    out.name = c.read_bytes(name_length);
    const std::size_t values_start = c.at;
    for (std::uint32_t i = 0; i < count; ++i) out.values.push_back(read_value(c));
    // length counts the bytes of all values together, so the values must use exactly that many.
    if (c.at - values_start != length) c.fail("property length does not match");
    // Children are read only when the values stop short of end. Their list must close with the
    // empty record, or reading runs into the following data and fails.
    if (c.at < end) {
        for (;;) {
            fbx_record child;
            if (!read_record(c, child)) break;
            out.children.push_back(std::move(child));
        }
    }
    if (c.at != end) c.fail("record does not end at its end offset");
    return true;
}

}  // namespace

const fbx_record* fbx_record::find(std::string_view child) const
{
    for (const fbx_record& r : children)
        if (r.name == child) return &r;
    return nullptr;
}

std::vector<const fbx_record*> fbx_record::all(std::string_view child) const
{
    std::vector<const fbx_record*> out;
    for (const fbx_record& r : children)
        if (r.name == child) out.push_back(&r);
    return out;
}

std::int64_t fbx_record::integer(std::size_t i) const { return std::get<std::int64_t>(values.at(i)); }
double fbx_record::number(std::size_t i) const { return std::get<double>(values.at(i)); }
const std::string& fbx_record::text(std::size_t i) const { return std::get<std::string>(values.at(i)); }
const std::vector<double>& fbx_record::array(std::size_t i) const
{
    return std::get<std::vector<double>>(values.at(i));
}

const fbx_record* fbx_record::property(std::string_view name) const
{
    const fbx_record* block = find("Properties70");
    if (!block) return nullptr;
    for (const fbx_record& p : block->children)
        if (p.name == "P" && !p.values.empty() && std::get<std::string>(p.values[0]) == name) return &p;
    return nullptr;
}

const fbx_record* fbx_file::find(std::string_view name) const
{
    for (const fbx_record& r : top)
        if (r.name == name) return &r;
    return nullptr;
}

fbx_file parse_fbx(const std::string& bytes)
{
    cursor c{bytes, 0, 0};
    if (c.read_bytes(23) != std::string("Kaydara FBX Binary  \0\x1a\0", 23)) c.fail("no binary FBX header");
    fbx_file file;
    file.version = c.read<std::uint32_t>();
    // Versions 7500 and later use 64-bit offsets, which this reader does not handle.
    if (file.version >= 7500) c.fail("64-bit offsets");
    for (;;) {
        fbx_record r;
        if (!read_record(c, r)) break;
        file.top.push_back(std::move(r));
    }
    file.compressed_arrays = c.compressed_arrays;
    // Footer: 16-byte code, 4 zeros, zeros up to a multiple of 16, the version, 120 zeros, 16 bytes.
    const std::string closing("\xf8\x5a\x8c\x6a\xde\xf5\xd9\x7e\xec\xe9\x0c\xe3\x75\x8f\x29\x0b", 16);
    // rest counts the bytes after the top list's closing record. The footer must have room for at
    // least 20 + 1 + 4 + 120 + 16 bytes.
    const std::size_t rest = bytes.size() - c.at;
    if (rest >= 20 + 1 + 4 + 120 + 16 && bytes.compare(bytes.size() - 16, 16, closing) == 0) {
        std::uint32_t version;
        // The version sits 140 bytes before the end, and footer_ok also requires its offset to be
        // a multiple of 16.
        std::memcpy(&version, bytes.data() + bytes.size() - 16 - 120 - 4, 4);
        file.footer_ok = version == file.version && (bytes.size() - 16 - 120 - 4) % 16 == 0;
    }
    return file;
}

}  // namespace test_support
