#pragma once
// The depth of the whole scene seen from one sample direction, in a square depth texture with
// hardware depth comparison.

#include "gl/objects.hpp"
#include "vmath/vmath.hpp"

namespace kelvor3
{
struct scene;
struct view_box;
}

namespace ostrel
{
struct shader_set;

// What the accumulation passes need of one render: the matrix from a world position relative to
// the baked object's bounding-sphere centre to the depth map, with the depth bias applied (uniform
// "mvp"), the rotation that turns the direction onto +Z (uniform "mv"), and that centre as the
// single-precision value nearest it (origin, uniform "origin") and what is left (low, uniform
// "origin_low"). The programs compute (position - origin) - low before the matrix applies: near
// the centre the first difference is exact and the second rounds once, to the value the same
// object gives at the world's origin, so a moved object bakes as it does there.
struct shadow_view
{
    vmath::t_mat4 matrix;
    vmath::t_quat rotation;
    vmath::t_vec3 origin;
    vmath::t_vec3 low;
};

// The side of a texture bake's depth map: at least 512, and no less than the texture's sides.
unsigned texture_depth_side(unsigned width, unsigned height);
// The side of a per-vertex bake's depth map: at least 512, and twice its vertex grid's width.
unsigned vertex_depth_side(unsigned grid_width);

struct depth_pass
{
    gl::framebuffer framebuffer;
    gl::texture texture; // GL_DEPTH_COMPONENT24, linear filter, compare mode GL_LEQUAL
    unsigned size = 0;

    // Creates a size x size depth texture and its framebuffer; leaves framebuffer 0 bound.
    // Throws std::runtime_error "depth frame buffer creation failed, status: ..." when the
    // framebuffer is incomplete.
    explicit depth_pass(unsigned size);

    // Draws every object of the scene seen from direction (a unit vector towards the light), with
    // an orthographic box that just encloses sphere (the baked object's bake_sphere), and
    // returns the view in out. Both faces of every triangle are drawn. Needs depth testing
    // (GL_LESS) and depth writes on; leaves face culling enabled, the depth texture bound to
    // GL_TEXTURE_2D of the active unit and the depth framebuffer bound.
    void render(shadow_view& out, const vmath::dsphere& sphere, const vmath::t_vec3& direction,
                const shader_set& shaders, const kelvor3::scene& scene) const;
};

// The part of the world that can reach the depth map of the direction q turns onto +Z: the
// sphere's square across the direction (with a small safety margin) and everything from its far
// side towards the light. render draws only the objects that reach it.
kelvor3::view_box depth_view_box(const vmath::dsphere& sphere, const vmath::t_quat& q);

// center as the single-precision value nearest each component (origin) and what is left (low,
// center - origin, rounded to single precision).
void split_center(const vmath::t_dvec3& center, vmath::t_vec3& origin, vmath::t_vec3& low);

// The view of direction for sphere, as render computes it (no GL).
shadow_view make_shadow_view(const vmath::dsphere& sphere, const vmath::t_vec3& direction);

// The start of a generator's step (generator_tex, generator_vert): takes g.directions[g.done],
// advances g.done, and renders the scene's depth from that direction with g.depth into view.
// g.done must be below g.count. Returns false, drawing nothing, for a direction the bake skips:
// one below the horizon (z < 0) when g.hemisphere is set.
template <class generator>
bool render_next_depth(generator& g, shadow_view& view, const shader_set& shaders, const kelvor3::scene& scene)
{
    const vmath::t_vec3 d = g.directions[g.done];
    ++g.done;
    if (g.hemisphere && d.z < 0.0f)
        return false;
    g.depth.render(view, g.sphere, d, shaders, scene);
    return true;
}
} // namespace ostrel
