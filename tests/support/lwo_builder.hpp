#pragma once

// Builds LightWave object files (forms "LWO2" and "LWOB") byte by byte for the reader tests:
// big-endian items, chunks with their pad bytes, and the usual chunks of a small model.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace lwo_builder {

// A growing run of big-endian items.
struct bytes
{
    std::vector<std::uint8_t> data;

    bytes& u1(std::uint8_t v);
    bytes& u2(std::uint16_t v);
    bytes& u4(std::uint32_t v);
    bytes& f4(float v);
    bytes& id4(const char* id); // four characters, no terminator written
    // 2-byte index below 0xFF00, else the 4-byte form; long_form forces the 4-byte form.
    bytes& vx(std::uint32_t v, bool long_form = false);
    bytes& s0(const std::string& s); // characters, 0 byte, pad to an even length
    bytes& raw(const bytes& b);
    std::size_t size() const { return data.size(); }
};

// ID4, U4 size (the data's size unless size_override is given), data, pad byte when odd.
bytes chunk(const char* id, const bytes& body, long long size_override = -1);
// ID4, U2 size, data, pad byte when odd.
bytes sub(const char* id, const bytes& body);
// "FORM", the size of what follows it, the form type and the chunks back to back.
bytes form(const char* type, std::initializer_list<bytes> chunks);
bytes form(const char* type, const std::vector<bytes>& chunks);

using vec3 = std::array<float, 3>;

bytes layr(std::uint16_t index, vec3 pivot, const std::string& name);
bytes pnts(const std::vector<vec3>& points);
// LWO2 polygons of type "FACE" (or the given type), one VX per corner.
bytes pols(const std::vector<std::vector<std::uint32_t>>& polygons, const char* type = "FACE");
bytes ptag(const char* type, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& polygon_values);
bytes tags(const std::vector<std::string>& names);
// Per-point map: entries (point, values).
bytes vmap(const char* type, std::uint16_t dimension, const std::string& name,
           const std::vector<std::pair<std::uint32_t, std::vector<float>>>& entries);
// Per-polygon map: entries (point, polygon, values).
struct vmad_entry
{
    std::uint32_t point;
    std::uint32_t polygon;
    std::vector<float> values;
};
bytes vmad(const char* type, std::uint16_t dimension, const std::string& name, const std::vector<vmad_entry>& entries);

// LWOB polygons: (corner indices, surface number); a negative surface number is followed by a
// detail count of 0.
bytes pols_lwob(const std::vector<std::pair<std::vector<std::uint16_t>, std::int16_t>>& polygons);

void write_file(const std::string& path, const bytes& b);

} // namespace lwo_builder
