#include "kelvor3/ostrel/glsl_sources.hpp"

namespace ostrel::glsl
{
const std::string_view quad_vs = R"(#version 330 core
const vec2 quad_verts[4] = vec2[4](vec2(-1.0, 1.0), vec2(-1.0, -1.0), vec2(1.0, 1.0), vec2(1.0, -1.0));
out varying_block
{
    vec2 uv;
} varyings;
void main()
{
    vec2 vert = quad_verts[gl_VertexID];
    gl_Position = vec4(vert, 0.0, 1.0);
    varyings.uv = vert * 0.5 + 0.5;
}
)";

const std::string_view quad_texel_vs = R"(#version 330 core
uniform sampler2DMS aa_tex;
const vec2 quad_verts[4] = vec2[4](vec2(-1.0, 1.0), vec2(-1.0, -1.0), vec2(1.0, 1.0), vec2(1.0, -1.0));
out varying_block
{
    vec2 uv;
} varyings;
void main()
{
    vec2 vert = quad_verts[gl_VertexID];
    gl_Position = vec4(vert, 0.0, 1.0);
    varyings.uv = (vert * 0.5 + 0.5) * vec2(textureSize(aa_tex));
}
)";

const std::string_view depth_vs = R"(#version 330 core
layout(location = 0) in vec3 attrib_position;
uniform mat4 mvp;
uniform vec3 origin;
uniform vec3 origin_low;
void main()
{
    // Relative to the baked object's centre first: no large coordinates meet in the matrix. The
    // first difference is exact near the centre; taking off origin_low then rounds once, to what
    // the same object gives at the world's origin.
    gl_Position = mvp * vec4((attrib_position - origin) - origin_low, 1.0);
}
)";

const std::string_view depth_fs = R"(#version 330 core
void main(){}
)";

const std::string_view accumulate_tex_vs = R"(#version 330 core
layout(location = 0) in vec3 attrib_position;
layout(location = 1) in vec3 attrib_normal;
layout(location = 2) in vec2 attrib_uv;
uniform mat4 mvp;
uniform vec4 mv;
uniform vec3 origin;
uniform vec3 origin_low;
// Centroid: in a partly covered multisampled texel the inputs are taken inside the covered part,
// never extrapolated off the triangle (single-sample rasterisation is unchanged).
out varying_block
{
    centroid vec3 shadow_coord;
    centroid vec3 transformed_normal;
} varyings;
vec3 quat_transform(vec4 q, vec3 v)
{
    return v + 2.0 * cross(q.xyz, cross(q.xyz, v) + q.w * v);
}
void main()
{
    // Rasterised in UV space; the projection is orthographic, so no division by w.
    gl_Position = vec4(attrib_uv * 2.0 - 1.0, 0.0, 1.0);
    varyings.shadow_coord = (mvp * vec4((attrib_position - origin) - origin_low, 1.0)).xyz * 0.5 + 0.5;
    varyings.transformed_normal = quat_transform(mv, attrib_normal);
}
)";

const std::string_view accumulate_tex_fs = R"(#version 330 core
uniform sampler2DShadow occlusion_map;
in varying_block
{
    centroid vec3 shadow_coord;
    centroid vec3 transformed_normal;
} varyings;
layout(location = 0, index = 0) out float ao_value;
void main()
{
    float occlusion = texture(occlusion_map, varyings.shadow_coord);
    float ndoteye = normalize(varyings.transformed_normal).z;
    ao_value = occlusion * max(0.0, ndoteye);
}
)";

const std::string_view accumulate_vert_fs = R"(#version 330 core
uniform sampler2DShadow occlusion_map;
uniform sampler2D vertex_map;
uniform mat4 mvp;
uniform vec4 mv;
uniform vec3 origin;
uniform vec3 origin_low;
in varying_block
{
    vec2 uv;
} varyings;
layout(location = 0, index = 0) out float ao_value;
vec3 quat_transform(vec4 q, vec3 v)
{
    return v + 2.0 * cross(q.xyz, cross(q.xyz, v) + q.w * v);
}
// w = y code * 4096 + x code, each code 0..4095; the sign of w is the sign of z.
vec3 unpack_normal_f(float f)
{
    float af = abs(f);
    float x = (mod(af, 4096.0) / 4095.0) * 2.0 - 1.0;
    float y = (floor(af / 4096.0) / 4095.0) * 2.0 - 1.0;
    float z = sqrt(max(0.0, 1.0 - x * x - y * y)) * sign(f);
    return vec3(x, y, z);
}
void main()
{
    vec4 xyzn = texture(vertex_map, varyings.uv);
    vec3 position = xyzn.xyz;
    vec3 normal = unpack_normal_f(xyzn.w);
    vec3 shadow_coord = (mvp * vec4((position - origin) - origin_low, 1.0)).xyz * 0.5 + 0.5;
    vec3 transformed = quat_transform(mv, normal);
    float occlusion = texture(occlusion_map, shadow_coord);
    ao_value = occlusion * max(0.0, transformed.z);
}
)";

const std::string_view overlap_mask_vs = R"(#version 330 core
layout(location = 2) in vec2 attrib_uv;
void main()
{
    gl_Position = vec4(attrib_uv * 2.0 - 1.0, 0.0, 1.0);
}
)";

const std::string_view overlap_mask_fs = R"(#version 330 core
layout(location = 0, index = 0) out float mask_value;
void main()
{
    mask_value = 1.0 / 255.0;
}
)";

const std::string_view overlap_normalize_fs = R"(#version 330 core
uniform sampler2D overlap_count;
in varying_block
{
    vec2 uv;
} varyings;
layout(location = 0, index = 0) out float frag_color;
void main()
{
    frag_color = 1.0 / max(1.0, 255.0 * texture(overlap_count, varyings.uv).x);
}
)";

// Covered texels hold 0 or more and stay as they are (0 is a fully occluded texel, not a gap);
// only negative texels take the mean of the nearest ring of covered neighbours, up to 3 texels out.
const std::string_view edge_flood_fs = R"(#version 330 core
uniform sampler2D prev_state;
in varying_block
{
    vec2 uv;
} varyings;
layout(location = 0, index = 0) out float frag_color;
#define TAP(dx, dy) { float p = textureOffset(prev_state, varyings.uv, ivec2(dx, dy)).x; sum += max(0.0, p); weight += step(0.0, p); }
#define RING_END if (weight > 0.0) { frag_color = sum / weight; return; }
void main()
{
    float p0 = texture(prev_state, varyings.uv).x;
    if (p0 >= 0.0)
    {
        frag_color = p0;
        return;
    }
    float sum = 0.0;
    float weight = 0.0;
    TAP(0, 1) TAP(0, -1) TAP(1, 0) TAP(-1, 0)
    RING_END
    TAP(1, 1) TAP(1, -1) TAP(-1, 1) TAP(-1, -1)
    RING_END
    TAP(0, 2) TAP(0, -2) TAP(2, 0) TAP(-2, 0)
    RING_END
    TAP(1, 2) TAP(1, -2) TAP(2, 1) TAP(-2, 1) TAP(-1, 2) TAP(-1, -2) TAP(2, -1) TAP(-2, -1)
    RING_END
    TAP(2, 2) TAP(2, -2) TAP(-2, 2) TAP(-2, -2)
    RING_END
    TAP(0, 3) TAP(0, -3) TAP(3, 0) TAP(-3, 0)
    RING_END
    frag_color = p0;
}
)";

// Each covered sample is divided by its own overlap count (k / 255 per sample) before the mean;
// with no count texture bound the fetch reads 0, so every sample is divided by 1.
const std::string_view resolve_average_fs = R"(#version 330 core
uniform sampler2DMS aa_tex;
uniform sampler2DMS overlap_count;
uniform int aa_samples;
in varying_block
{
    vec2 uv;
} varyings;
layout(location = 0, index = 0) out float frag_color;
void main()
{
    float sum = 0.0;
    float count = 0.0;
    for (int s = 0; s < aa_samples; ++s)
    {
        float v = texelFetch(aa_tex, ivec2(varyings.uv), s).x;
        if (v >= 0.0)
        {
            float k = floor(255.0 * texelFetch(overlap_count, ivec2(varyings.uv), s).x + 0.5);
            sum += v / max(1.0, k);
            count += 1.0;
        }
    }
    frag_color = count > 0.0 ? sum / count : -1.0;
}
)";

const std::string_view resolve_max_fs = R"(#version 330 core
uniform sampler2DMS aa_tex;
uniform int aa_samples;
in varying_block
{
    vec2 uv;
} varyings;
layout(location = 0, index = 0) out float frag_color;
void main()
{
    float m = 0.0;
    for (int s = 0; s < aa_samples; ++s)
        m = max(m, texelFetch(aa_tex, ivec2(varyings.uv), s).x);
    frag_color = m;
}
)";
} // namespace ostrel::glsl
