/*
 * Keeps an orbit camera, a fly camera and the projection, and switches between the cameras without
 * a jump in the picture. Orbit drags change the rotation, target or distance, and
 * update_orbit_view then rebuilds the view from them. Fly keys set bits in movement_keys, and
 * update_fly_movement derives the next velocity from those bits; advance moves the pose and then
 * adopts it, once per frame.
 */
#include "kelvor3/view/view_camera.hpp"

#include "wnd_system/virtual_keys.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelvor3 {

namespace {

vmath::t_quat rotation_x(float angle)
{
    return {std::sin(angle * 0.5f), 0.0f, 0.0f, std::cos(angle * 0.5f)};
}

vmath::t_quat rotation_z(float angle)
{
    return {0.0f, 0.0f, std::sin(angle * 0.5f), std::cos(angle * 0.5f)};
}

// One bit per fly movement key.
enum movement_key : unsigned {
    key_left = 1u << 0,     // 'A', left arrow
    key_right = 1u << 1,    // 'D', right arrow
    key_forward = 1u << 2,  // 'W', up arrow
    key_back = 1u << 3,     // 'S', down arrow
    key_rise = 1u << 4,     // Space
    key_sink = 1u << 5,     // 'C'
    // The arrows have bits of their own, so releasing W while the up arrow is held keeps the
    // forward movement.
    key_arrow_left = 1u << 6,
    key_arrow_right = 1u << 7,
    key_arrow_up = 1u << 8,
    key_arrow_down = 1u << 9,
};

unsigned movement_bit(unsigned key)
{
    switch (key) {
    case 'A': return key_left;
    case 'D': return key_right;
    case 'W': return key_forward;
    case 'S': return key_back;
    case 'C': return key_sink;
    case wnd_system::vk::space: return key_rise;
    case wnd_system::vk::left: return key_arrow_left;
    case wnd_system::vk::right: return key_arrow_right;
    case wnd_system::vk::up: return key_arrow_up;
    case wnd_system::vk::down: return key_arrow_down;
    default: return 0;
    }
}

}  // namespace

void view_camera::init(float field_of_view)
{
    fov = field_of_view;
    // y_scale equals x_scale until resize applies the aspect; frame_scene replaces the depth
    // coefficients with values from the scene's size.
    const float scale = 1.0f / std::tan(fov * 0.5f);
    projection = {scale, scale, -1.002002f, -0.2002002f};

    fly = fly_camera{};
    // A quarter turn about X, so the view's -Z looks along world +Y.
    fly.pose.rotation = {0.70710677f, 0.0f, 0.0f, 0.70710677f};
    fly.pose.translation = {0.0f, 0.0f, 0.0f};

    orbit = orbit_camera{};
    const vmath::t_quat a{0.0f, 0.0f, -0.9238795f, 0.3826834f};
    const vmath::t_quat b{-0.38268346f, 0.0f, 0.0f, 0.9238795f};
    orbit.view.rotation = vmath::quat_mul(b, a);
    update_orbit_view();

    fly_mode = false;
    keys_held = 0;
    movement_keys = 0;
}

void view_camera::set_fov(float field_of_view)
{
    fov = field_of_view;
    projection.x_scale = 1.0f / std::tan(fov * 0.5f);
    projection.y_scale = projection.x_scale * float(width) / float(height);
}

void view_camera::update_orbit_view()
{
    // Puts the target at (0, 0, -distance) in view space, straight ahead, so a new rotation turns
    // the view around the target.
    orbit.view.translation = -vmath::quat_transform(orbit.view.rotation, orbit.target);
    orbit.view.translation.z -= orbit.distance;
}

void view_camera::drag(std::int16_t dx, std::int16_t dy, unsigned buttons)
{
    const bool moved = dx != 0 || dy != 0;
    const bool pan = buttons == 2 || buttons == 5;
    if (!fly_mode) {
        if (buttons == 1 && moved) {
            orbit.view.rotation = vmath::quat_mul(
                vmath::quat_mul(rotation_x(-dy * orbit.turn_rate), orbit.view.rotation),
                rotation_z(dx * orbit.turn_rate));
            update_orbit_view();
        } else if (pan && moved) {
            // At distance d a pixel covers d * pan_scale world units, so the target follows the
            // cursor. The inverse rotation takes the view-space shift into world space.
            const float k = orbit.distance * orbit.pan_scale;
            orbit.target = orbit.target - vmath::quat_transform(vmath::conj(orbit.view.rotation),
                                                                {dx * k, dy * k, 0.0f});
            update_orbit_view();
        } else if (buttons == 4) {
            // dy -20 (a drag downwards) gives d 20 and a distance 1.1 times larger, clamped to the
            // min and max distances.
            const std::int16_t d = std::int16_t(-dy);
            if (d == 0)
                return;
            orbit.distance = std::clamp((d * orbit.zoom_rate + 1.0f) * orbit.distance,
                                        orbit.min_distance, orbit.max_distance);
            update_orbit_view();
        }
        return;
    }
    if (buttons == 1 && moved) {
        // The pose is the inverse of a view, so the turns are the inverse of the orbit
        // composition: sides and signs are swapped. The same drag therefore turns both cameras the
        // same way.
        fly.pose.rotation = vmath::quat_mul(
            vmath::quat_mul(rotation_z(-dx * fly.turn_rate), fly.pose.rotation),
            rotation_x(dy * fly.turn_rate));
    } else if (pan) {
        // The step is in view space and is rotated into world space, so the camera slides along
        // its own axes.
        const vmath::t_vec3 step{-float(dx) * fly.speed, -float(dy) * fly.speed, 0.0f};
        fly.pose.translation = fly.pose.translation + vmath::quat_transform(fly.pose.rotation, step);
    } else if (buttons == 4) {
        const vmath::t_vec3 step{0.0f, 0.0f, -float(dy) * fly.speed};
        fly.pose.translation = fly.pose.translation + vmath::quat_transform(fly.pose.rotation, step);
    }
}

// The next velocity and climb follow from the keys held now, so a key-up never takes away a
// movement that its key-down did not add (keys pressed in orbit mode, a speed change between).
void view_camera::update_fly_movement()
{
    // Opposite keys cancel (A with D gives 0 sideways), and forward is -Z, hence back minus
    // forward.
    const float k = fly.speed * 100.0f;
    auto held = [&](unsigned bits) { return (movement_keys & bits) ? 1.0f : 0.0f; };
    const float left = held(key_left | key_arrow_left), right = held(key_right | key_arrow_right);
    const float forward = held(key_forward | key_arrow_up), back = held(key_back | key_arrow_down);
    const float rise = held(key_rise), sink = held(key_sink);
    fly.next_velocity = {(right - left) * k, 0.0f, (back - forward) * k};
    fly.next_climb = (rise - sink) * k;
    keys_held = 0;
    if (movement_keys & (key_rise | key_sink))
        keys_held |= 1;
    if (movement_keys & (key_left | key_right | key_arrow_left | key_arrow_right))
        keys_held |= 2;
    if (movement_keys & (key_forward | key_back | key_arrow_up | key_arrow_down))
        keys_held |= 4;
}

void view_camera::key_down(unsigned key)
{
    // Key-downs outside fly mode are dropped. leave_fly_mode clears movement_keys, so fly mode
    // starts with no key held.
    if (!fly_mode)
        return;
    if (const unsigned bit = movement_bit(key)) {
        movement_keys |= bit;
        update_fly_movement();
    }
}

void view_camera::key_up(unsigned key)
{
    if (key == 'Q') {
        if (fly_mode)
            leave_fly_mode();
        else
            enter_fly_mode();
        return;
    }
    if (!fly_mode)
        return;
    if (const unsigned bit = movement_bit(key)) {
        movement_keys &= ~bit;
        update_fly_movement();
    }
}

void view_camera::enter_fly_mode()
{
    fly_mode = true;
    // The inverse of the orbit view gives the same picture in the first fly frame.
    fly.pose = vmath::inverse(orbit.view);
}

void view_camera::leave_fly_mode()
{
    fly_mode = false;
    const vmath::transform v = vmath::inverse(fly.pose);
    orbit.view = v;
    // Keeps the target orbit.distance straight ahead. The view-space point (0, 0, -distance) goes
    // back to world space as conj(R) * (p - t), which is -conj(R) * ahead, so update_orbit_view
    // would rebuild v.
    const vmath::t_vec3 ahead{v.translation.x, v.translation.y, v.translation.z + orbit.distance};
    orbit.target = -vmath::quat_transform(vmath::conj(v.rotation), ahead);
    fly.velocity = fly.next_velocity = {0.0f, 0.0f, 0.0f};
    fly.climb = fly.next_climb = 0.0f;
    keys_held = 0;
    movement_keys = 0;
}

vmath::transform view_camera::view() const
{
    return fly_mode ? vmath::inverse(fly.pose) : orbit.view;
}

void view_camera::advance(float dt)
{
    // velocity is in view space and turns with the pose, while climb is along world Z and ignores
    // pitch. The move uses this frame's values before taking the next ones, so a key change shows
    // from the following frame.
    const vmath::t_vec3 motion = vmath::quat_transform(fly.pose.rotation, fly.velocity) +
                                 vmath::t_vec3{0.0f, 0.0f, fly.climb};
    fly.pose.translation = fly.pose.translation + motion * dt;
    fly.velocity = fly.next_velocity;
    fly.climb = fly.next_climb;
}

void view_camera::resize(unsigned w, unsigned h)
{
    width = w;
    height = h;
    projection.y_scale = projection.x_scale * float(w) / float(h);
    // Half the visible width at distance 1 is tan(fov / 2), spread over w / 2 pixels: a 90 degree
    // fov and 800 pixels give 1 / 400.
    orbit.pan_scale = std::tan(fov * 0.5f) / (float(w) * 0.5f);
}

void view_camera::frame_scene(const float (&bounds)[6])
{
    vmath::t_vec3 lo{bounds[0], bounds[1], bounds[2]};
    vmath::t_vec3 hi{bounds[3], bounds[4], bounds[5]};
    // r is half the box's diagonal: a box from (0, 0, 0) to (2, 2, 2) gives centre (1, 1, 1) and r
    // sqrt(3).
    auto centre_radius = [&](vmath::t_vec3& c, float& r) {
        c = (lo + hi) * 0.5f;
        r = vmath::length((hi - lo) * 0.5f);
    };
    vmath::t_vec3 c;
    float r = 0.0f;
    centre_radius(c, r);
    // An empty scene, and one whose box has no extent (one point, degenerate objects) or is not
    // finite, would give a zero or NaN depth range: they frame the box of side 4 at the origin.
    const bool usable = bounds[0] != std::numeric_limits<float>::infinity() && r > 0.0f &&
                        std::isfinite(r) && std::isfinite(c.x) && std::isfinite(c.y) &&
                        std::isfinite(c.z);
    if (!usable) {
        lo = {-2.0f, -2.0f, -2.0f};
        hi = {2.0f, 2.0f, 2.0f};
        centre_radius(c, r);
    }

    fly.speed = r * 0.01f;
    // Re-derives the held movement with the new speed.
    update_fly_movement();

    orbit.target = c;
    orbit.min_distance = 0.15f * r;
    orbit.max_distance = 11.473713f * r;
    orbit.distance = (orbit.min_distance + orbit.max_distance) * 0.33f;
    update_orbit_view();

    const float near_plane = 0.05f * r;
    // Every point of the box lies within r of the centre, so the far plane covers the whole box
    // even from max_distance.
    const float far_plane = orbit.max_distance + r;
    // This is the usual OpenGL perspective depth: with w = -z, view depth -near maps to -1 and
    // -far maps to +1.
    projection.depth_a = -(far_plane + near_plane) / (far_plane - near_plane);
    projection.depth_b = -2.0f * near_plane * far_plane / (far_plane - near_plane);
}

}  // namespace kelvor3
