#include "kelvor3/ostrel/depth_pass.hpp"

#include <algorithm>
#include <cmath>

#include "kelvor3/ostrel/shader_set.hpp"
#include "kelvor3/ostrel/texture_targets.hpp"
#include "kelvor3/scene/scene.hpp"

#ifndef GL_DEPTH_CLAMP_NEAR_AMD
#define GL_DEPTH_CLAMP_NEAR_AMD 0x901E
#endif

namespace ostrel
{
unsigned texture_depth_side(unsigned width, unsigned height)
{
    return std::max({512u, width, height});
}

unsigned vertex_depth_side(unsigned grid_width)
{
    return std::max(512u, 2 * grid_width);
}

depth_pass::depth_pass(unsigned side) : size(side)
{
    gl::glGenFramebuffers(1, &framebuffer.name);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.name);
    gl::glGenTextures(1, &texture.name);
    gl::glBindTexture(GL_TEXTURE_2D, texture.name);
    gl::glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, static_cast<GLsizei>(size),
                     static_cast<GLsizei>(size), 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    gl::glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture.name, 0);
    gl::glReadBuffer(GL_NONE);
    gl::glDrawBuffer(GL_NONE);
    check_framebuffer("depth frame buffer");
}

namespace
{
// Moves the compared depth 0.005 towards the light (after the shaders' * 0.5 + 0.5).
const vmath::t_mat4 depth_bias{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -0.01f, 1}};

// The rotation q that turns direction onto +Z, and the unbiased matrix of the orthographic box
// around the rotated sphere: x and y span the sphere, depth 0 at its side towards the light. The
// matrix takes positions relative to the sphere's centre, so the box is centred on 0; it depends
// on the radius and the direction only, never on where the sphere is.
vmath::t_mat4 light_matrix(float radius, const vmath::t_vec3& direction, vmath::t_quat& q)
{
    q = vmath::shortest_arc(direction, vmath::t_vec3{0.0f, 0.0f, 1.0f});
    float r = radius;
    if (!(r > 0.0f))
        r = 0.00001f;
    const vmath::t_mat4 projection = vmath::ortho(-r, r, -r, r, -r, r);
    const vmath::t_mat3 m3 = vmath::to_mat3(q);
    const vmath::t_mat4 rotation{{m3[0], m3[1], m3[2], 0.0f, m3[3], m3[4], m3[5], 0.0f, m3[6], m3[7], m3[8],
                                  0.0f, 0.0f, 0.0f, 0.0f, 1.0f}};
    return projection * rotation;
}

// x as the nearest single-precision value (hi) and the rest (lo = x - hi, exact in double),
// worked in double arithmetic alone: no value goes through float and back, a round trip that
// GCC 12's vectoriser has been seen to fold away (which lost the rest of two components).
void split_component(double x, float& hi, float& lo)
{
    int e = 0;
    std::frexp(x, &e); // |x| in [2^(e-1), 2^e): single precision steps by 2^(e-24) there
    const double step = std::ldexp(1.0, std::max(e, -125) - 24);
    const double h = std::nearbyint(x / step) * step;
    hi = float(h); // exact
    lo = float(x - h);
}
} // namespace

void split_center(const vmath::t_dvec3& center, vmath::t_vec3& origin, vmath::t_vec3& low)
{
    split_component(center.x, origin.x, low.x);
    split_component(center.y, origin.y, low.y);
    split_component(center.z, origin.z, low.z);
}

kelvor3::view_box depth_view_box(const vmath::dsphere& sphere, const vmath::t_quat& q)
{
    vmath::t_vec3 origin, low;
    split_center(sphere.center, origin, low);
    const vmath::t_vec3 c = vmath::quat_transform(q, origin);
    float r = sphere.radius;
    if (!(r > 0.0f))
        r = 0.00001f;
    // A margin well above the float error of the vertex transform: an object that only grazes
    // the box is drawn, which never changes the map.
    const float margin = r * 1e-3f + (std::fabs(c.x) + std::fabs(c.y) + std::fabs(c.z) + r) * 1e-5f;
    kelvor3::view_box box{q, {c.x - r - margin, c.y - r - margin, c.z - r - margin},
                          {c.x + r + margin, c.y + r + margin}};
    return box;
}

shadow_view make_shadow_view(const vmath::dsphere& sphere, const vmath::t_vec3& direction)
{
    shadow_view view;
    view.matrix = depth_bias * light_matrix(sphere.radius, direction, view.rotation);
    split_center(sphere.center, view.origin, view.low);
    return view;
}

void depth_pass::render(shadow_view& out, const vmath::dsphere& sphere, const vmath::t_vec3& direction,
                        const shader_set& shaders, const kelvor3::scene& scene) const
{
    vmath::t_quat q;
    const vmath::t_mat4 m = light_matrix(sphere.radius, direction, q);
    vmath::t_vec3 origin, low;
    split_center(sphere.center, origin, low);

    gl::glViewport(0, 0, static_cast<GLsizei>(size), static_cast<GLsizei>(size));
    gl::glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.name);
    const float one = 1.0f;
    gl::glClearBufferfv(GL_DEPTH, 0, &one);
    // Occluders between the light and the sphere are clamped to depth 0 rather than clipped.
    const GLenum clamp = gl::has_AMD_depth_clamp_separate ? GL_DEPTH_CLAMP_NEAR_AMD : GL_DEPTH_CLAMP;
    gl::glEnable(clamp);
    gl::glUseProgram(shaders.depth);
    gl::glUniformMatrix4fv(shaders.depth_mvp, 1, GL_FALSE, m.data());
    gl::glUniform3fv(shaders.depth_origin, 1, &origin.x);
    gl::glUniform3fv(shaders.depth_origin_low, 1, &low.x);
    // Every triangle occludes whatever its winding: open surfaces (ground planes, leaves, single
    // walls) are seen from both sides. A closed model is unchanged, its nearest surface faces the light.
    gl::glDisable(GL_CULL_FACE);
    // Only objects reaching the box can leave a fragment: x and y are clipped, and what lies
    // beyond the far side is clamped to depth 1, which never passes GL_LESS against the clear.
    scene.draw(depth_view_box(sphere, q));
    gl::glEnable(GL_CULL_FACE);
    gl::glDisable(clamp);
    gl::glBindTexture(GL_TEXTURE_2D, texture.name);

    out.matrix = depth_bias * m;
    out.rotation = q;
    out.origin = origin;
    out.low = low;
}
} // namespace ostrel
