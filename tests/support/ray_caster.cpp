#include "support/ray_caster.hpp"

#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "kelvor3/formats/exchange_mesh.hpp"
#include "kelvor3/ostrel/shader_set.hpp"
#include "kelvor3/ostrel/texture_targets.hpp"
#include "kelvor3/scene/scene.hpp"
#include "shader/program_cache.hpp"
#include "support/temp_dir.hpp"

namespace test_support
{
void add_objects(kelvor3::scene& scene, const std::vector<test_object>& objects)
{
    kelvor3::built_model model;
    for (const test_object& object : objects)
    {
        std::vector<vmath::t_vec3> positions, normals;
        std::vector<std::array<float, 2>> uvs;
        std::vector<uint32_t> corner_indices, normal_indices;
        std::vector<kelvor3::exchange_polygon> polygons;
        for (const test_quad& q : object.quads)
        {
            const float st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (const auto& c : st)
            {
                corner_indices.push_back(uint32_t(positions.size()));
                normal_indices.push_back(uint32_t(normals.size()));
                positions.push_back(q.point(c[0], c[1]));
                uvs.push_back({q.uv0[0] + c[0] * q.uv_size[0], q.uv0[1] + c[1] * q.uv_size[1]});
            }
            normals.push_back(q.normal());
            polygons.push_back({4, 1});
        }
        kelvor3::exchange_mesh record{};
        record.name = object.name.c_str();
        record.texture = "";
        record.positions = positions.data();
        record.position_count = uint32_t(positions.size());
        record.position_indices = corner_indices.data();
        record.normals = normals.data();
        record.normal_count = uint32_t(normals.size());
        record.normal_indices = normal_indices.data();
        record.uvs = reinterpret_cast<const float(*)[2]>(uvs.data());
        record.uv_count = uint32_t(uvs.size());
        record.uv_indices = corner_indices.data();
        record.corner_count = uint32_t(corner_indices.size());
        record.polygons = polygons.data();
        record.polygon_count = uint32_t(polygons.size());
        record.transform = {{0, 0, 0, 1}, {0, 0, 0}};
        if (!kelvor3::add_record(model, record, false))
            throw std::runtime_error("test object " + object.name + " breaks the record rules");
    }
    scene.files.emplace_back();
    scene.files.back().make_buffers(model.vertices, model.indices, model.parts, scene.objects);
}

test_object make_plane(const std::string& name, float w, float d, float z, unsigned n, bool up)
{
    test_object plane{name, {}};
    const float cw = w / float(n), cd = d / float(n), cu = 1.0f / float(n);
    for (unsigned j = 0; j < n; ++j)
        for (unsigned i = 0; i < n; ++i)
        {
            const float x = -w / 2 + cw * float(i), y = -d / 2 + cd * float(j);
            if (up)
                plane.quads.push_back({{x, y, z}, {cw, 0, 0}, {0, cd, 0}, {cu * float(i), cu * float(j)}, {cu, cu}});
            else
                plane.quads.push_back(
                    {{x, y + cd, z}, {cw, 0, 0}, {0, -cd, 0}, {cu * float(i), cu * float(j + 1)}, {cu, -cu}});
        }
    return plane;
}

test_object make_box(const std::string& name, float w, float d, float h, float margin)
{
    const float x0 = -w / 2, x1 = w / 2, y0 = -d / 2, y1 = d / 2;
    const vmath::t_vec3 corners[6] = {{x0, y0, h}, {x0, y1, 0}, {x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
    const vmath::t_vec3 edges_u[6] = {{w, 0, 0}, {w, 0, 0}, {w, 0, 0}, {0, d, 0}, {-w, 0, 0}, {0, -d, 0}};
    const vmath::t_vec3 edges_v[6] = {{0, d, 0}, {0, -d, 0}, {0, 0, h}, {0, 0, h}, {0, 0, h}, {0, 0, h}};
    // Faces: top, bottom, -y side, +x side, +y side, -x side.
    test_object box{name, {}};
    const float cell_u = 1.0f / 3.0f, cell_v = 0.5f;
    for (unsigned f = 0; f < 6; ++f)
        box.quads.push_back({corners[f],
                             edges_u[f],
                             edges_v[f],
                             {cell_u * float(f % 3) + margin, cell_v * float(f / 3) + margin},
                             {cell_u - 2 * margin, cell_v - 2 * margin}});
    return box;
}

std::vector<ray_triangle> triangles_of(const std::vector<test_object>& objects)
{
    std::vector<ray_triangle> out;
    for (const auto& object : objects)
        for (const auto& q : object.quads)
        {
            out.push_back({q.point(0, 0), q.point(1, 0), q.point(1, 1)});
            out.push_back({q.point(0, 0), q.point(1, 1), q.point(0, 1)});
        }
    return out;
}

bool occluded(const std::vector<ray_triangle>& triangles, const vmath::t_vec3& origin, const vmath::t_vec3& direction)
{
    for (const ray_triangle& t : triangles)
    {
        const vmath::t_vec3 e1 = t.b - t.a, e2 = t.c - t.a;
        // Moeller-Trumbore.
        const vmath::t_vec3 pv = vmath::cross(direction, e2);
        const float det = vmath::dot(e1, pv);
        if (std::fabs(det) < 1e-12f)
            continue;
        const float inv = 1.0f / det;
        const vmath::t_vec3 tv = origin - t.a;
        const float u = vmath::dot(tv, pv) * inv;
        if (u < 0.0f || u > 1.0f)
            continue;
        const vmath::t_vec3 qv = vmath::cross(tv, e1);
        const float v = vmath::dot(direction, qv) * inv;
        if (v < 0.0f || u + v > 1.0f)
            continue;
        if (vmath::dot(e2, qv) * inv > 0.0f)
            return true;
    }
    return false;
}

float reference_ao(const std::vector<ray_triangle>& triangles, const vmath::t_vec3& p, const vmath::t_vec3& n,
                   const std::vector<vmath::t_vec3>& directions, bool hemisphere)
{
    float sum = 0.0f;
    for (const vmath::t_vec3& d : directions)
    {
        if (hemisphere && d.z < 0.0f)
            continue;
        const float cosine = vmath::dot(n, d);
        if (cosine <= 0.0f)
            continue;
        // Start just off the surface so the point's own face does not hit.
        if (!occluded(triangles, p + n * 1e-4f + d * 1e-4f, d))
            sum += cosine;
    }
    return sum;
}

const ostrel::shader_set& bake_shaders()
{
    // Never destroyed: the headless context lives until the process ends.
    static const ostrel::shader_set* shaders = [] {
        temp_dir dir;
        shader::program_cache cache(dir.file(shader::cache_file_name));
        return new ostrel::shader_set(cache);
    }();
    return *shaders;
}

void set_bake_gl_state()
{
    gl::glEnable(GL_DEPTH_TEST);
    gl::glDepthFunc(GL_LESS);
    gl::glDepthMask(GL_TRUE);
    gl::glEnable(GL_CULL_FACE);
    gl::glDisable(GL_BLEND);
    gl::glActiveTexture(GL_TEXTURE0);
}

std::vector<float> read_texels(unsigned texture, unsigned& width, unsigned& height)
{
    GLint w = 0, h = 0;
    gl::glBindTexture(GL_TEXTURE_2D, texture);
    gl::glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    gl::glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    width = unsigned(w);
    height = unsigned(h);
    std::vector<float> texels(size_t(width) * height);
    gl::glPixelStorei(GL_PACK_ALIGNMENT, 4);
    if (!texels.empty())
        gl::glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_FLOAT, texels.data());
    return texels;
}

gl::texture upload_texels(unsigned width, unsigned height, const std::vector<float>& values)
{
    gl::texture t = ostrel::make_texture(width, height, GL_R32F, GL_RED, GL_FLOAT);
    gl::glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl::glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(width), GLsizei(height), GL_RED, GL_FLOAT, values.data());
    return t;
}
} // namespace test_support
