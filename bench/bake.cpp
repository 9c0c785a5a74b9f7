// Bake benchmark: a generated scene of several objects (tens of thousands of triangles) baked at the
// default quality (level 15, 2252 directions): texture bakes at 512 and 2048 texels and a per-vertex
// bake. Reports milliseconds per direction and texel- (or vertex-) directions per second.
//
// bench_bake [directions]   limits every bake to its first `directions` directions (default: all).

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include "gl/gl_api.hpp"
#include "bench_scene.hpp"
#include "kelvor3/formats/exchange_mesh.hpp"
#include "kelvor3/ostrel/generator_tex.hpp"
#include "kelvor3/ostrel/generator_vert.hpp"
#include "kelvor3/ostrel/shader_set.hpp"
#include "kelvor3/scene/scene.hpp"
#include "shader/program_cache.hpp"
#include "wnd_system/gl_context.hpp"

namespace
{
using clock_type = std::chrono::steady_clock;
using bench_scene::mesh;

double seconds_since(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Runs `step` until it returns false or `limit` directions are done; one glFinish at the end, so
// the time covers the GPU work. Returns seconds.
template <class Generator, class Step>
double run(Generator& g, unsigned limit, Step step)
{
    const auto start = clock_type::now();
    while (g.done < limit && step())
    {
    }
    gl::glFinish();
    return seconds_since(start);
}

void report(const char* what, double seconds, unsigned directions, double elements)
{
    std::printf("%-34s %5u directions %9.2f s %9.3f ms/direction %12.4g %s-directions/s\n", what, directions,
                seconds, seconds * 1000 / directions, elements * directions / seconds,
                std::string(what).find("vertex") != std::string::npos ? "vertex" : "texel");
}
} // namespace

int main(int argc, char** argv)
{
    try
    {
        const unsigned segments = 15;
        wnd_system::headless_gl_context context;
        std::printf("GL_RENDERER: %s\n", reinterpret_cast<const char*>(gl::glGetString(GL_RENDERER)));

        const auto folder = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("kelvor-bench-%%%%%%%%");
        boost::filesystem::create_directories(folder);
        kelvor3::scene scene("");
        bench_scene::add_to_scene(scene, bench_scene::benchmark_meshes());
        unsigned triangles = 0;
        for (const auto& o : scene.objects)
            triangles += o.second.index_count / 3;
        std::printf("scene: %zu objects, %u triangles\n", scene.objects.size(), triangles);

        {
            shader::program_cache cache((folder / shader::cache_file_name).string());
            const ostrel::shader_set shaders(cache);

            gl::glEnable(GL_DEPTH_TEST);
            gl::glDepthFunc(GL_LESS);
            gl::glEnable(GL_CULL_FACE);
            gl::glDisable(GL_BLEND);
            gl::glActiveTexture(GL_TEXTURE0);

            const unsigned total = 10 * segments * segments + 2;
            const unsigned limit = argc > 1 ? std::min<unsigned>(total, unsigned(std::strtoul(argv[1], nullptr, 10))) : total;
            const auto& object = scene.objects.at(1); // a sphere standing over the ground

            for (unsigned size : {512u, 2048u})
            {
                ostrel::generator_tex g(size, size, 1, object.second.bake_sphere, segments, false);
                const double s = run(g, limit, [&] { return g.step(shaders, scene, object); });
                gl::texture result = g.take_result(shaders);
                const std::string label = "texture " + std::to_string(size) + " x " + std::to_string(size);
                report(label.c_str(), s, g.done, double(size) * size);
            }
            {
                const auto& ground_part = scene.objects.at(0).second;
                ostrel::generator_vert g(ground_part.generator_input.get(), ground_part.vertex_count,
                                         ground_part.bake_sphere, segments, false);
                const double s = run(g, limit, [&] { return g.step(shaders, scene); });
                gl::texture result = g.take_result();
                const std::string label = "per vertex, " + std::to_string(ground_part.vertex_count) + " vertices";
                report(label.c_str(), s, g.done, double(ground_part.vertex_count));
            }
        }
        boost::system::error_code ec;
        boost::filesystem::remove_all(folder, ec);
        return 0;
    }
    catch (const std::exception& e)
    {
        std::printf("%s\n", e.what());
        return 1;
    }
}
