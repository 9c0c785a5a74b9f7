// Frame benchmark of kelvor's bake: the sample scene baked through the bake state machine one frame
// at a time (each frame: the bake step, a GUI frame, glFinish standing in for the buffer swap),
// against the same objects baked straight through, as kelvorbatch does. Reports frame-time
// percentiles and both totals at 128 x 128 and 512 x 512. Then the GUI's cost per frame with
// 1000 objects in the object list.
//
// bench_bake_frames [model.obj] [--runs N] [--size 128|512]
//   model: default the shipped sample scene; N: pairs of bakes per size (straight, then frame by
//   frame), summarised by the ratio's and p95's min / median / max (default 1); --size: one size.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include "gl/gl_api.hpp"
#include "kelvor3/bake/bake_state.hpp"
#include "kelvor3/gui/font.hpp"
#include "kelvor3/gui/gui_draw.hpp"
#include "kelvor3/gui/widgets.hpp"
#include "kelvor3/ostrel/edge_flood.hpp"
#include "kelvor3/ostrel/shader_set.hpp"
#include "kelvor3/ostrel/texture_finish.hpp"
#include "kelvor3/scene/scene.hpp"
#include "shader/program_cache.hpp"
#include "wnd_system/gl_context.hpp"

namespace {

using clock_type = std::chrono::steady_clock;
// The client size sets both the GUI's pixel-to-clip scale in main and the layout of gui_frame,
// whose list box spans from y 214 up to client_h - 68.
constexpr int client_w = 1280, client_h = 1024;

// Elapsed wall time since start, in milliseconds, as a double so that sub-millisecond steps still
// add up.
double ms_since(clock_type::time_point start)
{
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

// Replaces each part's settings with the defaults for its UV state, then sets width and height to
// the size code (main maps 2 to 128 and 4 to 512). Marking every part as needing a bake makes both
// bake paths start from the same state.
void set_sizes(kelvor3::scene& scene, std::int32_t code)
{
    for (auto& object : scene.objects) {
        kelvor3::scene_part& part = object.second;
        part.settings = kelvor3::default_bake_settings(part.has_uvs);
        part.settings.w = part.settings.h = code;
        part.needs_bake = true;
    }
}

// The objects baked straight through, as kelvorbatch does; milliseconds.
double bake_straight(kelvor3::scene& scene, const ostrel::shader_set& shaders)
{
    const auto start = clock_type::now();
    for (auto& object : scene.objects) {
        kelvor3::scene_part& part = object.second;
        const kelvor3::bake_settings& s = part.settings;
        // Vertex-mode parts are stepped to completion by a vertex generator and skip the texture
        // path and its edge flood.
        const unsigned segments = kelvor3::subdivision_level(s);
        if (s.mode == kelvor3::bake_mode::vertex) {
            ostrel::generator_vert g(part.generator_input.get(), part.vertex_count, part.bake_sphere, segments, false);
            while (g.step(shaders, scene)) {
            }
            part.vertex_ao_texture = g.take_result();
            continue;
        }
        const unsigned w = kelvor3::texture_width(s), h = kelvor3::texture_height(s);
        ostrel::generator_tex g(w, h, kelvor3::sample_count(s), part.bake_sphere, segments, false);
        while (g.step(shaders, scene, object)) {
        }
        // The edge flood starts only after the texture generator's steps are exhausted, because it
        // reads that generator's output. Its pass count depends on the texture's width and height.
        ostrel::edge_flood flood = ostrel::start_edge_flood(g, shaders, object, kelvor3::flood_passes(w, h));
        while (flood.step(shaders)) {
        }
        part.ao_texture = flood.take_result();
    }
    // Waits for the GPU so that the timing covers the finished work and not just the submitted
    // commands.
    gl::glFinish();
    return ms_since(start);
}

// A panel-like GUI frame: toolbar, settings rows, the list rows of `objects` objects (rows outside
// the list box skipped, every row selected when select_all), then flush.
void gui_frame(gui::resources& g, gui::draw_lists& lists, unsigned objects, bool select_all, float progress)
{
    using namespace gl;
    // The dials and flush bind the rest of what they draw with.
    glUseProgram(g.program.name.get());
    // Centres the progress dials horizontally, 40 pixels above the bottom of the client area.
    g.program.set_offset(client_w / 2, 40);
    gui::draw_progress_dials(g, progress, progress * 0.5f);
    for (int i = 0; i < 5; ++i)
        gui::icon_button_look(lists, {60, 60, 0, 121, 52, 37, 6, 9}, std::int16_t(4 + 64 * i), client_h - 64, i == 1, false);
    // The panel's left edge is 1280 - 4 - 320 = 956, keeping the panel 4 pixels from the right
    // edge.
    const std::int16_t PW = 320, SX = client_w - 4 - PW;
    lists.boxes.push_back({SX, 68, PW, 142, gui::box_texture{{{149, 78}, {163, 92}, {164, 93}, {178, 107}}}});
    const char* labels[] = {"Texture Width", "Texture Height", "Anti-Aliasing", "Quality", "Hemisphere", "Overbright"};
    for (int k = 0; k < 6; ++k) {
        // The six setting rows sit 22 pixels apart, at y = 188, 166, …, 78.
        gui::text_cursor c{&lists.glyphs, std::int16_t(SX + 10), std::int16_t(188 - 22 * k)};
        gui::draw_text(c, labels[k]);
        gui::draw_text_centred({&lists.glyphs, std::int16_t(SX + 177), std::int16_t(188 - 22 * k)}, "1024");
    }
    // LH = 1024 - 68 - 214 = 742, so the list box spans y 214 to 956.
    const std::int16_t LY = 214, LH = std::int16_t(client_h - 68 - LY);
    lists.boxes.push_back({SX, LY, PW, LH, gui::box_texture{{{149, 78}, {163, 92}, {164, 93}, {178, 107}}}});
    // One 32-bit word per 32 objects, with every bit set when select_all is true. For example,
    // 1000 objects need 32 words.
    std::vector<std::uint32_t> selection((objects + 31) / 32, select_all ? ~0u : 0u);
    for (unsigned i = 0; i < objects; ++i) {
        // Row i sits at y = 934 - 22·i, so row 0 is at 934 and later rows move downwards.
        const int y = client_h - 68 - 22 - 22 * int(i);
        // Clips the row to the box interior, y 219 to 951. From row 34 on (y = 186, y1 = 202 ≤
        // 219) rows are skipped, so only about 34 of 1000 rows are drawn.
        const int y0 = std::max(y - 6, LY + 5), y1 = std::min(y + 16, LY + LH - 5);
        if (y1 <= y0)
            continue;
        gui::list_row_look(lists, selection, i, std::int16_t(SX + 5), std::int16_t(y0), PW - 30, std::int16_t(y1 - y0), false, false);
        lists.glyphs.push_back({std::int16_t(SX + 10), std::int16_t(y - 2), 14, 14, 52, 133});
        gui::text_cursor c{&lists.glyphs, std::int16_t(SX + 30), std::int16_t(y)};
        gui::draw_text_clipped(c, {std::int16_t(SX + 5), std::int16_t(LY + 5), std::int16_t(SX + PW - 25), std::int16_t(LY + LH - 5)},
                               "Object number " + std::to_string(i));
    }
    // After the flush, blending is switched off and depth testing and culling are switched back
    // on, matching the state main sets before baking.
    gui::flush(g, lists, false);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
}

// Takes the vector by value, so sorting leaves the caller's order intact. The index is p·(n-1)
// rounded to the nearest whole number; with 10 frames, p = 0.95 gives 8.55 + 0.5, which truncates
// to index 9, the maximum. An empty vector gives 0.
double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char** argv)
{
    // Any exception from GL setup, loading or baking ends the run with a message and exit code 1.
    try {
        std::string model = std::string(KELVOR_SOURCE_DIR) + "/samples/sample_scene.obj";
        int runs = 1;
        // Size codes 2 and 4 give 128 x 128 and 512 x 512 through 1 << (code + 5).
        std::vector<std::int32_t> codes{2, 4};
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            // Runs below 1, including text that atoi cannot parse, are raised to 1.
            if (arg == "--runs" && i + 1 < argc)
                runs = std::max(1, std::atoi(argv[++i]));
            else if (arg == "--size" && i + 1 < argc)
                codes = {std::string(argv[++i]) == "128" ? 2 : 4};
            else
                model = arg;
        }
        // The headless context must exist before the first GL call. The inner block below ensures
        // that the GL objects are destroyed while it is still current.
        wnd_system::headless_gl_context context;
        std::printf("GL_RENDERER: %s\n", reinterpret_cast<const char*>(gl::glGetString(GL_RENDERER)));
        const auto folder = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("kelvor-bench-%%%%%%%%");
        boost::filesystem::create_directories(folder);
        {
            // The scene takes the temporary folder with a trailing slash. The folder is removed at
            // the end, after the inner block has closed.
            kelvor3::scene scene((folder.string() + "/").c_str());
            scene.load_file(model, true);
            std::printf("%s: %zu objects\n", model.c_str(), scene.objects.size());
            // The program cache file lives in the temporary folder, so each run starts with an
            // empty cache.
            shader::program_cache cache((folder / shader::cache_file_name).string());
            const ostrel::shader_set shaders(cache);
            gui::resources g(cache);
            // Maps pixel units to clip space: 2/1280 and 2/1024.
            g.program.scale[0] = 2.0f / client_w;
            g.program.scale[1] = 2.0f / client_h;
            gui::draw_lists lists;

            // The window's stand-in: a framebuffer of the client size.
            gl::texture colour;
            gl::framebuffer window;
            gl::glGenTextures(1, &colour.name);
            gl::glBindTexture(GL_TEXTURE_2D, colour.name);
            // Null data only allocates the colour storage; nothing is uploaded.
            gl::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, client_w, client_h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            gl::glGenFramebuffers(1, &window.name);
            gl::glBindFramebuffer(GL_FRAMEBUFFER, window.name);
            gl::glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour.name, 0);
            // LEQUAL is the depth function for the frame-by-frame path. The straight bake switches
            // it to LESS and back.
            gl::glDepthFunc(GL_LEQUAL);
            gl::glEnable(GL_DEPTH_TEST);
            gl::glEnable(GL_CULL_FACE);

            for (std::int32_t code : codes) {
                // For example, code 2 gives 1 << 7 = 128 and code 4 gives 512.
                const int size = 1 << (code + 5);
                std::vector<double> ratios, p95s;
                for (int run = 0; run < runs; ++run) {
                    set_sizes(scene, code);
                    // The straight bake runs under GL_LESS, and LEQUAL is restored before the
                    // state machine path.
                    gl::glDepthFunc(GL_LESS);
                    const double straight = bake_straight(scene, shaders);
                    gl::glDepthFunc(GL_LEQUAL);

                    // Resets the settings and the needs_bake flags again, so the frame-by-frame
                    // bake starts from the same state as the straight one.
                    set_sizes(scene, code);
                    kelvor3::bake_machine machine;
                    // The machine is restarted before its first step.
                    machine.restart();
                    std::vector<double> frames;
                    double in_steps = 0;  // the bake step calls, their own glFinish included
                    const auto start = clock_type::now();
                    auto frame_start = start;
                    for (;;) {
                        const auto step_start = clock_type::now();
                        // Returns whether steps remain; the frame in which it returns false is
                        // still drawn and counted.
                        const bool more = kelvor3::bake_step(machine, scene, shaders, client_w, client_h);
                        in_steps += ms_since(step_start);
                        // The window framebuffer is bound again before the GUI is drawn, whatever
                        // the bake step left bound.
                        gl::glBindFramebuffer(GL_FRAMEBUFFER, window.name);
                        gui_frame(g, lists, unsigned(scene.objects.size()), false, machine.progress);
                        gl::glFinish();
                        const auto now = clock_type::now();
                        // Each frame is measured from the end of the previous one, so loop
                        // overhead is counted as well.
                        frames.push_back(std::chrono::duration<double, std::milli>(now - frame_start).count());
                        frame_start = now;
                        if (!more)
                            break;
                    }
                    const double total = ms_since(start);
                    std::printf("%4d x %-4d straight bake %9.1f ms | state machine %9.1f ms (%.3f x) in %zu frames: "
                                "median %.1f ms, p95 %.1f ms, max %.1f ms\n",
                                size, size, straight, total, total / straight, frames.size(), percentile(frames, 0.5),
                                percentile(frames, 0.95), percentile(frames, 1.0));
                    // The rest of the frames is total minus step time: the GUI, glFinish and loop
                    // overhead, averaged over the frame count.
                    std::printf("            bake steps %9.1f ms (%.3f x the straight bake), rest of the frames %.1f ms "
                                "(%.2f ms a frame)\n",
                                in_steps, in_steps / straight, total - in_steps, (total - in_steps) / double(frames.size()));
                    std::fflush(stdout);
                    ratios.push_back(total / straight);
                    p95s.push_back(percentile(frames, 0.95));
                }
                // With one run the summary would only repeat the row. Percentiles 0, 0.5 and 1
                // give the minimum, median and maximum.
                if (runs > 1)
                    std::printf("%4d x %-4d %d runs: ratio min %.3f median %.3f max %.3f | p95 min %.1f median %.1f max %.1f ms\n",
                                size, size, runs, percentile(ratios, 0), percentile(ratios, 0.5), percentile(ratios, 1),
                                percentile(p95s, 0), percentile(p95s, 0.5), percentile(p95s, 1));
            }

            // GUI cost with 1000 objects in the list.
            for (bool all : {false, true}) {
                // Shadows the outer runs; each GUI case always does 300 frames.
                const int runs = 300;
                double layout_ms = 0;
                const auto start = clock_type::now();
                for (int i = 0; i < runs; ++i) {
                    gl::glBindFramebuffer(GL_FRAMEBUFFER, window.name);
                    const auto t = clock_type::now();
                    // layout_ms stops before glFinish, so it covers the CPU time up to and
                    // including the flush, but not the GPU's drawing.
                    gui_frame(g, lists, 1000, all, 0.5f);
                    layout_ms += ms_since(t);
                    gl::glFinish();
                }
                std::printf("GUI frame, 1000 objects%s: %.3f ms per frame (CPU to flush %.3f ms)\n",
                            all ? ", all selected" : "", ms_since(start) / runs, layout_ms / runs);
            }
        }
        // Runs only after the inner block has closed, so the scene and program cache have been
        // destroyed before their files are removed.
        boost::filesystem::remove_all(folder);
        return 0;
    } catch (const std::exception& e) {
        // What went wrong goes to stderr, keeping stdout for the results.
        std::fprintf(stderr, "bench_bake_frames: %s\n", e.what());
        return 1;
    }
}
