/*
 * Assembles LightWave object files in memory as runs of big-endian bytes. Each bytes method
 * appends one item and returns *this, so calls chain. chunk and sub wrap a body with its ID and
 * size and add a pad byte when the body is odd. form wraps finished chunks, and helpers such as
 * layr, pnts, pols and vmap each build a body and wrap it with chunk. write_file stores the
 * result.
 */
#include "support/lwo_builder.hpp"

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace lwo_builder {

bytes& bytes::u1(std::uint8_t v)
{
    data.push_back(v);
    return *this;
}

bytes& bytes::u2(std::uint16_t v)
{
    // High byte first, for example 0x1234 gives 12 34.
    data.push_back(std::uint8_t(v >> 8));
    data.push_back(std::uint8_t(v));
    return *this;
}

bytes& bytes::u4(std::uint32_t v)
{
    u2(std::uint16_t(v >> 16));
    return u2(std::uint16_t(v));
}

bytes& bytes::f4(float v)
{
    std::uint32_t bits;
    // The float's bit pattern is copied out and written as a big-endian 32-bit word.
    std::memcpy(&bits, &v, 4);
    return u4(bits);
}

bytes& bytes::id4(const char* id)
{
    // Exactly four bytes are copied, so id must have at least four characters.
    for (int i = 0; i < 4; ++i)
        data.push_back(std::uint8_t(id[i]));
    return *this;
}

bytes& bytes::vx(std::uint32_t v, bool long_form)
{
    // Small indices take two bytes, for example 5 gives 00 05. 0x12345 gives FF 01 23 45, because
    // only the low 24 bits are kept under the FF marker.
    if (!long_form && v < 0xFF00)
        return u2(std::uint16_t(v));
    return u4(0xFF000000u | (v & 0xFFFFFFu));
}

bytes& bytes::s0(const std::string& s)
{
    data.insert(data.end(), s.begin(), s.end());
    data.push_back(0);
    // The terminator is counted before padding: "ab" plus 0 is 3 bytes and gets a pad byte, while
    // "abc" plus 0 is 4 and gets none.
    if ((s.size() + 1) & 1)
        data.push_back(0);
    return *this;
}

bytes& bytes::raw(const bytes& b)
{
    data.insert(data.end(), b.data.begin(), b.data.end());
    return *this;
}

bytes chunk(const char* id, const bytes& body, long long size_override)
{
    bytes b;
    // The stored size never includes the pad byte. size_override lets a test write a size that
    // does not match the body.
    b.id4(id).u4(size_override >= 0 ? std::uint32_t(size_override) : std::uint32_t(body.size())).raw(body);
    if (body.size() & 1)
        b.u1(0);
    return b;
}

bytes sub(const char* id, const bytes& body)
{
    bytes b;
    // The size is written in two bytes.
    b.id4(id).u2(std::uint16_t(body.size())).raw(body);
    if (body.size() & 1)
        b.u1(0);
    return b;
}

bytes form(const char* type, const std::vector<bytes>& chunks)
{
    bytes inner;
    inner.id4(type);
    for (const bytes& c : chunks)
        inner.raw(c);
    bytes b;
    // The FORM size counts the type and the chunks but not the 8-byte FORM header. No pad is
    // added, since every chunk is already even.
    b.id4("FORM").u4(std::uint32_t(inner.size())).raw(inner);
    return b;
}

bytes form(const char* type, std::initializer_list<bytes> chunks)
{
    return form(type, std::vector<bytes>(chunks));
}

bytes layr(std::uint16_t index, vec3 pivot, const std::string& name)
{
    bytes b;
    // A 0 word follows the index, then the pivot and the padded name.
    b.u2(index).u2(0).f4(pivot[0]).f4(pivot[1]).f4(pivot[2]).s0(name);
    return chunk("LAYR", b);
}

bytes pnts(const std::vector<vec3>& points)
{
    bytes b;
    for (const vec3& p : points)
        b.f4(p[0]).f4(p[1]).f4(p[2]);
    return chunk("PNTS", b);
}

bytes pols(const std::vector<std::vector<std::uint32_t>>& polygons, const char* type)
{
    bytes b;
    b.id4(type);
    for (const auto& poly : polygons) {
        // The corner count is written as a U2, then one VX per corner.
        b.u2(std::uint16_t(poly.size()));
        for (std::uint32_t i : poly)
            b.vx(i);
    }
    return chunk("POLS", b);
}

bytes ptag(const char* type, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& polygon_values)
{
    bytes b;
    b.id4(type);
    for (const auto& [polygon, value] : polygon_values)
        b.vx(polygon).vx(value);
    return chunk("PTAG", b);
}

bytes tags(const std::vector<std::string>& names)
{
    bytes b;
    for (const std::string& n : names)
        b.s0(n);
    return chunk("TAGS", b);
}

bytes vmap(const char* type, std::uint16_t dimension, const std::string& name,
           const std::vector<std::pair<std::uint32_t, std::vector<float>>>& entries)
{
    bytes b;
    b.id4(type).u2(dimension).s0(name);
    for (const auto& [point, values] : entries) {
        b.vx(point);
        for (float v : values)
            b.f4(v);
    }
    return chunk("VMAP", b);
}

bytes vmad(const char* type, std::uint16_t dimension, const std::string& name, const std::vector<vmad_entry>& entries)
{
    bytes b;
    b.id4(type).u2(dimension).s0(name);
    for (const vmad_entry& e : entries) {
        b.vx(e.point).vx(e.polygon);
        for (float v : e.values)
            b.f4(v);
    }
    return chunk("VMAD", b);
}

bytes pols_lwob(const std::vector<std::pair<std::vector<std::uint16_t>, std::int16_t>>& polygons)
{
    bytes b;
    for (const auto& [corners, surface] : polygons) {
        b.u2(std::uint16_t(corners.size()));
        for (std::uint16_t i : corners)
            b.u2(i);
        // A negative surface number is written as its 16-bit two's-complement pattern, followed by
        // a 0 detail count.
        b.u2(std::uint16_t(surface));
        if (surface < 0)
            b.u2(0);
    }
    return chunk("POLS", b);
}

void write_file(const std::string& path, const bytes& b)
{
    // trunc replaces any existing file, and the stream state catches a failure either to open or
    // to write.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data.data()), std::streamsize(b.data.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

} // namespace lwo_builder
