// View benchmark: frame time of kelvor's 3D and UV views (plain and wireframe) on this machine's
// OpenGL, for scenes of about 10k, 100k and 1M triangles (five spheres), drawn into a 1280 x 800
// offscreen target as the window would be; and the time of one pick in each view.
//
// bench_views [frames]   frames per measurement (default 20); medians are reported.

#include <algorithm>
#include <optional>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include "bench_scene.hpp"
#include "gl/gl_api.hpp"
#include "kelvor3/app/mouse_pick.hpp"
#include "kelvor3/app/scene_views.hpp"
#include "kelvor3/scene/scene.hpp"
#include "kelvor3/view/uv_view.hpp"
#include "kelvor3/view/view_camera.hpp"
#include "shader/program_cache.hpp"
#include "wnd_system/gl_context.hpp"

namespace {

using clock_type = std::chrono::steady_clock;
constexpr unsigned width = 1280, height = 800;

double median_ms(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

template <class F>
double time_ms(unsigned runs, F&& f)
{
    std::vector<double> ms;
    for (unsigned i = 0; i < runs; ++i) {
        const auto start = clock_type::now();
        f();
        gl::glFinish();
        ms.push_back(std::chrono::duration<double, std::milli>(clock_type::now() - start).count());
    }
    return median_ms(ms);
}

// Five spheres of segments x rings quads each: 10 * segments * rings triangles in all.
std::vector<bench_scene::mesh> spheres(unsigned segments, unsigned rings)
{
    std::vector<bench_scene::mesh> meshes;
    for (int i = 0; i < 5; ++i)
        meshes.push_back(bench_scene::sphere("sphere" + std::to_string(i), {-6.0f + 3.0f * float(i), 0.0f, 1.0f},
                                             1.2f, segments, rings));
    return meshes;
}

}  // namespace

int main(int argc, char** argv)
{
    const unsigned frames = argc > 1 ? unsigned(std::max(1, std::atoi(argv[1]))) : 20u;
    wnd_system::headless_gl_context context;
    const std::string folder = (boost::filesystem::temp_directory_path() / boost::filesystem::unique_path()).string();
    boost::filesystem::create_directories(folder);

    kelvor3::view_resources views;
    std::optional<kelvor3::mouse_pick> picker;
    {
        shader::program_cache cache(folder + "/" + shader::cache_file_name);
        kelvor3::build_view_programs(views, cache);
        kelvor3::build_wire_programs(views, cache, "bench");
        picker.emplace(cache);
    }
    kelvor3::finish_view_resources(views);
    kelvor3::set_wire_color(views, {0.22745f, 0.26275f, 0.32941f, 1});

    // The window's stand-in: colour and depth of the window's size.
    gl::renderbuffer color, depth;
    gl::framebuffer target;
    gl::glGenRenderbuffers(1, &color.name);
    gl::glBindRenderbuffer(GL_RENDERBUFFER, color.name);
    gl::glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    gl::glGenRenderbuffers(1, &depth.name);
    gl::glBindRenderbuffer(GL_RENDERBUFFER, depth.name);
    gl::glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    gl::glGenFramebuffers(1, &target.name);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, target.name);
    gl::glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color.name);
    gl::glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth.name);
    gl::glViewport(0, 0, width, height);
    gl::glClearColor(1, 1, 1, 1);
    gl::glDepthFunc(GL_LEQUAL);
    gl::glEnable(GL_DEPTH_TEST);
    gl::glEnable(GL_CULL_FACE);

    std::printf("%s\n%s, %u x %u, median of %u frames\n\n", reinterpret_cast<const char*>(gl::glGetString(GL_RENDERER)),
                "frame time in ms", width, height, frames);
    std::printf("%10s %10s %10s %10s %10s %10s %10s\n", "triangles", "3D", "3D wire", "UV", "UV wire", "pick 3D",
                "pick UV");

    const unsigned sizes[][2] = {{32, 32}, {100, 100}, {316, 316}};
    for (const auto& size : sizes) {
        kelvor3::scene scene((folder + "/").c_str());
        bench_scene::add_to_scene(scene, spheres(size[0], size[1]));
        // Every other object selected, so that all four passes draw.
        for (std::uint32_t i = 0; i < scene.object_count; i += 2)
            scene.set_selected(i, true);
        std::uint64_t triangles = 0;
        for (const auto& o : scene.objects)
            triangles += o.second.index_count / 3;

        kelvor3::view_camera camera;
        camera.init(60.0f * 6.2831855f / 360.0f);
        camera.resize(width, height);
        camera.frame_scene(scene.bounds);
        kelvor3::uv_view_state uv;
        uv.resize(width, height);
        uv.reset_layout(scene.uv_object_count);

        kelvor3::view_pass_input in;
        in.width = width;
        in.height = height;
        in.select_color = {1.0f, 0.90196f, 0.50196f, 1};
        in.projection[0] = camera.projection.x_scale;
        in.projection[1] = camera.projection.y_scale;
        in.projection[2] = camera.projection.depth_a;
        in.projection[3] = camera.projection.depth_b;
        in.view = camera.view();
        unsigned k = 0;
        for (const auto& o : scene.objects)
            in.placements.push_back(uv.placement(k++, o.second.uv_bounds));

        double ms[4];
        for (int v = 0; v < 4; ++v) {
            in.wire_mode = (v & 1) != 0;
            const bool uv_view = v >= 2;
            ms[v] = time_ms(frames, [&] {
                gl::glBindFramebuffer(GL_FRAMEBUFFER, target.name);
                gl::glClear(uv_view ? GL_COLOR_BUFFER_BIT : GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                if (uv_view)
                    kelvor3::draw_uv_view(views, scene, in);
                else
                    kelvor3::draw_3d_view(views, scene, in);
                gl::glBindVertexArray(0);
            });
        }
        const kelvor3::pixel_pair centre{width / 2, height / 2}, window{width, height};
        const double pick_3d = time_ms(frames, [&] { picker->pick(centre, window, scene, in.projection, in.view); });
        const double pick_uv = time_ms(frames, [&] { picker->pick_uv(centre, window, scene, in.placements); });
        std::printf("%10llu %10.2f %10.2f %10.2f %10.2f %10.2f %10.2f\n", static_cast<unsigned long long>(triangles),
                    ms[0], ms[1], ms[2], ms[3], pick_3d, pick_uv);
        std::fflush(stdout);
    }
    boost::filesystem::remove_all(folder);
    return 0;
}
