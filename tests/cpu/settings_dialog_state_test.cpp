#include "kelvor3/app/app_config.hpp"
#include "kelvor3/app/settings_dialog_state.hpp"
#include "kelvor3/update/update_check.hpp"
#include "support/http_server.hpp"
#include "utils/build_info.hpp"
#include "wnd_system/settings_dialog.hpp"

#include <boost/property_tree/info_parser.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

namespace {

using boost::property_tree::ptree;

ptree parse(const std::string& text)
{
    std::istringstream in(text);
    ptree tree;
    boost::property_tree::read_info(in, tree);
    return tree;
}

TEST(settings_dialog_state, missing_keys_take_their_defaults)
{
    const kelvor3::settings_dialog_state state = kelvor3::read_settings_dialog_state(ptree{}, 1.0f);
    EXPECT_EQ(state.img_format, 0);
    EXPECT_EQ(state.v_ao_format, 0);
    EXPECT_TRUE(state.ask_overwrite);
    EXPECT_TRUE(state.y_up);
    EXPECT_FLOAT_EQ(state.fov, 1.0f);
    EXPECT_EQ(std::uint32_t(state.bg_color), 0xFFFFFFFFu);
    EXPECT_EQ(std::uint32_t(state.wire_color), 0xFF54433Au);
    EXPECT_EQ(std::uint32_t(state.select_color), 0xFF80E6FFu);
    EXPECT_TRUE(state.auto_update);
    EXPECT_EQ(state.version, std::string("3.0.54 ") + utils::build_architecture());
}

TEST(settings_dialog_state, values_are_read_and_the_formats_clamped)
{
    struct row {
        const char* saving;
        int img_format;
        int v_ao_format;
    };
    const row rows[] = {
        {"img_format 1\nv_ao_format 2", 1, 2},
        {"img_format 7\nv_ao_format 3", 2, 2},
        {"img_format -3\nv_ao_format -1", 0, 0},
        {"img_format abc\nv_ao_format 1.5", 0, 0},
    };
    for (const row& r : rows) {
        const ptree config = parse(std::string("saving\n{\n") + r.saving + "\nask_overwrite false\n}\n" +
                                   "scene\n{\ny_up false\n}\nother\n{\nauto_update false\n}\n" +
                                   "view\n{\ncolor\n{\nbg -16777216\nwire 12345\nselect -2\n}\n}\n");
        const kelvor3::settings_dialog_state state = kelvor3::read_settings_dialog_state(config, 0.5f);
        EXPECT_EQ(state.img_format, r.img_format) << r.saving;
        EXPECT_EQ(state.v_ao_format, r.v_ao_format) << r.saving;
        EXPECT_FALSE(state.ask_overwrite);
        EXPECT_FALSE(state.y_up);
        EXPECT_FALSE(state.auto_update);
        EXPECT_EQ(state.bg_color, -16777216);
        EXPECT_EQ(state.wire_color, 12345);
        EXPECT_EQ(state.select_color, -2);
    }
}

TEST(settings_dialog_state, the_field_of_view_shows_in_whole_degrees_and_comes_back_clamped)
{
    EXPECT_EQ(kelvor3::fov_field_degrees(kelvor3::fov_radians(60.0f)), 60u);
    EXPECT_EQ(kelvor3::fov_field_degrees(kelvor3::fov_radians(5.0f)), 5u);
    EXPECT_EQ(kelvor3::fov_field_degrees(kelvor3::fov_radians(120.0f)), 120u);
    EXPECT_EQ(kelvor3::fov_field_degrees(kelvor3::fov_radians(44.6f)), 45u);

    struct row {
        const char* text;
        float degrees;
    };
    const row rows[] = {
        {"60", 60.0f}, {"200", 120.0f}, {"0", 5.0f}, {"", 5.0f}, {"4", 5.0f}, {"120", 120.0f},
        {"5", 5.0f}, {"99999999999999999999", 120.0f}, {"6x", 5.0f}, {"-30", 5.0f},
    };
    for (const row& r : rows)
        EXPECT_FLOAT_EQ(kelvor3::fov_from_field(r.text), kelvor3::fov_radians(r.degrees)) << '"' << r.text << '"';
}

TEST(settings_dialog_state, the_controls_show_the_state_and_ok_gives_back_what_they_hold)
{
    kelvor3::settings_dialog_state shown = kelvor3::read_settings_dialog_state(ptree{}, kelvor3::fov_radians(60.0f));
    wnd_system::settings_dialog_fields fields = kelvor3::dialog_fields(shown);
    EXPECT_EQ(fields.fov_text, "60");
    EXPECT_EQ(fields.about_text, "Kelvor " + shown.version);
    EXPECT_EQ(fields.bg_color, 0xFFFFFFFFu);

    // Unchanged controls give back the same state.
    kelvor3::settings_dialog_state same = kelvor3::accepted_state(shown, fields);
    EXPECT_FLOAT_EQ(same.fov, shown.fov);
    EXPECT_EQ(same.img_format, shown.img_format);
    EXPECT_EQ(same.select_color, shown.select_color);

    fields.img_format = 2;
    fields.v_ao_format = -1;  // a list left without a selection keeps its value
    fields.y_up = false;
    fields.fov_text = "200";
    fields.wire_color = 0xFF0000FFu;
    fields.auto_update = false;
    const kelvor3::settings_dialog_state changed = kelvor3::accepted_state(shown, fields);
    EXPECT_EQ(changed.img_format, 2);
    EXPECT_EQ(changed.v_ao_format, 0);
    EXPECT_FALSE(changed.y_up);
    EXPECT_FLOAT_EQ(changed.fov, kelvor3::fov_radians(120.0f));
    EXPECT_EQ(std::uint32_t(changed.wire_color), 0xFF0000FFu);
    EXPECT_FALSE(changed.auto_update);
}

TEST(settings_dialog_state, writing_sets_the_dialog_keys_and_leaves_the_others)
{
    ptree config = parse("view\n{\nfov 75\nuv_mode 1\n}\nsaving\n{\nfmt3d 3\nimg_format 0\n}\n");
    kelvor3::settings_dialog_state state = kelvor3::read_settings_dialog_state(config, 0.3f);
    state.img_format = 1;
    state.v_ao_format = 2;
    state.ask_overwrite = false;
    state.y_up = false;
    state.fov = kelvor3::fov_radians(90.0f);
    state.bg_color = std::int32_t(0xFF102030u);
    state.auto_update = false;
    kelvor3::write_settings_dialog_state(config, state);

    const kelvor3::settings_dialog_state back = kelvor3::read_settings_dialog_state(config, 0.3f);
    EXPECT_EQ(back.img_format, 1);
    EXPECT_EQ(back.v_ao_format, 2);
    EXPECT_FALSE(back.ask_overwrite);
    EXPECT_FALSE(back.y_up);
    EXPECT_EQ(std::uint32_t(back.bg_color), 0xFF102030u);
    EXPECT_EQ(std::uint32_t(back.wire_color), 0xFF54433Au);
    EXPECT_FALSE(back.auto_update);
    // The field of view belongs to the camera; other keys stay as they were.
    EXPECT_EQ(config.get<std::string>("view.fov"), "75");
    EXPECT_EQ(config.get<int>("view.uv_mode"), 1);
    EXPECT_EQ(config.get<int>("saving.fmt3d"), 3);
}

TEST(settings_dialog, manual_update_check_reports)
{
    struct row {
        unsigned result;
        bool warning;
        const char* log_line;
        const char* message;
        bool website;
    };
    const row rows[] = {
        {0, false, "manual update check - already using latest version",
         "You already have the latest version installed.", false},
        {1, false, "manual update check - new version is available",
         "A new version is available. Click OK to visit website.", true},
        {2, true, "manual update check - failed", "Failed to retrieve latest version information.", false},
        {7, true, "manual update check - failed", "Failed to retrieve latest version information.", false},
    };
    for (const row& r : rows) {
        const wnd_system::update_check_report report = wnd_system::manual_update_report(r.result);
        EXPECT_EQ(report.warning, r.warning) << r.result;
        EXPECT_STREQ(report.log_line, r.log_line);
        EXPECT_STREQ(report.message, r.message);
        EXPECT_EQ(report.offers_website, r.website);
    }
}

TEST(settings_dialog, check_now_asks_the_version_address_and_website_opens_the_home_page)
{
    const kelvor3::version_number own = kelvor3::own_version;
    const std::string same = std::to_string(own[0]) + "," + std::to_string(own[1]) + "," +
                             std::to_string(own[2]) + "," + std::to_string(own[3]);
    const std::string newer = std::to_string(own[0]) + "," + std::to_string(own[1]) + "," +
                              std::to_string(own[2] + 1) + ",0";
    const wnd_system::settings_dialog_actions actions = kelvor3::dialog_actions();
    EXPECT_EQ(actions.home_page, kelvor3::home_page_url);
    ASSERT_TRUE(actions.check_for_update);
    for (const auto& [body, expected] : {std::pair{same, 0u}, {newer, 1u}, {std::string("3,0,54"), 2u}}) {
        test_support::http_server server(test_support::http_server::mode::body, body);
        ::setenv("KELVOR_UPDATE_URL", server.url().c_str(), 1);
        EXPECT_EQ(actions.check_for_update(), expected) << body;
        EXPECT_EQ(server.requests(), 1) << body;
    }
    ::unsetenv("KELVOR_UPDATE_URL");
}

TEST(settings_dialog, colour_swatch_is_a_ringed_square_between_transparent_columns)
{
    const auto pixels = wnd_system::color_swatch_pixels(0xFF112233u);  // red 0x33, green 0x22, blue 0x11
    auto at = [&](int x, int y) {
        const std::uint8_t* p = &pixels[std::size_t(y * wnd_system::swatch_width + x) * 4];
        return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
    };
    for (int y = 0; y < wnd_system::swatch_height; ++y)
        for (int x = 0; x < wnd_system::swatch_width; ++x) {
            std::uint32_t expected;  // R, G, B, A
            if (x < 3 || x > 18)
                expected = 0x00000000u;
            else if (x == 3 || x == 18 || y == 0 || y == 15)
                expected = 0x000000FFu;
            else
                expected = 0x332211FFu;
            ASSERT_EQ(at(x, y), expected) << x << ", " << y;
        }
}

}  // namespace
