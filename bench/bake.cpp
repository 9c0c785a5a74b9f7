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
constexpr float pi = 3.14159265f;

// One generated object: corner lists for quads, every corner with its own position, normal and uv.
struct mesh
{
    std::string name;
    std::vector<vmath::t_vec3> positions, normals;
    std::vector<std::array<float, 2>> uvs;
    std::vector<uint32_t> indices;
    std::vector<kelvor3::exchange_polygon> polygons;

    void quad(const vmath::t_vec3 p[4], const vmath::t_vec3 n[4], const float uv[4][2])
    {
        for (int i = 0; i < 4; ++i)
        {
            indices.push_back(uint32_t(positions.size()));
            positions.push_back(p[i]);
            normals.push_back(n[i]);
            uvs.push_back({uv[i][0], uv[i][1]});
        }
        polygons.push_back({4, 1});
    }
};

// A ground grid of n x n quads, size x size, at z = 0.
mesh ground(unsigned n, float size)
{
    mesh m{"ground", {}, {}, {}, {}, {}};
    const float c = size / float(n), cu = 1.0f / float(n);
    const vmath::t_vec3 up[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    for (unsigned j = 0; j < n; ++j)
        for (unsigned i = 0; i < n; ++i)
        {
            const float x = -size / 2 + c * float(i), y = -size / 2 + c * float(j);
            const vmath::t_vec3 p[4] = {{x, y, 0}, {x + c, y, 0}, {x + c, y + c, 0}, {x, y + c, 0}};
            const float u = cu * float(i), v = cu * float(j);
            const float uv[4][2] = {{u, v}, {u + cu, v}, {u + cu, v + cu}, {u, v + cu}};
            m.quad(p, up, uv);
        }
    return m;
}

// A UV sphere of `segments` around and `rings` from pole to pole, its UVs the longitude/latitude map.
mesh sphere(const std::string& name, vmath::t_vec3 center, float radius, unsigned segments, unsigned rings)
{
    mesh m{name, {}, {}, {}, {}, {}};
    auto at = [&](unsigned i, unsigned j, vmath::t_vec3& p, vmath::t_vec3& n) {
        const float phi = 2 * pi * float(i) / float(segments), theta = pi * float(j) / float(rings);
        n = {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), -std::cos(theta)};
        p = center + n * radius;
    };
    for (unsigned j = 0; j < rings; ++j)
        for (unsigned i = 0; i < segments; ++i)
        {
            vmath::t_vec3 p[4], n[4];
            at(i, j, p[0], n[0]);
            at(i + 1, j, p[1], n[1]);
            at(i + 1, j + 1, p[2], n[2]);
            at(i, j + 1, p[3], n[3]);
            const float u0 = float(i) / float(segments), u1 = float(i + 1) / float(segments);
            const float v0 = float(j) / float(rings), v1 = float(j + 1) / float(rings);
            const float uv[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
            m.quad(p, n, uv);
        }
    return m;
}

void add_to_scene(kelvor3::scene& scene, const std::vector<mesh>& meshes)
{
    kelvor3::built_model model;
    for (const mesh& m : meshes)
    {
        kelvor3::exchange_mesh r{};
        r.name = m.name.c_str();
        r.texture = "";
        r.positions = m.positions.data();
        r.position_count = uint32_t(m.positions.size());
        r.position_indices = m.indices.data();
        r.normals = m.normals.data();
        r.normal_count = uint32_t(m.normals.size());
        r.normal_indices = m.indices.data();
        r.uvs = reinterpret_cast<const float(*)[2]>(m.uvs.data());
        r.uv_count = uint32_t(m.uvs.size());
        r.uv_indices = m.indices.data();
        r.corner_count = uint32_t(m.indices.size());
        r.polygons = m.polygons.data();
        r.polygon_count = uint32_t(m.polygons.size());
        r.transform = {{0, 0, 0, 1}, {0, 0, 0}};
        if (!kelvor3::add_record(model, r, false))
            throw std::runtime_error("generated mesh " + m.name + " is malformed");
    }
    scene.files.emplace_back();
    scene.files.back().make_buffers(model.vertices, model.indices, model.parts, scene.objects);
}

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
        {
            std::vector<mesh> meshes;
            meshes.push_back(ground(100, 20.0f));
            for (int i = 0; i < 5; ++i)
                meshes.push_back(sphere("sphere" + std::to_string(i),
                                        {-6.0f + 3.0f * float(i), 0.0f, 1.2f + 0.2f * float(i)}, 1.0f + 0.1f * float(i),
                                        64, 32));
            add_to_scene(scene, meshes);
        }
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
                ostrel::generator_tex g(size, size, 1, object.second.sphere, segments, false);
                const double s = run(g, limit, [&] { return g.step(shaders, scene, object); });
                gl::texture result = g.take_result(shaders);
                const std::string label = "texture " + std::to_string(size) + " x " + std::to_string(size);
                report(label.c_str(), s, g.done, double(size) * size);
            }
            {
                const auto& ground_part = scene.objects.at(0).second;
                ostrel::generator_vert g(ground_part.generator_input.get(), ground_part.vertex_count,
                                         ground_part.sphere, segments, false);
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
