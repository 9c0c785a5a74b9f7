// kelvor's frames on the headless context, in their order: the 3D view, the GUI pass with the
// progress dials, the bake step. Whatever the views and the bake's passes leave behind, the dials
// of every frame look as a clean draw of them.

#include "gl/gl_api.hpp"
#include "kelvor3/app/scene_views.hpp"
#include "kelvor3/bake/bake_state.hpp"
#include "kelvor3/gui/gui_draw.hpp"
#include "kelvor3/scene/scene.hpp"
#include "shader/program_cache.hpp"
#include "support/gl_fixture.hpp"
#include "support/ray_caster.hpp"
#include "support/temp_dir.hpp"
#include "support/view_target.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr unsigned width = 400, height = 300;
constexpr int dial_x = int(width / 2), dial_y = 40;  // where kelvor puts the dials: bottom centre
constexpr std::array<float, 4> ground{0.3f, 0.3f, 0.35f, 1.0f};

class gui_frame : public gl_test {
protected:
    void SetUp() override
    {
        gl_test::SetUp();
        {
            shader::program_cache cache(dir.file(shader::cache_file_name));
            gui = std::make_unique<gui::resources>(cache);
        }
        gui->program.scale[0] = 2.0f / float(width);
        gui->program.scale[1] = 2.0f / float(height);
    }

    void TearDown() override
    {
        gui.reset();
        gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    // The dials at the bottom centre as the GUI pass draws them: the offset set while the GUI
    // program is in use, then the dial draw.
    void draw_dials(float current, float overall)
    {
        gl::glUseProgram(gui->program.name.get());
        gui->program.set_offset(dial_x, dial_y);
        gui::draw_progress_dials(*gui, current, overall);
    }

    // The RGBA bytes of the 70 x 70 square around the dials.
    std::vector<std::uint8_t> dial_region(const test_support::view_target& target) const
    {
        std::vector<std::uint8_t> out(70 * 70 * 4);
        gl::glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer.name);
        gl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
        gl::glReadPixels(dial_x - 35, dial_y - 35, 70, 70, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    }

    test_support::temp_dir dir;
    std::unique_ptr<gui::resources> gui;
};

void set(kelvor3::scene_part& part, std::int32_t mode, std::int32_t aa)
{
    part.settings.mode = mode;
    part.settings.w = part.settings.h = 2;  // 128 x 128
    part.settings.aa = aa;
    part.settings.q = 3;  // 42 directions
    part.settings.hemi = 2;
    part.needs_bake = true;
}

TEST_F(gui_frame, dials_drawn_between_the_views_and_the_bake_steps_look_as_a_clean_draw)
{
    kelvor3::scene scene((dir.path() + "/").c_str());
    test_support::add_objects(scene, {test_support::make_plane("floor", 4, 4, 0, 2), test_support::make_box("box", 1, 1, 1, 0.02f)});
    test_support::finish_selection(scene);
    set(scene.objects[0].second, kelvor3::bake_mode::vertex, 2);
    set(scene.objects[1].second, kelvor3::bake_mode::texture, 3);  // 2 samples: the multisample passes too

    // The scene seen from above in the upper part of the window, clear of the dials.
    kelvor3::view_pass_input view;
    view.width = width;
    view.height = height;
    view.projection[0] = view.projection[1] = 1.0f;
    view.projection[2] = view.projection[3] = 0.0f;
    view.view = {{0, 0, 0, 1}, {0, 1.5f, -5}};

    test_support::view_target target(width, height);
    target.begin(ground);
    draw_dials(0.7f, 0.3f);
    const std::vector<std::uint8_t> clean = dial_region(target);
    int dial_pixels = 0;
    for (std::size_t i = 0; i < clean.size(); i += 4)
        dial_pixels += clean[i + 1] > clean[i] + 60;
    ASSERT_GT(dial_pixels, 1000) << "the clean draw shows no dials";

    kelvor3::bake_machine machine;
    machine.restart();
    const auto& shaders = test_support::bake_shaders();
    int frames = 0, wrong_frames = 0, views_seen = 0;
    for (bool more = true; more && frames < 2000; ++frames) {
        target.begin(ground);
        kelvor3::draw_3d_view(test_support::view_programs(), scene, view);
        gl::glBindVertexArray(0);
        views_seen += target.pixel(width / 2, 200) != target.pixel(5, height - 5);
        draw_dials(0.7f, 0.3f);
        if (dial_region(target) != clean)
            ++wrong_frames;
        // What the GUI pass puts back for the views, then the bake's step as the frame ends.
        gl::glDisable(GL_BLEND);
        gl::glEnable(GL_DEPTH_TEST);
        gl::glEnable(GL_CULL_FACE);
        more = kelvor3::bake_step(machine, scene, shaders, int(width), int(height));
    }
    EXPECT_EQ(machine.state, kelvor3::bake_state::idle);
    EXPECT_GT(frames, 4);
    EXPECT_EQ(views_seen, frames) << "the view does not show the scene";
    EXPECT_EQ(wrong_frames, 0) << "of " << frames << " frames";
    EXPECT_NE(scene.objects[1].second.ao_texture.get(), 0u);
    EXPECT_EQ(gl::glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
