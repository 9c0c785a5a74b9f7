// LightWave and Assimp-read models through the scene: which files take the Y-up turn, and an
// object exported through the Assimp writer loads back where it was.

#include "support/gl_fixture.hpp"
#include "support/lwo_builder.hpp"
#include "support/temp_dir.hpp"

#include <array>
#include <string>

#include "kelvor3/formats/exchange_mesh.hpp"
#include "kelvor3/formats/fbx_file_writer.hpp"
#include "kelvor3/scene/scene.hpp"

namespace {

struct model_formats_scene : gl_test
{
    test_support::temp_dir dir;
};

void expect_bounds(const kelvor3::scene_part& part, std::array<float, 6> want)
{
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(part.bounds[i], want[i], 1e-5f) << "bound " << i;
}

} // namespace

TEST_F(model_formats_scene, lwo_files_take_the_y_up_turn)
{
    using namespace lwo_builder;
    // Points at file y = 1; the reader negates z, the turn takes +Y to +Z.
    std::string path = dir.file("up.lwo");
    write_file(path, form("LWO2", {pnts({{0, 1, 0}, {1, 1, 0}, {0, 1, 1}}), pols({{0, 1, 2}})}));
    for (bool y_up : {false, true}) {
        kelvor3::scene s((dir.path() + "/").c_str());
        s.load_file(path, y_up);
        ASSERT_EQ(s.objects.size(), 1u);
        const kelvor3::scene_part& part = s.objects[0].second;
        EXPECT_EQ(part.name, "Unnamed");
        EXPECT_EQ(part.index_count, 3u);
        if (y_up)
            expect_bounds(part, {0, 0, 1, 1, 1, 1});
        else
            expect_bounds(part, {0, 1, -1, 1, 1, 0});
    }
}

// An object written as FBX and read back through the Assimp bridge is not turned by the scene,
// whatever y_up says: the bridge hands out Z-up metres itself.
TEST_F(model_formats_scene, bridge_models_keep_their_place)
{
    const std::string obj_path = dir.file("tri.obj");
    ASSERT_TRUE(test_support::write_file(obj_path, "v 0 0 0\nv 2 0 0\nv 0 0 3\nvt 0 0\nvt 1 0\nvt 0 1\nf 1/1 2/2 3/3\n"));
    kelvor3::scene source((dir.path() + "/").c_str());
    source.load_file(obj_path, false);
    ASSERT_EQ(source.objects.size(), 1u);
    const kelvor3::scene_part& original = source.objects[0].second;

    const std::string fbx_path = dir.file("tri.fbx");
    kelvor3::exchange_mesh record{};
    original.to_exchange_mesh(record, false);
    kelvor3::fbx_file_writer_open(fbx_path.c_str(), kelvor3::vertex_color);
    kelvor3::fbx_file_writer_write(&record);
    kelvor3::fbx_file_writer_close();

    for (bool y_up : {false, true}) {
        kelvor3::scene s((dir.path() + "/").c_str());
        s.load_file(fbx_path, y_up);
        ASSERT_EQ(s.objects.size(), 1u);
        const kelvor3::scene_part& part = s.objects[0].second;
        EXPECT_TRUE(part.has_uvs);
        EXPECT_EQ(part.index_count, 3u);
        expect_bounds(part, {original.bounds[0], original.bounds[1], original.bounds[2], original.bounds[3],
                             original.bounds[4], original.bounds[5]});
    }
}
