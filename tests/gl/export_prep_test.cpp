// Describing loaded objects to the model writers, and giving objects new texture coordinates.

#include "support/gl_fixture.hpp"
#include "support/temp_dir.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kelvor3/formats/obj_writer.hpp"
#include "kelvor3/scene/export_prep.hpp"
#include "kelvor3/scene/scene.hpp"

using namespace kelvor3;

namespace {

// A bare triangle (left before any texture coordinate is read, so it has none) and a quad with
// texture coordinates and normals.
const char* two_objects =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 1\nv 3 0 1\nv 2 1 2\n"
    "g bare\ns off\nf 5 6 7\n"
    "g textured\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "vn 0 0 1\n"
    "s 1\nf 1/1/1 2/2/1 3/3/1 4/4/1\n";

struct loaded_scene {
    test_support::temp_dir dir;
    scene s{(dir.path() + "/").c_str()};

    explicit loaded_scene(const std::string& obj_text, bool y_up = true)
    {
        const std::string path = dir.file("model.obj");
        EXPECT_TRUE(test_support::write_file(path, obj_text));
        s.load_file(path, y_up);
    }

    scene_part& part(const std::string& name)
    {
        for (scene_object& o : s.objects)
            if (o.second.name == name)
                return o.second;
        ADD_FAILURE() << "no object " << name;
        return s.objects.front().second;
    }
};

// A record full of leftovers from an earlier object.
exchange_mesh stale_record()
{
    static const float stale_ao[4] = {1, 2, 3, 4};
    static const std::uint32_t stale_indices[3] = {7, 7, 7};
    exchange_mesh m{};
    m.name = "stale";
    m.texture = "stale.png";
    m.ao = stale_ao;
    m.ao_count = 4;
    m.ao_indices = stale_indices;
    m.uvs = reinterpret_cast<const float(*)[2]>(stale_ao);
    m.uv_count = 2;
    m.uv_indices = stale_indices;
    m.normals = reinterpret_cast<const vmath::t_vec3*>(stale_ao);
    m.normal_count = 1;
    m.normal_indices = stale_indices;
    return m;
}

void expect_quat(const vmath::t_quat& q, float x, float y, float z, float w)
{
    EXPECT_NEAR(q.x, x, 1e-6);
    EXPECT_NEAR(q.y, y, 1e-6);
    EXPECT_NEAR(q.z, z, 1e-6);
    EXPECT_NEAR(q.w, w, 1e-6);
}

} // namespace

TEST_F(gl_test, export_record_describes_the_source_geometry)
{
    loaded_scene ls(two_objects);

    const scene_part& textured = ls.part("textured");
    exchange_mesh m = stale_record();
    textured.to_exchange_mesh(m, true);
    EXPECT_STREQ(m.name, "textured");
    EXPECT_STREQ(m.texture, "");
    ASSERT_EQ(m.position_count, 4u);
    EXPECT_EQ(m.positions[2], (vmath::t_vec3{1, 1, 0}));
    ASSERT_EQ(m.corner_count, 4u);
    EXPECT_EQ(m.position_indices[3], 3u);
    ASSERT_EQ(m.normal_count, 1u);
    ASSERT_EQ(m.uv_count, 4u);
    EXPECT_EQ(m.uvs[2][0], 1.0f);
    EXPECT_EQ(m.uvs[2][1], 1.0f);
    EXPECT_EQ(m.uv_indices[1], 1u);
    ASSERT_EQ(m.polygon_count, 1u);
    EXPECT_EQ(m.polygons[0].vertex_count, 4u);
    EXPECT_EQ(m.polygons[0].smoothing_group, 1);
    EXPECT_EQ(m.ao, nullptr);
    EXPECT_EQ(m.ao_count, 0u);
    EXPECT_EQ(m.ao_indices, nullptr);
    // Exporting with the Y-up flag gives back the file's own placement; without, the load turn stays.
    expect_quat(m.transform.rotation, 0, 0, 0, 1);
    textured.to_exchange_mesh(m, false);
    expect_quat(m.transform.rotation, 0.7071068f, 0, 0, 0.7071068f);

    // Without texture coordinates or normals the record has none, whatever the GPU copy carries.
    const scene_part& bare = ls.part("bare");
    m = stale_record();
    bare.to_exchange_mesh(m, true);
    EXPECT_EQ(m.uvs, nullptr);
    EXPECT_EQ(m.uv_count, 0u);
    EXPECT_EQ(m.uv_indices, nullptr);
    EXPECT_EQ(m.normals, nullptr);
    EXPECT_EQ(m.normal_count, 0u);
    EXPECT_EQ(m.normal_indices, nullptr);
    EXPECT_EQ(m.polygons[0].smoothing_group, 0);
}

// The record the writers get carries the normals the build computed for an object that has none
// of its own, one per corner; an object with normals keeps the file's.
TEST_F(gl_test, export_record_adds_the_build_normals_to_objects_without_their_own)
{
    loaded_scene ls(two_objects);
    export_normals storage;
    exchange_mesh m{};
    export_record(ls.part("bare"), m, true, storage);
    ASSERT_EQ(m.corner_count, 3u);
    ASSERT_NE(m.normals, nullptr);
    ASSERT_NE(m.normal_indices, nullptr);
    const float s = std::sqrt(0.5f);
    for (std::uint32_t k = 0; k < 3; ++k) {
        ASSERT_LT(m.normal_indices[k], m.normal_count);
        const vmath::t_vec3& n = m.normals[m.normal_indices[k]];
        EXPECT_NEAR(n.x, 0, 1e-6);
        EXPECT_NEAR(n.y, -s, 1e-6);
        EXPECT_NEAR(n.z, s, 1e-6);
    }

    const scene_part& textured = ls.part("textured");
    export_record(textured, m, true, storage);
    EXPECT_EQ(m.normals, textured.geometry->normals.data());
    EXPECT_EQ(m.normal_count, 1u);
    EXPECT_EQ(m.normal_indices, textured.geometry->normal_indices.data());
}

// With a bake result on the GPU the record names what the caller has to add, and only that.
TEST_F(gl_test, export_record_hooks_up_per_vertex_ao)
{
    loaded_scene ls(two_objects);
    scene_part& textured = ls.part("textured");
    scene_part& bare = ls.part("bare");
    gl::glGenTextures(1, &bare.vertex_ao_texture.name);
    gl::glGenTextures(1, &textured.ao_texture.name);

    exchange_mesh m = stale_record();
    bare.to_exchange_mesh(m, true);
    EXPECT_EQ(m.ao, nullptr) << "the caller sets the values";
    EXPECT_EQ(m.ao_count, bare.vertex_count);
    EXPECT_EQ(m.ao_indices, bare.geometry->corner_vertices.data());
    EXPECT_STREQ(m.texture, "");

    m = stale_record();
    textured.to_exchange_mesh(m, true);
    EXPECT_STREQ(m.texture, "") << "the caller names the texture file";
    EXPECT_EQ(m.ao, nullptr);
    EXPECT_EQ(m.ao_count, 0u);
    EXPECT_EQ(m.ao_indices, nullptr);
}

namespace {

// Three objects without texture coordinates: a cube of six quads, a pentagon and a triangle.
const char* three_objects =
    "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
    "v 3 0 0\nv 4 0 0\nv 4.5 1 0\nv 3.5 2 0\nv 2.5 1 0\n"
    "v 0 3 0\nv 1 3 0\nv 0 4 0\n"
    "g cube\nf 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n"
    "g pentagon\nf 9 10 11 12 13\n"
    "g triangle\nf 14 15 16\n";

bool names_a_buffer_set(const scene& s, unsigned array)
{
    for (const scene_file& f : s.files)
        if (f.vertex_array.name == array)
            return true;
    return false;
}

// Every object names a buffer set of the scene and every buffer set is named by some object.
void expect_buffer_sets_match(const scene& s)
{
    for (const scene_object& o : s.objects)
        EXPECT_TRUE(names_a_buffer_set(s, o.first)) << o.second.name;
    for (const scene_file& f : s.files) {
        bool used = false;
        for (const scene_object& o : s.objects)
            used = used || o.first == f.vertex_array.name;
        EXPECT_TRUE(used) << "buffer set " << f.vertex_array.name << " is left over";
    }
}

void expect_unwrapped(const scene_part& part)
{
    EXPECT_TRUE(part.has_uvs);
    EXPECT_TRUE(part.needs_bake);
    EXPECT_EQ(part.base_vertex, 0u);
    EXPECT_EQ(part.index_offset, 0u);
    const part_geometry& g = *part.geometry;
    ASSERT_FALSE(g.uvs.empty());
    ASSERT_EQ(g.uv_indices.size(), g.position_indices.size());
    for (std::uint32_t t : g.uv_indices)
        ASSERT_LT(t, g.uvs.size());
    for (const uv_pair& uv : g.uvs) {
        EXPECT_GE(uv[0], 0.0f);
        EXPECT_LE(uv[0], 1.0f);
        EXPECT_GE(uv[1], 0.0f);
        EXPECT_LE(uv[1], 1.0f);
    }
}

} // namespace

TEST_F(gl_test, unwrapping_the_only_object_moves_it_to_its_own_buffer_set)
{
    loaded_scene ls(three_objects);
    scene& s = ls.s;
    // Keep only the cube so that it is the model's only object.
    s.objects.erase(s.objects.begin() + 1, s.objects.end());
    ASSERT_EQ(s.files.size(), 1u);
    const unsigned old_array = s.objects[0].first;

    scene_part& cube = s.objects[0].second;
    EXPECT_FALSE(cube.has_uvs);
    cube.settings.q = 40;
    cube.needs_bake = false;
    // A per-vertex result of the old vertices.
    gl::glGenTextures(1, &cube.vertex_ao_texture.name);
    const auto corners = cube.geometry->position_indices.size();

    s.unwrap_uvs(0);

    ASSERT_EQ(s.files.size(), 1u);
    EXPECT_NE(s.objects[0].first, old_array);
    expect_buffer_sets_match(s);
    const scene_part& part = s.objects[0].second;
    expect_unwrapped(part);
    EXPECT_EQ(part.geometry->position_indices.size(), corners);
    EXPECT_EQ(part.settings.mode, bake_mode::vertex) << "the user's settings stay";
    EXPECT_EQ(part.settings.q, 40);
    // The old per-vertex AO does not describe the new vertices, so it is not offered for export.
    EXPECT_EQ(part.vertex_ao_texture.name, 0u);
    exchange_mesh m = stale_record();
    part.to_exchange_mesh(m, false);
    EXPECT_EQ(m.ao_count, 0u);
    EXPECT_EQ(m.ao_indices, nullptr);
    EXPECT_EQ(m.uv_count, part.geometry->uvs.size());
}

TEST_F(gl_test, unwrapping_objects_one_by_one_keeps_one_buffer_set_per_user)
{
    loaded_scene ls(three_objects);
    scene& s = ls.s;
    ASSERT_EQ(s.objects.size(), 3u);
    ASSERT_EQ(s.files.size(), 1u);
    const unsigned model_array = s.objects[0].first;

    s.unwrap_uvs(1);
    EXPECT_EQ(s.files.size(), 2u) << "two objects still use the model's buffers";
    EXPECT_EQ(s.objects[0].first, model_array);
    EXPECT_EQ(s.objects[2].first, model_array);
    expect_unwrapped(s.objects[1].second);
    expect_buffer_sets_match(s);

    s.unwrap_uvs(1);
    EXPECT_EQ(s.files.size(), 2u) << "the second unwrap drops the first one's buffers";
    expect_buffer_sets_match(s);

    s.unwrap_uvs(0);
    s.unwrap_uvs(2);
    EXPECT_EQ(s.files.size(), 3u) << "the model's buffers go with their last user";
    EXPECT_FALSE(names_a_buffer_set(s, model_array));
    expect_buffer_sets_match(s);
    for (const scene_object& o : s.objects)
        expect_unwrapped(o.second);

    s.unwrap_uvs(7); // no such object
    EXPECT_EQ(s.files.size(), 3u);
}

namespace {

GLenum APIENTRY out_of_memory() { return GL_OUT_OF_MEMORY; }

// Makes every glGetError report GL_OUT_OF_MEMORY while it lives.
struct gl_out_of_memory {
    gl_out_of_memory() : saved(gl::glGetError) { gl::glGetError = out_of_memory; }
    ~gl_out_of_memory() { gl::glGetError = saved; }
    PFNGLGETERRORPROC saved;
};

} // namespace

// When the new buffers cannot be made, the error goes to the caller and the object is the one it
// was: its geometry, its draw range and the buffer set it names.
TEST_F(gl_test, unwrap_whose_buffers_fail_leaves_the_object_whole)
{
    loaded_scene ls(three_objects);
    scene& s = ls.s;
    const unsigned model_array = s.objects[2].first;
    const scene_part& part = s.objects[2].second;
    const part_geometry* geometry = part.geometry.get();
    const std::uint32_t base_vertex = part.base_vertex, index_offset = part.index_offset;
    ASSERT_NE(base_vertex, 0u);

    {
        gl_out_of_memory failing;
        EXPECT_THROW(s.unwrap_uvs(2), std::runtime_error);
    }

    EXPECT_EQ(s.files.size(), 1u);
    EXPECT_EQ(s.objects[2].first, model_array);
    const scene_part& after = s.objects[2].second;
    EXPECT_EQ(after.geometry.get(), geometry);
    EXPECT_TRUE(after.geometry->uvs.empty());
    EXPECT_FALSE(after.has_uvs);
    EXPECT_EQ(after.base_vertex, base_vertex);
    EXPECT_EQ(after.index_offset, index_offset);
    expect_buffer_sets_match(s);

    // It can still be unwrapped afterwards.
    s.unwrap_uvs(2);
    expect_unwrapped(s.objects[2].second);
    EXPECT_EQ(s.files.size(), 2u);
}

// An object the unwrap cannot handle (a position that is not a number; loading leaves such
// objects out, so it is put into the source geometry afterwards) stays as it was.
TEST_F(gl_test, failed_unwrap_changes_nothing)
{
    loaded_scene ls("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\ng broken\nf 1 2 3 4\n");
    scene& s = ls.s;
    ASSERT_EQ(s.objects.size(), 1u);
    const unsigned old_array = s.objects[0].first;
    scene_part& part = s.objects[0].second;
    part.geometry->positions[2].x = std::numeric_limits<float>::quiet_NaN();
    part.needs_bake = false;
    gl::glGenTextures(1, &part.vertex_ao_texture.name);
    const unsigned ao_name = part.vertex_ao_texture.name;
    const part_geometry* geometry = part.geometry.get();
    const std::vector<std::uint32_t> corner_vertices = geometry->corner_vertices;

    s.unwrap_uvs(0);

    ASSERT_EQ(s.files.size(), 1u);
    EXPECT_EQ(s.files[0].vertex_array.name, old_array);
    EXPECT_EQ(s.objects[0].first, old_array);
    const scene_part& after = s.objects[0].second;
    EXPECT_EQ(after.geometry.get(), geometry);
    EXPECT_TRUE(after.geometry->uvs.empty());
    EXPECT_TRUE(after.geometry->uv_indices.empty());
    EXPECT_EQ(after.geometry->corner_vertices, corner_vertices);
    EXPECT_FALSE(after.has_uvs);
    EXPECT_FALSE(after.needs_bake);
    EXPECT_EQ(after.vertex_ao_texture.name, ao_name);
}

// Saving a Y-up OBJ scene and loading the saved file the same way puts every object where it was.
TEST_F(gl_test, exported_objects_load_back_in_place)
{
    for (bool y_up : {true, false}) {
        SCOPED_TRACE(y_up);
        loaded_scene ls(three_objects, y_up);
        ls.s.unwrap_uvs(0);
        const std::string path = ls.dir.file("saved.obj");
        obj_writer_open(path.c_str(), vertex_color);
        for (const scene_object& o : ls.s.objects) {
            exchange_mesh m{};
            o.second.to_exchange_mesh(m, y_up);
            obj_writer_write(&m);
        }
        ASSERT_TRUE(obj_writer_close());

        scene again((ls.dir.path() + "/").c_str());
        again.load_file(path, y_up);
        ASSERT_EQ(again.objects.size(), ls.s.objects.size());
        for (const scene_object& o : ls.s.objects) {
            SCOPED_TRACE(o.second.name);
            const scene_part* match = nullptr;
            for (const scene_object& a : again.objects)
                if (a.second.name == o.second.name)
                    match = &a.second;
            ASSERT_NE(match, nullptr);
            for (int k = 0; k < 6; ++k)
                EXPECT_NEAR(match->bounds[k], o.second.bounds[k], 1e-5) << k;
            if (o.second.has_uvs) {
                EXPECT_TRUE(match->has_uvs);
            }
            EXPECT_EQ(match->index_count, o.second.index_count);
        }
    }
}
