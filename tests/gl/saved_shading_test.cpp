// A saved model keeps its shading: objects whose file gives no normals (their hard and smooth
// edges come from smoothing groups) are saved with the normals their build computed, so that the
// saved file, opened again, has the same normal at every corner and bakes the same AO.

#include "support/bake_runs.hpp"
#include "support/gl_fixture.hpp"
#include "support/ray_caster.hpp"
#include "support/temp_dir.hpp"

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "kelvor3/app/model_save.hpp"
#include "kelvor3/scene/scene.hpp"

using namespace kelvor3;

namespace {

// A Z-up OBJ without normals: a floor, a box whose six faces are smoothing groups of their own
// (flat), and a 16-sided cylinder whose side is one smoothing group (smooth) and whose caps are
// one each (flat), standing on the floor. Loaded without the Y-up turn, the normals of the sides
// have a z of exactly 0, whose sign (which the generator's packing keeps) no writer changes.
std::string box_and_cylinder()
{
    std::ostringstream obj;
    obj << "g floor\nv -3 -3 0\nv 3 -3 0\nv 3 3 0\nv -3 3 0\ns 1\nf 1 2 3 4\n";
    obj << "g box\n";
    for (int i = 0; i < 8; ++i)
        obj << "v " << (i & 1 ? -0.5 : -1.5) << ' ' << (i & 2 ? 0.5 : -0.5) << ' ' << (i & 4 ? 1 : 0) << '\n';
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (int f = 0; f < 6; ++f) {
        obj << "s " << f + 1 << "\nf";
        for (int k : faces[f])
            obj << ' ' << 5 + k;
        obj << '\n';
    }
    constexpr int sides = 16;
    obj << "g cylinder\n";
    for (int ring = 0; ring < 2; ++ring)
        for (int i = 0; i < sides; ++i) {
            const double a = 2 * M_PI * i / sides;
            obj << "v " << 1 + 0.5 * std::cos(a) << ' ' << 0.5 * std::sin(a) << ' ' << 1.5 * ring << '\n';
        }
    const int bottom = 13, top = 13 + sides; // the cylinder's first position of each ring
    obj << "s 1\n";
    for (int i = 0; i < sides; ++i) {
        const int j = (i + 1) % sides;
        obj << "f " << bottom + i << ' ' << bottom + j << ' ' << top + j << ' ' << top + i << '\n';
    }
    obj << "s 2\nf";
    for (int i = 0; i < sides; ++i)
        obj << ' ' << top + i;
    obj << "\ns 3\nf";
    for (int i = sides - 1; i >= 0; --i)
        obj << ' ' << bottom + i;
    obj << '\n';
    return obj.str();
}

// One corner as the bake sees it: world position, the normal the generator unpacks, raw AO.
struct corner_sample {
    vmath::t_vec3 position, normal;
    float ao;
};

// Every corner of every object of the scene, each object baked per vertex.
std::vector<corner_sample> baked_corners(const scene& s)
{
    std::vector<corner_sample> out;
    for (unsigned o = 0; o < s.objects.size(); ++o) {
        const scene_part& part = s.objects[o].second;
        const std::vector<float> ao = test_support::bake_vertex_values(s, o, 4, false);
        for (std::uint32_t v : part.geometry->corner_vertices) {
            const vmath::t_vec4& in = part.generator_input[v];
            out.push_back({{in.x, in.y, in.z}, test_support::unpack_normal(in.w), ao[v]});
        }
    }
    return out;
}

bool near(const vmath::t_vec3& a, const vmath::t_vec3& b)
{
    return std::abs(a.x - b.x) < 1e-4f && std::abs(a.y - b.y) < 1e-4f && std::abs(a.z - b.z) < 1e-4f;
}

} // namespace

TEST_F(gl_test, saved_objects_keep_their_normals_and_their_ao)
{
    test_support::set_bake_gl_state();
    test_support::temp_dir dir;
    const std::string source = dir.file("model.obj");
    ASSERT_TRUE(test_support::write_file(source, box_and_cylinder()));
    scene original((dir.path() + "/").c_str());
    original.load_file(source, false);
    ASSERT_EQ(original.objects.size(), 3u);
    const std::vector<corner_sample> want = baked_corners(original);
    float brightest = 0;
    for (const corner_sample& c : want)
        brightest = std::max(brightest, c.ao);
    ASSERT_GT(brightest, 0.0f);

    // The formats that keep normals and objects apart: the project's own writers and Assimp's FBX
    // and glTF. (Assimp's X writer turns normals over; its PLY writer merges the objects into one,
    // which bakes in a larger depth box.)
    save_options options;
    options.y_up = false;
    for (const char* extension : {".dae", ".fbx", ".obj", ".glb"}) {
        SCOPED_TRACE(extension);
        const std::string path = dir.file(std::string("saved") + extension);
        std::vector<std::string> failed;
        save_callbacks callbacks;
        callbacks.replace_existing = [](const std::string&) { return true; };
        callbacks.write_failed = [&](const std::string& p, const std::string&) { failed.push_back(p); };
        save_model_file(original, path, options, callbacks);
        ASSERT_TRUE(failed.empty());

        scene again((dir.path() + "/").c_str());
        again.load_file(path, false);
        const std::vector<corner_sample> got = baked_corners(again);
        int missing = 0, differing = 0;
        for (const corner_sample& c : want) {
            const corner_sample* match = nullptr;
            for (const corner_sample& g : got)
                if (near(g.position, c.position) && vmath::dot(g.normal, c.normal) > 0.999f)
                    match = &g;
            if (!match)
                ++missing;
            else if (std::abs(match->ao - c.ao) / brightest * 255 > 1)
                ++differing;
        }
        EXPECT_EQ(missing, 0) << "corners whose normal was lost, of " << want.size();
        EXPECT_EQ(differing, 0) << "corners whose AO differs by more than one level, of " << want.size();
    }
}
