// The settings dialog opened over the host window: the controls show config.info's values, OK
// writes what they hold (the field of view clamped), Cancel leaves the configuration as it was.

#include "support/host_frame.hpp"

#include "kelvor3/app/app_config.hpp"
#include "kelvor3/app/settings_dialog_state.hpp"
#include "utils/build_info.hpp"
#include "wnd_system/settings_dialog.hpp"

#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include <optional>

namespace {

using boost::property_tree::ptree;

struct settings_dialog_window : ::testing::Test, test_support::host_frame_fixture {
    void TearDown() override { wnd_system::detail::settings_dialog_test_hook = nullptr; }

    ptree config;
    std::optional<kelvor3::settings_dialog_state> result;
    std::vector<wnd_system::settings_dialog_fields> shown;

    // Opens the dialog in the host's first frame; `answer` changes the controls and picks the button.
    void open(std::function<int(wnd_system::settings_dialog_fields&)> answer)
    {
        wnd_system::detail::settings_dialog_test_hook = [&, answer](wnd_system::settings_dialog_fields& fields) {
            shown.push_back(fields);
            return answer(fields);
        };
        run_in_first_frame([&](test_support::recording_app& app) {
            result = kelvor3::edit_settings(app.window, config, kelvor3::fov_radians(60.0f),
                                            {"http://kelvor.invalid/", [] { return 2u; }});
        });
    }

    void SetUp() override
    {
        config.put("saving.img_format", 1);
        config.put("saving.fmt3d", 4);
        config.put("scene.y_up", true);
        config.put("view.color.wire", std::int32_t(0xFF00FF00u));
        config.put("view.fov", 60);
    }
};

TEST_F(settings_dialog_window, ok_writes_what_the_controls_hold_with_the_field_of_view_clamped)
{
    open([](wnd_system::settings_dialog_fields& fields) {
        fields.img_format = 2;
        fields.y_up = false;
        fields.fov_text = "200";
        fields.select_color = 0xFF0000FFu;
        fields.ask_overwrite = false;
        return 1;
    });
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].img_format, 1);
    EXPECT_EQ(shown[0].v_ao_format, 0);
    EXPECT_TRUE(shown[0].y_up);
    EXPECT_TRUE(shown[0].ask_overwrite);
    EXPECT_EQ(shown[0].fov_text, "60");
    EXPECT_EQ(shown[0].wire_color, 0xFF00FF00u);
    EXPECT_EQ(shown[0].about_text, std::string("Kelvor 3.0.54 ") + utils::build_architecture());

    ASSERT_TRUE(result);
    EXPECT_FLOAT_EQ(result->fov, kelvor3::fov_radians(120.0f));
    EXPECT_EQ(config.get<int>("saving.img_format"), 2);
    EXPECT_FALSE(config.get<bool>("saving.ask_overwrite"));
    EXPECT_FALSE(config.get<bool>("scene.y_up"));
    EXPECT_EQ(std::uint32_t(config.get<std::int32_t>("view.color.select")), 0xFF0000FFu);
    EXPECT_EQ(std::uint32_t(config.get<std::int32_t>("view.color.wire")), 0xFF00FF00u);
    EXPECT_EQ(config.get<int>("saving.fmt3d"), 4);
    EXPECT_EQ(config.get<int>("view.fov"), 60);
}

TEST_F(settings_dialog_window, an_empty_field_of_view_becomes_five_degrees)
{
    open([](wnd_system::settings_dialog_fields& fields) {
        fields.fov_text = "";
        return 1;
    });
    ASSERT_TRUE(result);
    EXPECT_FLOAT_EQ(result->fov, kelvor3::fov_radians(5.0f));
}

TEST_F(settings_dialog_window, cancel_leaves_the_configuration_as_it_was)
{
    const ptree before = config;
    open([](wnd_system::settings_dialog_fields& fields) {
        fields.img_format = 0;
        fields.bg_color = 0xFF123456u;
        fields.wire_color = 0xFF654321u;
        fields.fov_text = "90";
        fields.auto_update = false;
        return 2;
    });
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_FALSE(result);
    EXPECT_TRUE(config == before);
}

}  // namespace
