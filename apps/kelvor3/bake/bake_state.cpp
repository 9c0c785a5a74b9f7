#include "kelvor3/bake/bake_state.hpp"

#include "gl/gl_api.hpp"
#include "kelvor3/ostrel/texture_finish.hpp"
#include "kelvor3/scene/bake_rules.hpp"
#include "kelvor3/scene/scene.hpp"
#include "logging/log.hpp"
#include "utils/timer.hpp"

#include <boost/exception/diagnostic_information.hpp>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace kelvor3 {

void frame_budget::begin(std::uint64_t now)
{
    last_ticks = now;
    frames = 0;
}

namespace {
// Frames of a phase in which a short frame takes its own rate at once.
constexpr std::uint32_t climb_frames = 8;
} // namespace

std::uint32_t frame_budget::adapt(std::int64_t target_ticks, std::uint32_t steps, std::uint64_t now)
{
    ++frames;
    const std::int64_t elapsed = std::max<std::int64_t>(1, std::int64_t(now - last_ticks));
    last_ticks = now;
    const std::int64_t proposal = std::max<std::int64_t>(1, std::int64_t(steps) * target_ticks / elapsed);
    // Far from the target the frame's own rate is taken at once: after a frame over 5/4 of it, and
    // in a phase's first frames after one under 3/4 of it (the climb from one step). Otherwise an
    // eighth of it against seven eighths of the old value, rounded towards the proposal so that a
    // budget of a few steps can still grow by one, and a frame that was short by chance does not
    // make the next one long.
    const std::int64_t blend = 7 * std::int64_t(steps) + proposal;
    const bool far = 4 * elapsed > 5 * target_ticks || (frames <= climb_frames && 4 * elapsed < 3 * target_ticks);
    std::int64_t next = far ? proposal : proposal > steps ? (blend + 7) / 8 : blend / 8;
    next = std::clamp<std::int64_t>(next, 1, std::numeric_limits<std::uint32_t>::max());
    return std::uint32_t(next);
}

std::int64_t frame_target(float seconds_per_tick)
{
    return std::int64_t((1.0f / 15.0f) / seconds_per_tick);
}

unsigned flood_passes(unsigned width, unsigned height)
{
    return edge_flood_passes(-1, width, height);
}

bake_machine::bake_machine()
    : bake_machine(utils::performance_counter, float(1.0 / double(utils::performance_frequency())))
{
}

bake_machine::bake_machine(std::function<std::uint64_t()> clock, float clock_seconds_per_tick)
    : frame_target_ticks(frame_target(clock_seconds_per_tick)), now(std::move(clock)),
      seconds_per_tick(clock_seconds_per_tick)
{
}

namespace {

float ao_scale_of(unsigned directions)
{
    return 4.0f / float(directions) * 0.01f;
}

// Runs up to the frame's budget of steps; returns whether work remains.
template <typename Step>
bool run_steps(bake_machine& m, Step&& step)
{
    bool more = true;
    for (std::uint32_t i = 0; i < m.steps_per_frame && more; ++i)
        more = step();
    gl::glFinish();  // the measurement includes the frame's GPU work
    m.steps_per_frame = m.budget.adapt(m.frame_target_ticks, m.steps_per_frame, m.now());
    return more;
}

// Starts a phase whose budget is confirmed by its first frame: one step, then grow.
void begin_phase(bake_machine& m)
{
    m.steps_per_frame = 1;
    gl::glFinish();
    m.budget.begin(m.now());
}

void finish_bake(bake_machine& m)
{
    m.tex_generator.reset();
    m.state = bake_state::idle;
    if (m.bake_index >= 1 && (logging::mask & logging::level::info)) {
        const float ms = float(std::int64_t(m.now() - m.bake_start_ticks)) * m.seconds_per_tick * 1000.0f;
        logging::info() << "baked in " << ms << " ms" << logging::endl;
    }
}

// Examines the object at bake_index: passes it over, or makes its generator.
void examine(bake_machine& m, scene& sc)
{
    scene_object& object = sc.objects[m.bake_index];
    scene_part& part = object.second;
    const bake_settings& s = part.settings;
    if (!part.needs_bake || s.mode == bake_mode::skip) {
        ++m.bake_index;
        return;
    }
    try {
        const unsigned segments = subdivision_level(s);
        const unsigned directions = direction_count(s);
        const bool hemisphere = s.hemi == 3;
        if (s.mode == bake_mode::texture) {
            const unsigned width = texture_width(s), height = texture_height(s);
            m.tex_generator.reset();
            m.tex_generator.emplace(width, height, sample_count(s), part.bake_sphere, segments, hemisphere);
            m.state = bake_state::texture_directions;
            m.progress_step = 1.0f / float(directions + flood_passes(width, height));
        } else {
            m.vert_generator.reset();
            m.vert_generator.emplace(part.generator_input.get(), part.vertex_count, part.bake_sphere, segments, hemisphere);
            m.state = bake_state::vertex_directions;
            m.progress_step = 1.0f / float(directions);
        }
    } catch (const std::runtime_error& e) {
        if (logging::mask & logging::level::error)
            logging::error() << "Failed to create ostrel:\n" << boost::diagnostic_information(e) << logging::endl;
        ++m.bake_index;
        return;
    }
    begin_phase(m);
}

void vertex_directions(bake_machine& m, scene& sc, const ostrel::shader_set& shaders)
{
    ostrel::generator_vert& g = *m.vert_generator;
    if (run_steps(m, [&] { return g.step(shaders, sc); })) {
        m.progress = float(g.done) * m.progress_step;
        return;
    }
    scene_part& part = sc.objects[m.bake_index].second;
    part.vertex_ao_texture = g.take_result();
    part.ao_texture = gl::texture();
    m.vert_generator.reset();
    part.needs_bake = false;
    part.settings.scale = ao_scale_of(direction_count(part.settings));
    m.progress = 0.0f;
    ++m.bake_index;
    m.state = bake_state::next_object;
}

void texture_directions(bake_machine& m, scene& sc, const ostrel::shader_set& shaders)
{
    scene_object& object = sc.objects[m.bake_index];
    ostrel::generator_tex& g = *m.tex_generator;
    if (run_steps(m, [&] { return g.step(shaders, sc, object); })) {
        m.progress = float(g.done) * m.progress_step;
        return;
    }
    m.flood.reset();
    m.flood.emplace(ostrel::start_edge_flood(g, shaders, object, flood_passes(g.width, g.height)));
    m.tex_generator.reset();
    m.state = bake_state::texture_flood;
    begin_phase(m);
    m.progress_base = m.progress;
}

void texture_flood(bake_machine& m, scene& sc, const ostrel::shader_set& shaders)
{
    ostrel::edge_flood& f = *m.flood;
    if (run_steps(m, [&] { return f.step(shaders); })) {
        m.progress = float(f.done) * m.progress_step + m.progress_base;
        return;
    }
    scene_part& part = sc.objects[m.bake_index].second;
    part.ao_texture = f.take_result();
    part.vertex_ao_texture = gl::texture();
    part.settings.scale = ao_scale_of(direction_count(part.settings));
    gl::glBindTexture(GL_TEXTURE_2D, part.ao_texture.get());
    gl::glGenerateMipmap(GL_TEXTURE_2D);
    gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    part.needs_bake = false;
    m.flood.reset();
    m.progress = 0.0f;
    ++m.bake_index;
    m.state = bake_state::next_object;
}

} // namespace

bool bake_step(bake_machine& m, scene& sc, const ostrel::shader_set& shaders, int client_width, int client_height)
{
    using namespace gl;
    if (m.state == bake_state::idle)
        return false;

    // The generator's passes need depth testing with GL_LESS and depth writes, no blending and
    // texture unit 0; the views' depth function is put back afterwards.
    GLint depth_func = GL_LESS;
    glGetIntegerv(GL_DEPTH_FUNC, &depth_func);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glActiveTexture(GL_TEXTURE0);

    switch (m.state) {
    case bake_state::idle:
        break;
    case bake_state::start:
        m.tex_generator.reset();
        m.vert_generator.reset();
        m.bake_index = 0;
        m.progress = 0.0f;
        m.bake_start_ticks = m.now();
        m.state = bake_state::next_object;
        break;
    case bake_state::next_object:
        if (m.bake_index >= sc.objects.size())
            finish_bake(m);
        else
            examine(m, sc);
        break;
    case bake_state::vertex_directions:
        vertex_directions(m, sc, shaders);
        break;
    case bake_state::texture_directions:
        texture_directions(m, sc, shaders);
        break;
    case bake_state::texture_flood:
        texture_flood(m, sc, shaders);
        break;
    }

    glDepthFunc(GLenum(depth_func));
    glViewport(0, 0, client_width, client_height);
    return true;
}

} // namespace kelvor3
