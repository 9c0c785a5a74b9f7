// The bake state machine on the headless context: its phases frame by frame, the failure rule,
// and whole bakes that equal kelvorbatch's texture and per-vertex results.

#include "kelvor3/bake/bake_state.hpp"
#include "kelvor3/ostrel/shader_set.hpp"
#include "kelvor3/scene/ao_image.hpp"
#include "kelvor3/scene/ao_readback.hpp"
#include "kelvor3/scene/scene.hpp"
#include "support/bake_runs.hpp"
#include "support/gl_fixture.hpp"
#include "support/kept_pictures.hpp"
#include "support/log_capture.hpp"
#include "support/process.hpp"
#include "support/ray_caster.hpp"
#include "support/temp_dir.hpp"

#include <stb/stb_image.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <sys/stat.h>

namespace {

using kelvor3::bake_state;

class bake_machine_test : public gl_test {
protected:
    void SetUp() override
    {
        gl_test::SetUp();
        test_support::set_bake_gl_state();
    }

    // Steps until idle; returns the number of calls that returned true.
    int run_to_idle(kelvor3::bake_machine& m, kelvor3::scene& scene, int limit = 100000)
    {
        int frames = 0;
        // The loop checks bake_step before the limit, so one more step runs once frames reaches
        // the limit, and it is not counted. The final false return is not counted either. A
        // machine that never goes idle ends with frames equal to limit.
        while (kelvor3::bake_step(m, scene, test_support::bake_shaders(), 64, 64) && frames < limit)
            ++frames;
        return frames;
    }

    // Each test builds its scene on this directory's path plus a trailing slash.
    test_support::temp_dir dir;
};

// Settings of an object: texture (mode 3) or vertex (mode 4), size codes, anti-aliasing code, q.
void set(kelvor3::scene_part& part, std::int32_t mode, std::int32_t w, std::int32_t h, std::int32_t aa, std::int32_t q)
{
    part.settings.mode = mode;
    part.settings.w = w;
    part.settings.h = h;
    part.settings.aa = aa;
    part.settings.q = q;
    // Every object in these tests bakes with hemi 2; the helper has no parameter for it.
    part.settings.hemi = 2;
    // Marking the part is what makes the machine pick it up after the next restart.
    part.needs_bake = true;
}

TEST_F(bake_machine_test, an_empty_scene_ends_at_once_without_a_log_line)
{
    kelvor3::scene scene((dir.path() + "/").c_str());
    kelvor3::bake_machine m;
    // A machine that was never restarted is idle, so its first step reports no work.
    EXPECT_FALSE(kelvor3::bake_step(m, scene, test_support::bake_shaders(), 64, 64));
    // The capture starts after the first step, so only lines from the restarted run are checked.
    test_support::log_capture log;
    m.restart();
    EXPECT_TRUE(kelvor3::bake_step(m, scene, test_support::bake_shaders(), 64, 64));
    EXPECT_EQ(m.state, bake_state::next_object);
    EXPECT_TRUE(kelvor3::bake_step(m, scene, test_support::bake_shaders(), 64, 64));
    EXPECT_EQ(m.state, bake_state::idle);
    EXPECT_FALSE(kelvor3::bake_step(m, scene, test_support::bake_shaders(), 64, 64));
    EXPECT_EQ(log.text().find("baked in"), std::string::npos);
}

TEST_F(bake_machine_test, objects_without_work_cost_one_frame_each)
{
    kelvor3::scene scene((dir.path() + "/").c_str());
    test_support::add_objects(scene, {test_support::make_plane("a", 2, 2, 0, 1), test_support::make_plane("b", 2, 2, 1, 1),
                                      test_support::make_plane("c", 2, 2, 2, 1)});
    // Objects a and c are not marked, and b is marked but set to skip, so none of them bakes
    // anything, yet each still takes a step.
    scene.objects[0].second.needs_bake = false;
    set(scene.objects[1].second, kelvor3::bake_mode::skip, 2, 2, 2, 2);
    scene.objects[2].second.needs_bake = false;
    test_support::log_capture log;
    kelvor3::bake_machine m;
    m.restart();
    EXPECT_EQ(run_to_idle(m, scene), 1 + 3 + 1);  // start, one per object, the end
    // Even when no object was baked, a scene with objects ends with the timing line, unlike the
    // empty scene above.
    EXPECT_NE(log.text().find("baked in "), std::string::npos) << log.text();
    EXPECT_NE(log.text().find(" ms"), std::string::npos) << log.text();
}

TEST_F(bake_machine_test, a_failing_object_costs_one_frame_and_keeps_its_pending_bake)
{
    kelvor3::scene scene((dir.path() + "/").c_str());
    test_support::add_objects(scene, {test_support::make_plane("broken", 2, 2, 0, 1), test_support::make_plane("fine", 2, 2, 1, 1)});
    set(scene.objects[0].second, kelvor3::bake_mode::texture, 2, 2, 2, 1);  // level 0: no generator
    set(scene.objects[1].second, kelvor3::bake_mode::texture, 2, 2, 2, 2);
    test_support::log_capture log;
    kelvor3::bake_machine m;
    m.restart();
    const auto& shaders = test_support::bake_shaders();
    ASSERT_TRUE(kelvor3::bake_step(m, scene, shaders, 64, 64));  // start
    ASSERT_TRUE(kelvor3::bake_step(m, scene, shaders, 64, 64));  // the broken object
    EXPECT_EQ(m.state, bake_state::next_object);
    // bake_index 1 shows the machine moved past the broken object in that same step rather than
    // staying on it.
    EXPECT_EQ(m.bake_index, 1u);
    EXPECT_FALSE(m.tex_generator.has_value());
    EXPECT_NE(log.text().find("Failed to create ostrel:\n"), std::string::npos) << log.text();
    ASSERT_TRUE(kelvor3::bake_step(m, scene, shaders, 64, 64));  // the next one starts
    EXPECT_EQ(m.state, bake_state::texture_directions);
    EXPECT_EQ(m.steps_per_frame, 1u) << "a phase starts with one direction";
    run_to_idle(m, scene);
    // The failure leaves the broken object marked, while the object that baked is cleared and
    // holds a texture.
    EXPECT_TRUE(scene.objects[0].second.needs_bake);
    EXPECT_FALSE(scene.objects[1].second.needs_bake);
    EXPECT_NE(scene.objects[1].second.ao_texture.get(), 0u);
    EXPECT_NE(log.text().find("baked in "), std::string::npos);
}

TEST_F(bake_machine_test, phases_advance_progress_and_keep_the_old_result_until_the_new_one)
{
    kelvor3::scene scene((dir.path() + "/").c_str());
    test_support::add_objects(scene, {test_support::make_plane("floor", 4, 4, 0, 2), test_support::make_box("box", 1, 1, 1, 0.02f)});
    set(scene.objects[1].second, kelvor3::bake_mode::texture, 2, 2, 2, 4);
    scene.objects[0].second.needs_bake = false;
    // A clock that moves 10 ms a reading: directions look cheap, so the budget grows.
    std::uint64_t ticks = 0;
    kelvor3::bake_machine m([&ticks] { return ticks += 10000000; }, 1e-9f);
    m.restart();
    const auto& shaders = test_support::bake_shaders();
    std::vector<bake_state> seen;
    float last_progress = 0;
    int frames = 0;
    while (kelvor3::bake_step(m, scene, shaders, 64, 64)) {
        // A state is recorded only when it differs from the last one recorded, so seen lists the
        // phases in order without repeats.
        if (seen.empty() || seen.back() != m.state)
            seen.push_back(m.state);
        // Progress is checked only in the two texture phases, and it must never fall between
        // frames.
        if (m.state == bake_state::texture_directions || m.state == bake_state::texture_flood) {
            EXPECT_GE(m.progress, last_progress);
            last_progress = m.progress;
        }
        ++frames;
    }
    EXPECT_EQ(seen, (std::vector<bake_state>{bake_state::next_object, bake_state::texture_directions,
                                             bake_state::texture_flood, bake_state::next_object, bake_state::idle}));
    // The directions carry the bar through their share of the steps (about half here); the flood's
    // passes would carry it further, but the flood ends once a pass fills nothing, here within the
    // frame it starts in.
    EXPECT_GT(last_progress, 0.4f);
    EXPECT_LE(last_progress, 1.0f);
    EXPECT_LT(frames, 40) << "the budget grew past one direction a frame";
    const unsigned first_texture = scene.objects[1].second.ao_texture.get();
    EXPECT_NE(first_texture, 0u);
    // This follows the same formula as the per-vertex check at the end of the file. With q = 4, 10
    // × 3² + 2 = 92, so the scale is 4 / 92 × 0.01.
    EXPECT_FLOAT_EQ(scene.objects[1].second.settings.scale, 4.0f / 92.0f * 0.01f);

    // A restart during the next bake's flood: the finished texture stays until the new one is done.
    scene.objects[1].second.needs_bake = true;
    m.restart();
    // Each step up to the flood must report work; a false return here would mean the bake ended
    // without reaching it.
    while (m.state != bake_state::texture_flood)
        ASSERT_TRUE(kelvor3::bake_step(m, scene, shaders, 64, 64));
    EXPECT_EQ(scene.objects[1].second.ao_texture.get(), first_texture);
    // A second restart in the middle of the flood still leaves the earlier texture in place after
    // the next step.
    m.restart();
    kelvor3::bake_step(m, scene, shaders, 64, 64);
    EXPECT_EQ(scene.objects[1].second.ao_texture.get(), first_texture);
    run_to_idle(m, scene);
    // Only a non-zero texture is required here, not one different from first_texture.
    EXPECT_NE(scene.objects[1].second.ao_texture.get(), 0u);
    EXPECT_FALSE(scene.objects[1].second.needs_bake);
}

// ---- The same results as kelvorbatch ----

std::string square_obj(const std::string& name, float half)
{
    std::ostringstream s;
    s << "g " << name << "\n";
    s << "v " << -half << " 0 " << half << "\nv " << half << " 0 " << half << "\n";
    s << "v " << half << " 0 " << -half << "\nv " << -half << " 0 " << -half << "\n";
    // The relative indices -4 to -1 name the four vertices just written, so the face stays right
    // wherever the square lands in the file. No vt lines are written, so the square has no texture
    // coordinates.
    s << "f -4 -3 -2 -1\n";
    return s.str();
}

std::string box_obj(const std::string& name, float size)
{
    // The box stands on y = 0 and reaches up to y = size, with h the half-width on x and z.
    const float h = size / 2;
    // The faces are listed as +z, -z, +x, -x, top and bottom, each with four corners.
    const float faces[6][4][3] = {
        {{-h, 0, h}, {h, 0, h}, {h, size, h}, {-h, size, h}},     {{h, 0, -h}, {-h, 0, -h}, {-h, size, -h}, {h, size, -h}},
        {{h, 0, h}, {h, 0, -h}, {h, size, -h}, {h, size, h}},     {{-h, 0, -h}, {-h, 0, h}, {-h, size, h}, {-h, size, -h}},
        {{-h, size, h}, {h, size, h}, {h, size, -h}, {-h, size, -h}}, {{-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}},
    };
    std::ostringstream s;
    s << "g " << name << "\n";
    for (int f = 0; f < 6; ++f) {
        // Each face gets its own cell of a 3 × 2 grid of UV cells, inset by 0.02. For f = 4 that
        // is column 1 and row 1, so u0 = 1/3 + 0.02 ≈ 0.353, v0 = 0.52, and the island spans about
        // 0.293 by 0.46, leaving a 0.04 gap between islands.
        const float u0 = float(f % 3) / 3.0f + 0.02f, v0 = float(f / 3) / 2.0f + 0.02f, w = 1 / 3.0f - 0.04f, hh = 0.46f;
        const float uv[4][2] = {{u0, v0}, {u0 + w, v0}, {u0 + w, v0 + hh}, {u0, v0 + hh}};
        for (int k = 0; k < 4; ++k)
            s << "v " << faces[f][k][0] << " " << faces[f][k][1] << " " << faces[f][k][2] << "\n";
        for (int k = 0; k < 4; ++k)
            s << "vt " << uv[k][0] << " " << uv[k][1] << "\n";
        // The face uses the four vertices and four UVs just written, through relative indices.
        s << "f -4/-4 -3/-3 -2/-2 -1/-1\n";
    }
    return s.str();
}

std::vector<unsigned char> grey_png(const std::string& path, int& w, int& h)
{
    int channels = 0;
    // Asking for one channel makes stb convert the image to grey, so the buffer holds w × h bytes
    // whatever the file's own channel count.
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &channels, 1);
    std::vector<unsigned char> out;
    // When the load fails the result stays empty, and the caller checks for that.
    if (data)
        out.assign(data, data + w * h);
    stbi_image_free(data);
    return out;
}

// Two quads in one object, one above the floor and one standing on its edge, whose UV islands
// lie over each other shifted by 0.03: the islands' borders are covered once in some samples of
// a texel and twice in others.
std::string overlapping_pair_obj(const std::string& name)
{
    std::ostringstream s;
    s << "g " << name << "\n";
    s << "v -0.5 0.4 0.5\nv 0.5 0.4 0.5\nv 0.5 0.4 -0.5\nv -0.5 0.4 -0.5\n";
    s << "v -0.5 0 -0.6\nv 0.5 0 -0.6\nv 0.5 1 -0.6\nv -0.5 1 -0.6\n";
    s << "vt 0.2 0.2\nvt 0.7 0.2\nvt 0.7 0.7\nvt 0.2 0.7\n";
    s << "vt 0.23 0.23\nvt 0.73 0.23\nvt 0.73 0.73\nvt 0.23 0.73\n";
    s << "f 1/1 2/2 3/3 4/4\nf 5/5 6/6 7/7 8/8\n";
    return s.str();
}

TEST_F(bake_machine_test, whole_bakes_equal_kelvorbatch)
{
    // A floor without UVs (per vertex) and a textured object: a box of separate islands, or a
    // pair of overlapping islands, whose multisampled borders both programs must divide alike.
    struct run_case {
        std::string label;
        std::string textured, textured_obj;
        std::vector<std::string> options;
        std::int32_t w, h, aa, q;
    };
    // The codes match the options as the checks below bear out. A size code c gives 1 << (c + 5)
    // texels, so 2 gives 128 and 3 gives 256. The batch's -q is q - 1, the same q - 1 passed to
    // the vertex reference.
    const run_case cases[] = {
        {"box", "Box", box_obj("Box", 1), {"-q", "2", "-width", "128", "-height", "128"}, 2, 2, 2, 3},
        {"box_msaa4", "Box", box_obj("Box", 1), {"-q", "3", "-width", "256", "-height", "128", "-msaa", "4"}, 3, 2, 4, 4},
        {"overlap_msaa4", "Pair", overlapping_pair_obj("Pair"), {"-q", "3", "-width", "128", "-height", "128", "-msaa", "4"}, 2, 2, 4, 4},
        {"overlap_msaa8", "Pair", overlapping_pair_obj("Pair"), {"-q", "3", "-width", "128", "-height", "128", "-msaa", "8"}, 2, 2, 5, 4},
    };
    for (const run_case& c : cases) {
        SCOPED_TRACE(c.label);
        // Fresh directories for each case keep one case's output from being read by the next.
        test_support::temp_dir home, work;
        ::mkdir(home.file("kelvor3").c_str(), 0755);
        const std::string model = work.file("scene.obj");
        ASSERT_TRUE(test_support::write_file(model, square_obj("Floor", 2) + c.textured_obj));
        // The paths are relative to the work directory the process runs in. The batch writes its
        // texture next to out/model.obj, and the texture is read back from there below.
        std::vector<std::string> args = {KELVORBATCH_PATH, "-i", "scene.obj", "-o", "out/model.obj"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto r = test_support::run_process(args, {{"XDG_CONFIG_HOME", home.path()}, {"HOME", home.path()}},
                                                 "/dev/null", 300, work.path());
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

        // The same model and settings through the state machine.
        kelvor3::scene scene((dir.path() + "/").c_str());
        scene.load_file(model, true);
        // The floor group comes first in the file, so it is object 0 and the textured object is
        // object 1.
        ASSERT_EQ(scene.objects.size(), 2u);
        kelvor3::scene_part& floor = scene.objects[0].second;
        kelvor3::scene_part& box = scene.objects[1].second;
        ASSERT_EQ(box.name, c.textured);
        set(floor, kelvor3::bake_mode::vertex, 4, 4, 2, c.q);
        set(box, kelvor3::bake_mode::texture, c.w, c.h, c.aa, c.q);
        kelvor3::bake_machine m;
        m.restart();
        EXPECT_GT(run_to_idle(m, scene), 5);

        // Texture: the PNG both write is the same, texel for texel.
        const std::string png_name = c.textured + ".png";
        // The machine's texture is saved under the batch's file name so the kept pictures can be
        // matched up.
        ASSERT_TRUE(kelvor3::save_ao_texture(box, dir.file(png_name)));
        test_support::keep_picture_file(dir.file(png_name), "bake_" + c.label + "_kelvor.png");
        test_support::keep_picture_file(work.file("out/" + png_name), "bake_" + c.label + "_batch.png");
        int bw = 0, bh = 0, sw = 0, sh = 0;
        const auto batch_png = grey_png(work.file("out/" + png_name), bw, bh);
        const auto state_png = grey_png(dir.file(png_name), sw, sh);
        ASSERT_FALSE(batch_png.empty());
        EXPECT_EQ(bw, 1 << (c.w + 5));
        EXPECT_EQ(bh, 1 << (c.h + 5));
        EXPECT_EQ(sw, bw);
        EXPECT_EQ(sh, bh);
        // The count and the largest difference serve only the failure message. The loop stops at
        // the shorter of the two buffers.
        std::size_t differing = 0;
        int largest = 0;
        for (std::size_t i = 0; i < batch_png.size() && i < state_png.size(); ++i) {
            const int d = std::abs(int(batch_png[i]) - int(state_png[i]));
            differing += d != 0;
            largest = std::max(largest, d);
        }
        EXPECT_TRUE(batch_png == state_png) << "the textures differ in " << differing << " texels, by up to " << largest;
        std::size_t lit = 0;
        for (unsigned char v : state_png)
            lit += v > 0;
        // Requiring more than half the texels to be lit keeps two equally blank textures from
        // passing.
        EXPECT_GT(lit, state_png.size() / 2);

        // Per vertex: the batch's bake of an object without UVs, the same generator run to its end.
        const std::unique_ptr<float[]> baked = kelvor3::read_vertex_ao(floor);
        const std::vector<float> reference = test_support::bake_vertex_values(scene, 0, unsigned(c.q - 1), false);
        ASSERT_EQ(reference.size(), floor.vertex_count);
        // The reference goes through the floor's own transfer (o, scale, gamma) before it is
        // compared.
        const kelvor3::ao_transfer transfer =
            kelvor3::make_ao_transfer(floor.settings.o, floor.settings.scale, floor.settings.gamma);
        for (std::uint32_t i = 0; i < floor.vertex_count; ++i) {
            // The values must be exactly equal, not just close.
            EXPECT_EQ(baked[i], kelvor3::ao_to_float(reference[i], transfer)) << "vertex " << i;
            EXPECT_GT(baked[i], 0.0f) << "vertex " << i;
        }
        // With q = 3 this gives 10 × 2² + 2 = 42, a scale of 4 / 42 × 0.01; with q = 4 it gives
        // 92.
        EXPECT_FLOAT_EQ(floor.settings.scale, 4.0f / float(10 * (c.q - 1) * (c.q - 1) + 2) * 0.01f);
    }
}

} // namespace
