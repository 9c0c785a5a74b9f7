#pragma once
// The 3D view's camera: an orbit camera that turns, pans and zooms around a target point, and a
// free-flying camera steered with the mouse and the fly keys, toggled with Q. World space is Z-up,
// view space looks along -Z; angles are radians.

#include "vmath/vmath.hpp"

#include <cstdint>

namespace kelvor3 {

// The free-flying camera.
struct fly_camera {
    vmath::transform pose{};         // view to world: orientation, then position
    float speed = 0.01f;             // movement unit; a held key moves 100 units per second
    float turn_rate = 0.008726646f;  // radians per pixel of mouse motion
    vmath::t_vec3 velocity{};        // view space, applied in the current frame
    float climb = 0.0f;              // along world Z, applied in the current frame
    vmath::t_vec3 next_velocity{};   // as the held keys ask, taken over after each frame's move
    float next_climb = 0.0f;
};

// The camera that turns around a target point.
struct orbit_camera {
    float turn_rate = 0.008726646f;  // radians per pixel
    float pan_scale = 0.5f;          // world units per pixel at distance 1
    float zoom_rate = 0.005f;        // per pixel
    vmath::t_vec3 target{};
    float distance = 16.83f;
    float min_distance = 1.0f;
    float max_distance = 50.0f;
    vmath::transform view{};  // world to view
};

// Coefficients of the projection: gl_Position = (x_scale x, y_scale y, depth_a z + depth_b, -z)
// of a view-space point.
struct projection_coefficients {
    float x_scale, y_scale, depth_a, depth_b;
};

struct view_camera {
    unsigned width = 1, height = 1;  // client size in pixels
    float fov = 0.0f;                // across the window's width
    projection_coefficients projection{};
    fly_camera fly;
    orbit_camera orbit;
    bool fly_mode = false;
    // The fly movement held: 1 vertical, 2 sideways, 4 forward or back; 0 when nothing moves.
    unsigned keys_held = 0;
    // Each fly movement key held now, one bit per key; the movement follows from this set.
    unsigned movement_keys = 0;

    // The starting state: the given field of view, the orbit camera looking down at the origin
    // from 16.83 units, the fly camera at the origin looking along +Y, fly mode off.
    void init(float fov);

    // A new field of view; the orbit pan scale keeps its value until the next resize.
    void set_fov(float fov);

    // Mouse motion of dx, dy pixels (y up) with the buttons held (1 left, 2 middle, 4 right):
    // orbit: left turns, middle (or left with right) pans, right zooms; fly: left looks around,
    // middle (or left with right) moves sideways and up, right moves forward and back.
    void drag(std::int16_t dx, std::int16_t dy, unsigned buttons);

    // Fly movement keys (A D W S, the arrows, Space, C) in fly mode; the key-up of Q toggles
    // between orbit and fly mode without changing the picture.
    void key_down(unsigned key);
    void key_up(unsigned key);

    // World to view: the orbit view, or the inverse of the fly pose in fly mode.
    vmath::transform view() const;

    // Moves the fly camera by this frame's velocity over dt seconds, then takes over the velocity
    // the keys asked for.
    void advance(float dt);

    // A new client size: the aspect of the projection and the orbit pan scale.
    void resize(unsigned width, unsigned height);

    // Re-frames the orbit camera around a scene's box (min x, y, z, max x, y, z), keeping its
    // rotation; sets the fly speed and the depth range from the box's size. An empty box (min x
    // +infinity) and a box without extent frame the box from (-2, -2, -2) to (2, 2, 2).
    void frame_scene(const float (&bounds)[6]);

    // Fly mode from the orbit camera's pose, and back to orbiting from the fly camera's pose
    // (the movement stops); the picture stays the same. The key-up of Q and the camera-mode
    // button use them.
    void enter_fly_mode();
    void leave_fly_mode();

private:
    void update_orbit_view();
    void update_fly_movement();
};

}  // namespace kelvor3
