// The view programs' GLSL, assembled once from the pieces the four kinds share: the view block,
// the vertex inputs, the varyings each kind passes on and the colour each kind computes.

#include "kelvor3/app/view_shaders.hpp"

#include <array>
#include <string>

namespace kelvor3 {

namespace {

constexpr const char* version = "#version 330 core\n";

// std140 fixes the member offsets: the four vec4 at 0, 16, 32 and 48 and the vec2 at 64.
constexpr const char* view_block_text = R"(layout(std140) uniform view_block
{
    vec4 projection;
    vec4 rotation;
    vec4 translation;
    vec4 color_tint;
    vec2 wire_scale;
} view;
)";

constexpr const char* attributes = R"(layout(location = 0) in vec3 attrib_position;
layout(location = 1) in vec3 attrib_normal;
layout(location = 2) in vec2 attrib_uv;
)";

// quat_transform rotates v by the unit quaternion q; projection_transform puts -v.z into w, so
// points in front of the camera have negative view-space z.
constexpr const char* transform_3d = R"(vec3 quat_transform(vec4 q, vec3 v)
{
    return v + 2.0 * cross(q.xyz, cross(q.xyz, v) + q.w * v);
}
vec4 projection_transform(vec4 c, vec3 v)
{
    return vec4(c.x * v.x, c.y * v.y, c.z * v.z + c.w, -v.z);
}
)";

// Per-vertex AO of the vertex: one texel per vertex of the object, row by row. The index is
// kept inside the texture, so the 1 x 1 texture holding 0 reads 0 for every vertex.
constexpr const char* fetch_vert_ao = R"(uniform sampler2D ao_vert;
uniform int base_index;
float fetch_vert_ao()
{
    ivec2 size = textureSize(ao_vert, 0);
    int idx = clamp(gl_VertexID - base_index, 0, size.x * size.y - 1);
    return texelFetch(ao_vert, ivec2(idx % size.x, idx / size.x), 0).r;
}
)";

constexpr const char* position_3d =
    "    gl_Position = projection_transform(view.projection, quat_transform(view.rotation, attrib_position) + "
    "view.translation.xyz);\n";
// The UV view places each object by its scale_offset uniform: uv * xy + zw lands directly in clip
// space, at depth 0.
constexpr const char* position_uv =
    "    gl_Position = vec4(attrib_uv * scale_offset.xy + scale_offset.zw, 0.0, 1.0);\n";

// One kind per view program; the members text is pasted into every interface block of that kind,
// so the stages agree on names and order.
struct kind {
    const char* members;      // the varyings, in block order
    const char* copies;       // geometry stage: copy of each member from var_in[i]
    bool is_3d;               // 3D position and normal, else the UV layout
    bool vert_ao;             // reads per-vertex AO
    const char* frag_decls;   // fragment uniforms
    const char* base_colour;  // fragment: computes vec4 base from IN
};

// Solid shading is half-Lambert: 0.5 * dot + 0.5 maps the cosine to a fixed light direction from
// -1..1 onto 0..1. The AO kinds add the texture's AO to the per-vertex AO and scale the sum by
// overbright. The uv kind alternates two colours per whole UV unit: uv (0.5, 0.5) sums floors to 0
// and takes the grey, while (1.5, 0.5) sums to 1 and takes the other.
const kind kinds[view_program_count] = {
    // solid
    {"    vec2 uv;\n    vec3 normal;\n", "        var_out.uv = var_in[i].uv;\n        var_out.normal = var_in[i].normal;\n",
     true, false, "",
     "    float d = 0.5 * dot(normalize(IN.normal), normalize(vec3(1.0, 2.0, 5.0))) + 0.5;\n"
     "    vec4 base = vec4(view.color_tint.rgb * d, 1.0);\n"},
    // ao
    {"    vec2 uv;\n    vec3 normal;\n    float vert_ao;\n",
     "        var_out.uv = var_in[i].uv;\n        var_out.normal = var_in[i].normal;\n"
     "        var_out.vert_ao = var_in[i].vert_ao;\n",
     true, true, "uniform sampler2D ao_tex;\nuniform float overbright;\n",
     "    float d = overbright * (texture(ao_tex, IN.uv).r + IN.vert_ao);\n"
     "    vec4 base = vec4(view.color_tint.rgb * d, 1.0);\n"},
    // uv
    {"    vec2 uv;\n", "        var_out.uv = var_in[i].uv;\n", false, false, "",
     "    vec4 base = (mod(floor(IN.uv.x) + floor(IN.uv.y), 2.0) < 1.0 ? vec4(0.75, 0.75, 0.75, 1.0)\n"
     "                                                               : vec4(1.0, 0.75, 0.75, 1.0)) * view.color_tint;\n"},
    // uv_ao
    {"    vec2 uv;\n    float vert_ao;\n",
     "        var_out.uv = var_in[i].uv;\n        var_out.vert_ao = var_in[i].vert_ao;\n", false, true,
     "uniform sampler2D ao_tex;\nuniform float overbright;\n",
     "    float d = overbright * (texture(ao_tex, IN.uv).r + IN.vert_ao);\n"
     "    vec4 base = vec4(view.color_tint.rgb * d, 1.0);\n"},
};

// Vertex stage: 3D kinds transform the position and pass the normal, UV kinds get the scale_offset
// uniform; every kind passes the UV, and AO kinds also pass the per-vertex AO.
std::string vertex_text(const kind& k)
{
    std::string s = std::string(version) + view_block_text + attributes;
    if (k.is_3d)
        s += transform_3d;
    else
        s += "uniform vec4 scale_offset;\n";
    if (k.vert_ao)
        s += fetch_vert_ao;
    s += std::string("out varying_block\n{\n") + k.members + "} varyings;\nvoid main()\n{\n";
    s += k.is_3d ? position_3d : position_uv;
    s += "    varyings.uv = attrib_uv;\n";
    if (k.is_3d)
        s += "    varyings.normal = attrib_normal;\n";
    if (k.vert_ao)
        s += "    varyings.vert_ao = fetch_vert_ao();\n";
    return s + "}\n";
}

// Wireframe geometry stage: each triangle's corners are mapped to scaled screen space, and each
// vertex gets its distance to the opposite edge in its own component, zero in the others.
std::string geometry_text(const kind& k)
{
    // area is the cross product of two edges, twice the triangle's area, so area / length(edge) is
    // the height onto that edge: a right triangle with legs 3 and 4 gives area 12 and height 12 /
    // 5 = 2.4 onto the hypotenuse. Interpolated without perspective, the smallest component of
    // dist is a fragment's distance to its nearest edge.
    return std::string(version) + view_block_text +
           "layout(triangles) in;\nlayout(triangle_strip, max_vertices = 3) out;\n"
           "in varying_block\n{\n" + k.members + "} var_in[3];\n"
           "out varying_f_block\n{\n" + k.members + "    noperspective vec3 dist;\n} var_out;\n" +
           R"(void main()
{
    vec2 p0 = view.wire_scale * gl_in[0].gl_Position.xy / gl_in[0].gl_Position.w;
    vec2 p1 = view.wire_scale * gl_in[1].gl_Position.xy / gl_in[1].gl_Position.w;
    vec2 p2 = view.wire_scale * gl_in[2].gl_Position.xy / gl_in[2].gl_Position.w;
    vec2 e0 = p2 - p1;
    vec2 e1 = p2 - p0;
    vec2 e2 = p1 - p0;
    float area = abs(e1.x * e2.y - e1.y * e2.x);
    vec3 dists[3] = vec3[3](vec3(area / length(e0), 0.0, 0.0), vec3(0.0, area / length(e1), 0.0),
                            vec3(0.0, 0.0, area / length(e2)));
    for (int i = 0; i < 3; ++i)
    {
        gl_Position = gl_in[i].gl_Position;
)" + k.copies +
           R"(        var_out.dist = dists[i];
        EmitVertex();
    }
    EndPrimitive();
}
)";
}

// The plain fragment stage reads the vertex block and the wireframe one reads the geometry block;
// the IN macro lets base_colour use either.
std::string fragment_text(const kind& k, bool wire)
{
    std::string s = std::string(version) + view_block_text + k.frag_decls;
    if (wire)
        s += std::string("uniform vec4 wire_color;\nin varying_f_block\n{\n") + k.members +
             "    noperspective vec3 dist;\n} var_out;\n#define IN var_out\n";
    else
        s += std::string("in varying_block\n{\n") + k.members + "} varyings;\n#define IN varyings\n";
    s += "layout(location = 0, index = 0) out vec4 frag_color;\nvoid main()\n{\n";
    s += k.base_colour;
    // edge_factor falls with distance in wire_scale units: 1 on an edge, 0.25 at 1, 1/256 at 2, so
    // the wire colour fades within about two units.
    if (wire)
        s += "    float dist = min(IN.dist.x, min(IN.dist.y, IN.dist.z));\n"
             "    float edge_factor = exp2(-2.0 * dist * dist);\n"
             "    frag_color = mix(base, wire_color, edge_factor);\n";
    else
        s += "    frag_color = base;\n";
    return s + "}\n";
}

// storage holds the four texts per kind in the order vertex, plain fragment, geometry, wire
// fragment, and texts is built from them.
struct assembled {
    std::array<std::string, 4 * view_program_count> storage;
    std::array<view_stage_texts, view_program_count> texts;

    assembled()
    {
        for (unsigned p = 0; p < view_program_count; ++p) {
            std::string* t = &storage[4 * p];
            t[0] = vertex_text(kinds[p]);
            t[1] = fragment_text(kinds[p], false);
            t[2] = geometry_text(kinds[p]);
            t[3] = fragment_text(kinds[p], true);
            texts[p] = {t[0], t[1], t[2], t[3]};
        }
    }
};

}  // namespace

const view_stage_texts& view_shader_texts(view_program p)
{
    // Assembled once, on the first call, and kept for the rest of the program's run.
    static const assembled all;
    return all.texts[static_cast<unsigned>(p)];
}

}  // namespace kelvor3
