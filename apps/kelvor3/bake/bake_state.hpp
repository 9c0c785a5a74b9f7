#pragma once
// The bake state machine of kelvor: bakes the scene's objects that need it on the main thread,
// a bounded amount of GPU work per frame, so that the window stays responsive. Each call examines
// one object or runs a number of generator steps (one direction each) or edge-flood passes that
// follows the measured frame time towards 1/15 s.

#include "kelvor3/ostrel/edge_flood.hpp"
#include "kelvor3/ostrel/generator_tex.hpp"
#include "kelvor3/ostrel/generator_vert.hpp"

#include <cstdint>
#include <functional>
#include <optional>

namespace ostrel {
struct shader_set;
}

namespace kelvor3 {

struct scene;

enum class bake_state : std::int32_t {
    idle = 0,                // nothing to do
    start = 1,               // a (re)start was requested
    next_object = 2,         // examine the object at bake_index
    texture_directions = 3,  // texture-space generator running
    texture_flood = 4,       // edge flood of the object's texture running
    vertex_directions = 5,   // per-vertex generator running
};

// The number of steps per frame, adapted to the measured length of whole frames.
struct frame_budget {
    std::uint64_t last_ticks = 0;  // clock at the last measurement
    std::uint32_t frames = 0;      // adaptations made in the current phase

    // Starts a phase: the next measurement runs from `now`.
    void begin(std::uint64_t now);

    // The steps for the next frame after a frame of `steps` steps ending at `now` (the GPU work
    // finished): an eighth of the rate the frame showed (steps * target / elapsed) against seven
    // eighths of the old value, rounded towards the new rate; a frame over 5/4 of the target, or
    // one under 3/4 of it among the phase's first 8 frames, takes the shown rate at once, so that
    // a phase reaches the target in a few frames and frames near it stay steady.
    // Never 0; an elapsed time of 0 counts as one tick.
    std::uint32_t adapt(std::int64_t target_ticks, std::uint32_t steps, std::uint64_t now);
};

// The state of the bake, held by the application object.
struct bake_machine {
    bake_state state = bake_state::idle;
    std::uint32_t bake_index = 0;  // object examined or being baked
    std::optional<ostrel::generator_tex> tex_generator;
    std::optional<ostrel::edge_flood> flood;
    std::optional<ostrel::generator_vert> vert_generator;
    float progress_step = 0.0f;
    float progress_base = 0.0f;
    float progress = 0.0f;  // 0..1 for the object being baked
    std::uint64_t bake_start_ticks = 0;
    std::int64_t frame_target_ticks = 0;  // ticks in 1/15 s
    std::uint32_t steps_per_frame = 1;
    frame_budget budget;

    // The clock (performance counter ticks) and its seconds per tick; tests inject their own.
    std::function<std::uint64_t()> now;
    float seconds_per_tick = 0.0f;

    // Idle, on the performance counter, with the target of 1/15 s.
    bake_machine();
    // Idle, on the given clock.
    bake_machine(std::function<std::uint64_t()> clock, float clock_seconds_per_tick);

    // Asks for a (re)start: the objects with scene_part::needs_bake are baked from the first.
    void restart() { state = bake_state::start; }
    bool running() const { return state != bake_state::idle; }
};

// The ticks of 1/15 s on a clock of `seconds_per_tick`.
std::int64_t frame_target(float seconds_per_tick);

// Edge-flood passes of a width x height texture: a quarter of its longer side, 3 texels a pass.
unsigned flood_passes(unsigned width, unsigned height);

// One frame of the bake. False (and nothing done) when idle; otherwise advances the bake, stores
// each object's result in it as soon as it is complete (texture or per-vertex AO, scale set,
// needs_bake cleared), resets the viewport to the client size and returns true. An object whose
// generator cannot be made is logged ("Failed to create ostrel:") and passed over; it keeps its
// needs_bake. Writes "baked in <ms> ms" when the bake ends over a scene with objects. Needs the GL
// context current; sets the depth, blend and texture-unit state the generator needs and restores
// the depth function.
bool bake_step(bake_machine& machine, scene& scene, const ostrel::shader_set& shaders, int client_width,
               int client_height);

} // namespace kelvor3
