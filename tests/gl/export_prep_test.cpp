// Describing loaded objects to the model writers, and giving objects new texture coordinates.

#include "support/gl_fixture.hpp"
#include "support/temp_dir.hpp"

#include <cmath>
#include <string>
#include <vector>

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
