// The settings dialog run by the application object: OK writes the configuration and applies the
// field of view (clamped), the background, the wire colour and the selection colour at once;
// Cancel changes nothing, also after colours were picked.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "gl/gl_api.hpp"
#include "kelvor3/app/app_config.hpp"
#include "kelvor3/app/logic.hpp"
#include "support/logic_host.hpp"
#include "wnd_system/settings_dialog.hpp"

namespace {

constexpr int width = 320, height = 240;

using rgb = std::array<int, 3>;

class kelvor_settings : public ::testing::Test, protected test_support::logic_host {
protected:
    void SetUp() override
    {
        config.put("saving.img_format", 0);
        config.put("view.fov", 60);
        app = start(width, height);
        ASSERT_NE(app, nullptr);
    }

    void TearDown() override
    {
        wnd_system::detail::settings_dialog_test_hook = nullptr;
        host.reset();
    }

    // Runs the application's dialog; `answer` changes the controls and picks the button.
    void run_dialog(std::function<int(wnd_system::settings_dialog_fields&)> answer)
    {
        wnd_system::detail::settings_dialog_test_hook = [&, answer](wnd_system::settings_dialog_fields& fields) {
            ++shown;
            return answer(fields);
        };
        app->settings_dialog();
        wnd_system::detail::settings_dialog_test_hook = nullptr;
    }

    // The background colour a frame of the empty scene clears to.
    rgb background()
    {
        app->update();
        gl::glFinish();
        std::array<unsigned char, 4> p{};
        gl::glReadBuffer(GL_BACK);
        gl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
        gl::glReadPixels(width - 2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        return {p[0], p[1], p[2]};
    }

    // "wire_color" of every wireframe program that was built.
    std::vector<std::array<float, 4>> wire_colors() const
    {
        std::vector<std::array<float, 4>> colors;
        for (const auto& program : app->views.wire_programs)
            if (program) {
                std::array<float, 4> c{};
                gl::glGetUniformfv(program->name, gl::glGetUniformLocation(program->name, "wire_color"), c.data());
                colors.push_back(c);
            }
        return colors;
    }

    kelvor3::logic* app = nullptr;
    int shown = 0;
};

TEST_F(kelvor_settings, ok_writes_the_keys_and_applies_the_view_settings_at_once)
{
    ASSERT_EQ(background(), (rgb{255, 255, 255}));
    ASSERT_FALSE(wire_colors().empty()) << "no wireframe program was built";
    ASSERT_FALSE(app->dark_background);
    const float x_scale = app->camera.projection.x_scale;
    run_dialog([](wnd_system::settings_dialog_fields& fields) {
        EXPECT_EQ(fields.fov_text, "60");
        fields.fov_text = "200";
        fields.img_format = 1;
        fields.bg_color = 0xFF302010u;      // dark blue-grey: red 0x10, green 0x20, blue 0x30
        fields.wire_color = 0xFF0000FFu;    // red
        fields.select_color = 0xFF00FF00u;  // green
        fields.auto_update = true;
        return 1;
    });
    ASSERT_EQ(shown, 1);
    EXPECT_FLOAT_EQ(app->camera.fov, kelvor3::fov_radians(120.0f));
    EXPECT_LT(app->camera.projection.x_scale, x_scale);  // wider view, smaller picture
    EXPECT_EQ(config.get<int>("saving.img_format"), 1);
    EXPECT_EQ(std::uint32_t(config.get<std::int32_t>("view.color.bg")), 0xFF302010u);
    EXPECT_TRUE(config.get<bool>("other.auto_update"));
    // view.fov is the camera's, written when the application object ends.
    EXPECT_EQ(config.get<int>("view.fov"), 60);

    EXPECT_EQ(background(), (rgb{0x10, 0x20, 0x30}));
    EXPECT_TRUE(app->dark_background);
    for (const auto& c : wire_colors())
        EXPECT_EQ(c, (std::array<float, 4>{1, 0, 0, 1}));
    EXPECT_EQ(app->select_color.x, 0.0f);
    EXPECT_EQ(app->select_color.y, 1.0f);
    EXPECT_EQ(app->select_color.z, 0.0f);
    EXPECT_EQ(app->select_color.w, 1.0f);

    host.reset();
    EXPECT_NEAR(config.get<float>("view.fov"), 120.0f, 1e-3f);
}

TEST_F(kelvor_settings, a_field_of_view_of_zero_becomes_five_degrees)
{
    run_dialog([](wnd_system::settings_dialog_fields& fields) {
        fields.fov_text = "0";
        return 1;
    });
    EXPECT_FLOAT_EQ(app->camera.fov, kelvor3::fov_radians(5.0f));
}

TEST_F(kelvor_settings, cancel_changes_nothing_also_after_colours_were_picked)
{
    const auto before = config;
    const auto wire_before = wire_colors();
    const float fov = app->camera.fov;
    const vmath::t_vec4 select = app->select_color;
    run_dialog([](wnd_system::settings_dialog_fields& fields) {
        fields.fov_text = "90";
        fields.img_format = 2;
        fields.bg_color = 0xFF000000u;
        fields.wire_color = 0xFF0000FFu;
        fields.select_color = 0xFF00FF00u;
        fields.auto_update = false;
        return 2;
    });
    ASSERT_EQ(shown, 1);
    EXPECT_TRUE(config == before);
    EXPECT_EQ(app->camera.fov, fov);
    EXPECT_EQ(background(), (rgb{255, 255, 255}));
    EXPECT_FALSE(app->dark_background);
    EXPECT_EQ(wire_colors(), wire_before);
    EXPECT_EQ(app->select_color.x, select.x);
    EXPECT_EQ(app->select_color.y, select.y);
    EXPECT_EQ(app->select_color.z, select.z);
}

}  // namespace
