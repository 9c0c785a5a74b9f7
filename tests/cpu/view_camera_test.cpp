#include "kelvor3/view/uv_view.hpp"
#include "kelvor3/view/view_camera.hpp"
#include "wnd_system/virtual_keys.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using kelvor3::view_camera;
using vmath::t_vec3;

constexpr float pi = 3.14159265f;
constexpr float inf = std::numeric_limits<float>::infinity();

void expect_vec_near(const t_vec3& got, const t_vec3& want, float eps = 1e-4f)
{
    EXPECT_NEAR(got.x, want.x, eps);
    EXPECT_NEAR(got.y, want.y, eps);
    EXPECT_NEAR(got.z, want.z, eps);
}

t_vec3 to_view(const view_camera& camera, const t_vec3& world)
{
    const vmath::transform v = camera.view();
    return vmath::quat_transform(v.rotation, world) + v.translation;
}

// The camera's position in world space.
t_vec3 eye(const view_camera& camera)
{
    return vmath::inverse(camera.view()).translation;
}

// Window pixel (x right, y up, from the centre) at which a view-space point shows.
std::pair<float, float> pixel_of(const view_camera& camera, const t_vec3& p)
{
    return {camera.projection.x_scale * p.x / -p.z * camera.width * 0.5f,
            camera.projection.y_scale * p.y / -p.z * camera.height * 0.5f};
}

view_camera started(unsigned width = 800, unsigned height = 600)
{
    view_camera camera;
    camera.init(60.0f * pi / 180.0f);
    camera.resize(width, height);
    return camera;
}

TEST(view_camera, starts_looking_down_at_the_origin_from_its_distance)
{
    const view_camera camera = started();
    expect_vec_near(to_view(camera, {0, 0, 0}), {0, 0, -16.83f});
    EXPECT_NEAR(vmath::length(eye(camera)), 16.83f, 1e-3f);
    EXPECT_GT(eye(camera).z, 0.0f) << "above the ground plane";
    EXPECT_GT(vmath::quat_transform(camera.view().rotation, {0, 0, 1}).y, 0.0f) << "world up shows up";
    EXPECT_NEAR(camera.projection.x_scale, 1.0f / std::tan(pi / 6), 1e-5f);
    EXPECT_NEAR(camera.projection.y_scale, camera.projection.x_scale * 800.0f / 600.0f, 1e-5f);
}

TEST(view_camera, orbit_turn_circles_the_target_about_world_z)
{
    view_camera camera = started();
    const t_vec3 before = eye(camera);
    camera.drag(40, 0, 1);
    const t_vec3 after = eye(camera);
    EXPECT_NEAR(after.z, before.z, 1e-3f);
    const float turned = std::atan2(after.y, after.x) - std::atan2(before.y, before.x);
    EXPECT_NEAR(std::remainder(std::fabs(turned), 2 * pi), 40 * 0.008726646f, 1e-4f);
    expect_vec_near(to_view(camera, {0, 0, 0}), {0, 0, -16.83f});

    // Vertical motion tilts: the eye's height changes, the distance does not.
    camera.drag(0, 20, 1);
    EXPECT_NE(eye(camera).z, after.z);
    EXPECT_NEAR(vmath::length(eye(camera)), 16.83f, 1e-3f);
}

TEST(view_camera, orbit_pan_moves_the_target_point_with_the_mouse)
{
    struct pan_case {
        unsigned buttons;
        std::int16_t dx, dy;
    };
    for (const pan_case c : {pan_case{2, 30, 0}, pan_case{5, -12, 25}, pan_case{2, 7, -9}}) {
        view_camera camera = started();
        const t_vec3 point = camera.orbit.target;
        camera.drag(c.dx, c.dy, c.buttons);
        const auto [x, y] = pixel_of(camera, to_view(camera, point));
        EXPECT_NEAR(x, c.dx, 1e-2f) << "buttons " << c.buttons;
        EXPECT_NEAR(y, c.dy, 1e-2f) << "buttons " << c.buttons;
        EXPECT_NEAR(to_view(camera, point).z, -16.83f, 1e-3f) << "the pan keeps the target's depth";
    }
}

TEST(view_camera, orbit_zoom_follows_vertical_motion_within_its_limits)
{
    struct zoom_case {
        std::int16_t dx, dy;
        float distance;
    };
    const zoom_case cases[] = {
        {25, 0, 16.83f},                     // horizontal only: no zoom
        {0, 10, 16.83f * (1 - 10 * 0.005f)},  // mouse up zooms in
        {0, -10, 16.83f * (1 + 10 * 0.005f)},
        {0, 30000, 1.0f},    // far in stops at the minimum
        {0, -30000, 50.0f},  // far out stops at the maximum
    };
    for (const zoom_case& c : cases) {
        view_camera camera = started();
        camera.drag(c.dx, c.dy, 4);
        EXPECT_NEAR(camera.orbit.distance, c.distance, 1e-3f) << c.dx << ", " << c.dy;
        expect_vec_near(to_view(camera, camera.orbit.target), {0, 0, -camera.orbit.distance});
    }
}

TEST(view_camera, other_buttons_leave_the_camera_alone)
{
    for (unsigned buttons : {0u, 3u, 6u, 7u}) {
        view_camera camera = started();
        const vmath::transform before = camera.view();
        camera.drag(15, -8, buttons);
        expect_vec_near(camera.view().translation, before.translation, 0);
    }
}

TEST(view_camera, entering_and_leaving_fly_mode_keeps_the_picture)
{
    view_camera camera = started();
    camera.drag(33, -21, 1);
    camera.drag(-5, 14, 2);
    const vmath::transform before = camera.view();
    const t_vec3 target = camera.orbit.target;
    const float distance = camera.orbit.distance;

    camera.key_down('Q');
    EXPECT_FALSE(camera.fly_mode) << "Q acts on its key-up";
    camera.key_up('Q');
    ASSERT_TRUE(camera.fly_mode);
    expect_vec_near(camera.view().translation, before.translation);
    camera.key_up('Q');
    ASSERT_FALSE(camera.fly_mode);
    expect_vec_near(camera.view().translation, before.translation);
    expect_vec_near(camera.orbit.target, target);
    EXPECT_NEAR(camera.orbit.distance, distance, 1e-5f);
}

// Moves `frames` frames of 0.1 s and returns how far the eye went.
t_vec3 fly_frames(view_camera& camera, int frames)
{
    const t_vec3 start = eye(camera);
    for (int i = 0; i < frames; ++i)
        camera.advance(0.1f);
    return eye(camera) - start;
}

TEST(view_camera, fly_keys_move_from_the_next_frame_until_released)
{
    struct key_case {
        unsigned key;
        t_vec3 view_direction;  // per unit of speed * 100, in view space (climb in world z)
        bool climbs;
        unsigned held_bit;
    };
    namespace vk = wnd_system::vk;
    const key_case cases[] = {
        {'W', {0, 0, -1}, false, 4},       {vk::up, {0, 0, -1}, false, 4},
        {'S', {0, 0, 1}, false, 4},        {vk::down, {0, 0, 1}, false, 4},
        {'A', {-1, 0, 0}, false, 2},       {vk::left, {-1, 0, 0}, false, 2},
        {'D', {1, 0, 0}, false, 2},        {vk::right, {1, 0, 0}, false, 2},
        {vk::space, {0, 0, 1}, true, 1},   {'C', {0, 0, -1}, true, 1},
    };
    for (const key_case& c : cases) {
        view_camera camera = started();
        camera.key_up('Q');
        camera.key_down(c.key);
        EXPECT_EQ(camera.keys_held, c.held_bit) << "key " << c.key;
        const t_vec3 moved = fly_frames(camera, 3);  // the first frame does not move yet
        const t_vec3 want_world =
            c.climbs ? c.view_direction
                     : vmath::quat_transform(camera.fly.pose.rotation, c.view_direction);
        expect_vec_near(moved, want_world * (2 * 0.1f * camera.fly.speed * 100));
        camera.key_up(c.key);
        EXPECT_EQ(camera.keys_held, 0u);
        fly_frames(camera, 1);
        expect_vec_near(fly_frames(camera, 5), {0, 0, 0}, 0);
    }
}

TEST(view_camera, fly_movement_never_drifts_after_every_key_is_up)
{
    // W held in orbit mode, Q to fly, then W released.
    view_camera a = started();
    a.key_down('W');
    a.key_up('Q');
    a.key_up('W');
    fly_frames(a, 2);
    expect_vec_near(fly_frames(a, 10), {0, 0, 0}, 0);

    // The speed changes (a new scene) between the key-down and the key-up.
    view_camera b = started();
    b.key_up('Q');
    b.key_down('W');
    const float box[6] = {-10, -10, -10, 10, 10, 10};
    b.frame_scene(box);
    b.key_up('W');
    fly_frames(b, 2);
    expect_vec_near(fly_frames(b, 10), {0, 0, 0}, 0);

    // The same direction through both its keys: one release keeps the movement, two stop it.
    view_camera c = started();
    c.key_up('Q');
    c.key_down('A');
    c.key_down(wnd_system::vk::left);
    c.key_up('A');
    fly_frames(c, 1);
    EXPECT_GT(vmath::length(fly_frames(c, 1)), 0.0f);
    c.key_up(wnd_system::vk::left);
    fly_frames(c, 1);
    expect_vec_near(fly_frames(c, 10), {0, 0, 0}, 0);
}

TEST(view_camera, leaving_fly_mode_stops_movement_while_a_key_is_held)
{
    view_camera camera = started();
    camera.key_up('Q');
    camera.key_down('D');
    fly_frames(camera, 2);
    camera.key_up('Q');
    EXPECT_EQ(camera.keys_held, 0u);
    expect_vec_near(fly_frames(camera, 5), {0, 0, 0}, 0);
    camera.key_up('D');  // its release later moves nothing either
    camera.key_up('Q');
    expect_vec_near(fly_frames(camera, 5), {0, 0, 0}, 0);
}

TEST(view_camera, framing_a_scene_fits_its_box)
{
    struct frame_case {
        float box[6];
        t_vec3 centre;
        float radius;
    };
    const float r4 = std::sqrt(12.0f);
    const frame_case cases[] = {
        {{1, 2, 3, 3, 6, 7}, {2, 4, 5}, std::sqrt(1.0f + 4 + 4)},
        {{inf, inf, inf, -inf, -inf, -inf}, {0, 0, 0}, r4},  // empty scene
        {{5, 5, 5, 5, 5, 5}, {0, 0, 0}, r4},                 // one point: framed as the empty scene
        {{0, 0, 0, 0, 0, std::nanf("")}, {0, 0, 0}, r4},
    };
    for (const frame_case& c : cases) {
        view_camera camera = started();
        const vmath::t_quat rotation = camera.orbit.view.rotation;
        camera.frame_scene(c.box);
        expect_vec_near(camera.orbit.target, c.centre);
        EXPECT_NEAR(camera.orbit.min_distance, 0.15f * c.radius, 1e-4f);
        EXPECT_NEAR(camera.orbit.max_distance, 11.473713f * c.radius, 1e-3f);
        EXPECT_NEAR(camera.orbit.distance, 11.623713f * c.radius * 0.33f, 1e-3f);
        EXPECT_NEAR(camera.fly.speed, c.radius * 0.01f, 1e-6f);
        EXPECT_EQ(camera.orbit.view.rotation.w, rotation.w) << "the rotation is kept";
        // The whole box lies between the near and the far plane seen from the distance.
        const float n = 0.05f * c.radius, f = camera.orbit.max_distance + c.radius;
        EXPECT_NEAR(camera.projection.depth_a * -n + camera.projection.depth_b, -n, 1e-3f * n);
        EXPECT_NEAR(camera.projection.depth_a * -f + camera.projection.depth_b, f, 1e-3f * f);
        EXPECT_TRUE(std::isfinite(camera.projection.depth_a) && std::isfinite(camera.projection.depth_b));
    }
}

TEST(view_camera, set_fov_rescales_both_axes)
{
    view_camera camera = started(1000, 500);
    camera.set_fov(pi / 2);
    EXPECT_NEAR(camera.projection.x_scale, 1.0f, 1e-6f);
    EXPECT_NEAR(camera.projection.y_scale, 2.0f, 1e-6f);
}

kelvor3::uv_view_state uv_started(unsigned width = 800, unsigned height = 600)
{
    kelvor3::uv_view_state uv;
    uv.resize(width, height);
    return uv;
}

TEST(uv_view, reset_layout_fits_the_column_into_the_height)
{
    for (unsigned n : {0u, 1u, 3u}) {
        kelvor3::uv_view_state uv = uv_started();
        uv.reset_layout(n);
        const float extent = n ? n + 0.25f * (n - 1) : 1.0f;
        EXPECT_FLOAT_EQ(uv.extent, extent);
        // The top of the first square and the bottom of the last lie a quarter unit inside.
        EXPECT_NEAR(0.0f * uv.scale[1] + uv.offset[1], 1.0f - 2 * 0.25f / (extent + 0.5f), 1e-5f);
        EXPECT_NEAR(-extent * uv.scale[1] + uv.offset[1], -1.0f + 2 * 0.25f / (extent + 0.5f), 1e-5f);
        EXPECT_NEAR(uv.pixel_size, uv.zoom / 800.0f, 1e-7f);
    }
}

TEST(uv_view, right_drag_zooms_at_most_fifty_pixels_worth)
{
    kelvor3::uv_view_state a = uv_started(), b = uv_started(), c = uv_started();
    a.drag(0, 50, 4);
    b.drag(0, 400, 4);
    EXPECT_FLOAT_EQ(a.zoom, 0.5f);
    EXPECT_FLOAT_EQ(b.zoom, a.zoom);
    c.drag(0, -20, 4);
    EXPECT_FLOAT_EQ(c.zoom, 1.2f);
    EXPECT_NEAR(c.pixel_size, 1.2f / 800.0f, 1e-7f);
}

TEST(uv_view, pan_follows_the_mouse_and_stays_near_the_layout)
{
    kelvor3::uv_view_state uv = uv_started();
    uv.drag(8, -4, 1);
    EXPECT_NEAR(uv.pan[0], 0.5f - 8 * uv.pixel_size, 1e-6f);
    EXPECT_NEAR(uv.pan[1], -0.5f + 4 * uv.pixel_size, 1e-6f);
    uv.drag(-30000, 30000, 2);
    EXPECT_NEAR(uv.pan[0], 1.0f + 0.45f, 1e-5f);
    EXPECT_NEAR(uv.pan[1], -(1.0f + 0.45f / (800.0f / 600.0f)), 1e-5f);
    const float pan_x = uv.pan[0];
    uv.drag(10, 10, 0);
    uv.drag(10, 10, 3);
    EXPECT_EQ(uv.pan[0], pan_x) << "no buttons or another combination: no pan";
}

TEST(uv_view, placement_puts_each_object_in_its_square)
{
    kelvor3::uv_view_state uv = uv_started();
    uv.reset_layout(3);
    auto clip = [](const std::array<float, 4>& p, float u, float v) {
        return std::pair{u * p[0] + p[2], v * p[1] + p[3]};
    };
    auto layout = [&](float u, float v) { return std::pair{u * uv.scale[0] + uv.offset[0], v * uv.scale[1] + uv.offset[1]}; };
    struct place_case {
        unsigned k;
        float bounds[4];
        float u, v;           // a UV of the object
        float layout_u, layout_v;  // where it lands in the layout
    };
    const place_case cases[] = {
        {0, {0.1f, 0.2f, 0.9f, 0.8f}, 0.5f, 0.5f, 0.5f, -0.5f},
        {2, {0, 0, 1, 1}, 1.0f, 1.0f, 1.0f, -2.5f},
        {1, {0, 0, 2, 2}, 2.0f, 1.0f, 1.0f, -1.25f - 0.5f},  // spans 0..2: half size
        {1, {-1, 0, 1, 1}, -1.0f, 0.0f, 0.0f, -2.25f},      // minimum corner at the square's lower left
    };
    for (const place_case& c : cases) {
        const auto got = clip(uv.placement(c.k, c.bounds), c.u, c.v);
        const auto want = layout(c.layout_u, c.layout_v);
        EXPECT_NEAR(got.first, want.first, 1e-5f) << "object " << c.k;
        EXPECT_NEAR(got.second, want.second, 1e-5f) << "object " << c.k;
    }
}

}  // namespace
