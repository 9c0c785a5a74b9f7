#pragma once
// Reading baked AO back from the GPU: overbright, scale and gamma applied, texture rows turned into
// image order (first row = highest v), per-vertex values in vertex order.

#include <cmath>
#include <memory>

namespace kelvor3
{
struct scene_part;

// How raw AO sums become displayed values: x * factor, then the power 1 / gamma unless gamma is 1.
struct ao_transfer
{
    float factor;   // overbright percentage * the object's scale
    bool linear;    // gamma exactly 1: no power applied
    float exponent; // 1 / gamma
};

inline ao_transfer make_ao_transfer(int overbright, float scale, float gamma)
{
    return {static_cast<float>(overbright) * scale, gamma == 1.0f, 1.0f / gamma};
}

// The displayed float value of a raw sum (negative for texels no triangle covered, NaN through a power).
inline float ao_to_float(float raw, const ao_transfer& t)
{
    return t.linear ? raw * t.factor : std::pow(raw * t.factor, t.exponent);
}

// The 8-bit grey value of a raw sum: rounded, 0 for anything at or below 0 (NaN included), 255 for
// anything above 255 (infinity included).
inline unsigned char ao_to_byte(float raw, const ao_transfer& t)
{
    const float v = t.linear ? raw * (t.factor * 255.0f) + 0.5f
                             : std::pow(raw * t.factor, t.exponent) * 255.0f + 0.5f;
    if (!(v >= 1.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return static_cast<unsigned char>(v);
}

// The part's AO texture (part.ao_texture must be non-zero) as width x height grey bytes, rows in
// image order. width and height are set from the texture's real size, which may differ from the
// part's settings while a new bake is pending. Needs the GL context; leaves the texture bound.
std::unique_ptr<unsigned char[]> read_ao_texture_bytes(const scene_part& part, unsigned& width, unsigned& height);

// As read_ao_texture_bytes, as floats.
std::unique_ptr<float[]> read_ao_texture_floats(const scene_part& part, unsigned& width, unsigned& height);

// The part's per-vertex AO (part.vertex_ao_texture must be non-zero): entries 0 .. vertex_count - 1
// are the values of vertices 0, 1, 2, ...; the buffer holds at least the vertex grid of
// part.vertex_count and at least the texture's texels. Values the texture does not hold (a texture
// baked for fewer vertices) read as 0. Needs the GL context; leaves the texture bound.
std::unique_ptr<float[]> read_vertex_ao(const scene_part& part);
} // namespace kelvor3
