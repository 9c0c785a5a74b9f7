#pragma once
// Test scenes made of flat quads, and a brute-force reference for AO as defined: rays cast from a
// surface point over the bake's direction set, every triangle occluding from either side, cosine
// weighted, with the bake's hemisphere rule.

#include <string>
#include <vector>

#include "vmath/vmath.hpp"

#include "gl/objects.hpp"

namespace kelvor3
{
struct scene;
}
namespace ostrel
{
struct shader_set;
}

namespace test_support
{
// A flat quad: corners corner, corner + edge_u, corner + edge_u + edge_v, corner + edge_v
// (counter-clockwise seen from its normal, cross(edge_u, edge_v)). Its UVs run linearly from uv0
// at the corner to uv0 + uv_size at the opposite corner.
struct test_quad
{
    vmath::t_vec3 corner, edge_u, edge_v;
    float uv0[2];
    float uv_size[2];

    vmath::t_vec3 normal() const { return vmath::normalize(vmath::cross(edge_u, edge_v)); }
    // The point at fractions (s, t) along edge_u and edge_v.
    vmath::t_vec3 point(float s, float t) const { return corner + edge_u * s + edge_v * t; }
};

struct test_object
{
    std::string name;
    std::vector<test_quad> quads;
};

// Appends the objects to the scene as one buffer set, in order, with flat per-quad normals and the
// quads' UVs. Needs the GL context.
void add_objects(kelvor3::scene& scene, const std::vector<test_object>& objects);

// A w x d plane at height z facing up (or down), cut into n x n quads, UVs over the whole 0..1 square.
test_object make_plane(const std::string& name, float w, float d, float z, unsigned n, bool up = true);
// A w x d x h box standing on z = 0, centred on x = y = 0, its six faces laid out as six UV islands
// in a 3 x 2 grid of cells, each inset by margin.
test_object make_box(const std::string& name, float w, float d, float h, float margin);

struct ray_triangle
{
    vmath::t_vec3 a, b, c;
};

// The triangles of the objects, for ray casting.
std::vector<ray_triangle> triangles_of(const std::vector<test_object>& objects);

// True when the ray from origin along direction hits any triangle, from either side: every
// surface occludes, open ones included, whatever its winding.
bool occluded(const std::vector<ray_triangle>& triangles, const vmath::t_vec3& origin,
              const vmath::t_vec3& direction);

// Sum over the directions (only those with z >= 0 when hemisphere) of visible * max(0, n . d) for
// the point p with unit normal n.
float reference_ao(const std::vector<ray_triangle>& triangles, const vmath::t_vec3& p, const vmath::t_vec3& n,
                   const std::vector<vmath::t_vec3>& directions, bool hemisphere);

// ---- GL helpers of the bake tests ----

// The generator's programs, built once per test process on the headless context.
const ostrel::shader_set& bake_shaders();

// The GL state the callers of the generator set up: depth test GL_LESS with depth writes, face
// culling, no blending, texture unit 0 active.
void set_bake_gl_state();

// Level 0 of a GL_TEXTURE_2D as floats (red channel), rows from v = 0 up; width and height from GL.
std::vector<float> read_texels(unsigned texture, unsigned& width, unsigned& height);

// A new GL_R32F texture (GL_NEAREST, GL_CLAMP_TO_EDGE) holding width x height values, rows from v = 0.
gl::texture upload_texels(unsigned width, unsigned height, const std::vector<float>& values);
} // namespace test_support
