#pragma once
// The generated scene of the bake benchmarks: a ground grid with five UV spheres standing over it
// (6 objects, about 40,000 triangles, Z up), as corner lists, and its text as an OBJ file.

#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <stdexcept>

#include "kelvor3/formats/exchange_mesh.hpp"
#include "kelvor3/scene/scene.hpp"
#include "vmath/vmath.hpp"

namespace bench_scene
{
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

// A surface of nu x nv quads whose corner (i, j) gets its position and normal from at(i, j, p, n),
// its UVs (i / nu, j / nv).
template <class corner>
mesh surface(const std::string& name, unsigned nu, unsigned nv, corner at)
{
    mesh m{name, {}, {}, {}, {}, {}};
    for (unsigned j = 0; j < nv; ++j)
        for (unsigned i = 0; i < nu; ++i)
        {
            vmath::t_vec3 p[4], n[4];
            at(i, j, p[0], n[0]);
            at(i + 1, j, p[1], n[1]);
            at(i + 1, j + 1, p[2], n[2]);
            at(i, j + 1, p[3], n[3]);
            const float u0 = float(i) / float(nu), u1 = float(i + 1) / float(nu);
            const float v0 = float(j) / float(nv), v1 = float(j + 1) / float(nv);
            const float uv[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
            m.quad(p, n, uv);
        }
    return m;
}

// A UV sphere of `segments` around and `rings` from pole to pole, its UVs the longitude/latitude map.
mesh sphere(const std::string& name, vmath::t_vec3 center, float radius, unsigned segments, unsigned rings)
{
    return surface(name, segments, rings, [&](unsigned i, unsigned j, vmath::t_vec3& p, vmath::t_vec3& n) {
        const float phi = 2 * pi * float(i) / float(segments), theta = pi * float(j) / float(rings);
        n = {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), -std::cos(theta)};
        p = center + n * radius;
    });
}

// A closed w x d x h box standing on z = 0 at (x, y), each face an n x n grid, the faces laid out
// as six UV islands in a 3 x 2 grid of cells.
mesh box(const std::string& name, float x, float y, float w, float d, float h, unsigned n)
{
    mesh m{name, {}, {}, {}, {}, {}};
    const vmath::t_vec3 lo{x - w / 2, y - d / 2, 0};
    // Per face: corner, two edges and the normal.
    const vmath::t_vec3 faces[6][4] = {
        {{lo.x, lo.y + d, 0}, {0, -d, 0}, {w, 0, 0}, {0, 0, -1}},
        {{lo.x, lo.y, h}, {w, 0, 0}, {0, d, 0}, {0, 0, 1}},
        {{lo.x, lo.y, 0}, {w, 0, 0}, {0, 0, h}, {0, -1, 0}},
        {{lo.x + w, lo.y + d, 0}, {-w, 0, 0}, {0, 0, h}, {0, 1, 0}},
        {{lo.x, lo.y + d, 0}, {0, -d, 0}, {0, 0, h}, {-1, 0, 0}},
        {{lo.x + w, lo.y, 0}, {0, d, 0}, {0, 0, h}, {1, 0, 0}},
    };
    for (int f = 0; f < 6; ++f)
    {
        const float cu = float(f % 3) / 3.0f + 0.01f, cv = float(f / 3) / 2.0f + 0.01f;
        const float su = 1.0f / 3.0f - 0.02f, sv = 0.5f - 0.02f;
        const vmath::t_vec3 normal[4] = {faces[f][3], faces[f][3], faces[f][3], faces[f][3]};
        for (unsigned j = 0; j < n; ++j)
            for (unsigned i = 0; i < n; ++i)
            {
                const float a = float(i) / float(n), b = float(j) / float(n), e = 1.0f / float(n);
                const vmath::t_vec3 o = faces[f][0], u = faces[f][1], v = faces[f][2];
                const vmath::t_vec3 p[4] = {o + u * a + v * b, o + u * (a + e) + v * b, o + u * (a + e) + v * (b + e),
                                            o + u * a + v * (b + e)};
                const float uv[4][2] = {{cu + su * a, cv + sv * b},
                                        {cu + su * (a + e), cv + sv * b},
                                        {cu + su * (a + e), cv + sv * (b + e)},
                                        {cu + su * a, cv + sv * (b + e)}};
                m.quad(p, normal, uv);
            }
    }
    return m;
}

// A terrain of n x n quads over size x size, its height a sum of waves, UVs over the whole square.
mesh terrain(unsigned n, float size)
{
    return surface("terrain", n, n, [&](unsigned i, unsigned j, vmath::t_vec3& p, vmath::t_vec3& normal) {
        const float x = -size / 2 + size * float(i) / float(n), y = -size / 2 + size * float(j) / float(n);
        const float z = 3.0f * std::sin(x * 0.3f) * std::cos(y * 0.23f) + 0.5f * std::sin(x * 1.7f + y * 1.1f);
        const float dx = 0.9f * std::cos(x * 0.3f) * std::cos(y * 0.23f) + 0.85f * std::cos(x * 1.7f + y * 1.1f);
        const float dy = -0.69f * std::sin(x * 0.3f) * std::sin(y * 0.23f) + 0.55f * std::cos(x * 1.7f + y * 1.1f);
        p = {x, y, z};
        normal = vmath::normalize(vmath::t_vec3{-dx, -dy, 1});
    });
}

// The many-object scene: a ground of 40 x 40 metres and 22 boxes and spheres on a 5 x 5 grid
// (23 objects, about 60,000 triangles).
inline std::vector<mesh> many_object_meshes()
{
    std::vector<mesh> meshes;
    meshes.push_back(ground(80, 40.0f));
    for (int k = 0; k < 22; ++k)
    {
        const float x = 7.0f * float(k % 5 - 2), y = 7.0f * float(k / 5 - 2);
        if (k % 2 == 0)
            meshes.push_back(box("box" + std::to_string(k), x, y, 2.0f, 2.5f, 1.5f + 0.3f * float(k % 5), 16));
        else
            meshes.push_back(sphere("ball" + std::to_string(k), {x, y, 1.3f}, 1.2f, 64, 24));
    }
    return meshes;
}

// The benchmark scene: the ground and five spheres of rising size and height.
inline std::vector<mesh> benchmark_meshes()
{
    std::vector<mesh> meshes;
    meshes.push_back(ground(100, 20.0f));
    for (int i = 0; i < 5; ++i)
        meshes.push_back(sphere("sphere" + std::to_string(i),
                                {-6.0f + 3.0f * float(i), 0.0f, 1.2f + 0.2f * float(i)}, 1.0f + 0.1f * float(i), 64, 32));
    return meshes;
}

// Writes the meshes as one OBJ file, one group per mesh, in the file's own Z-up frame (load it
// with scene.y_up off, or -hemiZ). Returns false when the file cannot be written.
inline bool write_obj(const std::vector<mesh>& meshes, const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    std::size_t base = 1;
    for (const mesh& m : meshes)
    {
        out << "g " << m.name << "\n";
        for (const vmath::t_vec3& p : m.positions)
            out << "v " << p.x << ' ' << p.y << ' ' << p.z << "\n";
        for (const auto& uv : m.uvs)
            out << "vt " << uv[0] << ' ' << uv[1] << "\n";
        for (const vmath::t_vec3& n : m.normals)
            out << "vn " << n.x << ' ' << n.y << ' ' << n.z << "\n";
        std::size_t corner = 0;
        for (const kelvor3::exchange_polygon& polygon : m.polygons)
        {
            out << 'f';
            for (std::uint32_t k = 0; k < polygon.vertex_count; ++k, ++corner)
            {
                const std::size_t i = base + m.indices[corner];
                out << ' ' << i << '/' << i << '/' << i;
            }
            out << "\n";
        }
        base += m.positions.size();
    }
    out.close();
    return bool(out);
}
// Appends the meshes to the scene as one buffer set (GL context current); sets the object count,
// an empty selection and the UV object count, as loading does.
inline void add_to_scene(kelvor3::scene& scene, const std::vector<mesh>& meshes)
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
    scene.object_count = uint32_t(scene.objects.size());
    scene.selection.assign((scene.object_count + 31) / 32, 0u);
    scene.uv_object_count = 0;
    for (const kelvor3::scene_object& o : scene.objects)
        scene.uv_object_count += o.second.has_uvs ? 1 : 0;
}
} // namespace bench_scene
