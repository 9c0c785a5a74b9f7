// kelvor's configuration values, the update check's date rule, config.info writing and the small
// rules of opening models.

#include <gtest/gtest.h>

#include <boost/property_tree/info_parser.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

#include "kelvor3/app/app_config.hpp"
#include "kelvor3/app/open_rules.hpp"
#include "support/temp_dir.hpp"
#include "utils/build_info.hpp"

namespace {

using boost::property_tree::ptree;

ptree tree_of(const std::string& info)
{
    ptree t;
    std::istringstream in(info);
    boost::property_tree::read_info(in, t);
    return t;
}

TEST(app_config, field_of_view_is_read_with_its_default_and_clamped_to_the_dialog_range)
{
    struct row {
        const char* info;
        float degrees;
    };
    const row rows[] = {
        {"", 60.0f},
        {"view { fov 45 }", 45.0f},
        {"view { fov 0 }", 5.0f},
        {"view { fov 180 }", 120.0f},
        {"view { fov -30 }", 5.0f},
        {"view { fov wide }", 60.0f},
        {"view { fov nan }", 60.0f},
        {"view { fov inf }", 60.0f},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.info);
        EXPECT_EQ(kelvor3::read_fov_degrees(tree_of(r.info)), r.degrees);
    }
}

TEST(app_config, field_of_view_round_trips_through_radians_in_single_precision)
{
    EXPECT_FLOAT_EQ(kelvor3::fov_degrees(kelvor3::fov_radians(60.0f)), 59.999996f);
    EXPECT_EQ(kelvor3::fov_degrees(kelvor3::fov_radians(45.0f)), 45.0f);
    EXPECT_EQ(kelvor3::fov_degrees(kelvor3::fov_radians(90.0f)), 90.0f);
}

TEST(app_config, packed_colours_unpack_red_first_and_ignore_alpha)
{
    const vmath::t_vec3 wire = kelvor3::unpack_color(kelvor3::default_wire_color);
    EXPECT_NEAR(wire.x, 0.22745f, 1e-5f);
    EXPECT_NEAR(wire.y, 0.26275f, 1e-5f);
    EXPECT_NEAR(wire.z, 0.32941f, 1e-5f);
    const vmath::t_vec3 select = kelvor3::unpack_color(kelvor3::default_select_color);
    EXPECT_NEAR(select.x, 1.0f, 1e-6f);
    EXPECT_NEAR(select.y, 0.90196f, 1e-5f);
    EXPECT_NEAR(select.z, 0.50196f, 1e-5f);
    // Bytes of 128 are not a dark background, bytes of 127 are.
    const vmath::t_vec3 mid = kelvor3::unpack_color(0x00808080);
    EXPECT_FALSE(mid.x + mid.y + mid.z < 1.5f);
    const vmath::t_vec3 dark = kelvor3::unpack_color(0x7F7F7F);
    EXPECT_TRUE(dark.x + dark.y + dark.z < 1.5f);
}

TEST(app_config, update_check_is_due_five_days_after_the_last_without_overflow)
{
    constexpr std::int64_t now = 1'800'000'000;
    constexpr std::int64_t big = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t small = std::numeric_limits<std::int64_t>::min();
    struct row {
        boost::optional<std::int64_t> last;
        bool due;
    };
    const row rows[] = {
        {boost::none, true},
        {now - 432000, true},       // exactly five days
        {now - 431999, false},      // one second less
        {now + 100, false},         // the clock went back
        {big, false},               // hand-edited: far future
        {small, true},              // hand-edited: far past
        {-1, true},
        {big / 10'000'000 + 1, false},  // overflowed the old tick arithmetic
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.last ? std::to_string(*r.last) : "absent");
        EXPECT_EQ(kelvor3::update_check_due(now, r.last), r.due);
    }
    EXPECT_FALSE(kelvor3::update_check_due(-5, big));
    EXPECT_TRUE(kelvor3::update_check_due(big, small));
}

TEST(app_config, config_file_is_written_whole_and_reads_back)
{
    test_support::temp_dir dir;
    const std::string path = dir.file("config.info");
    ASSERT_TRUE(test_support::write_file(path, "view { fov 45"));  // malformed old file
    ptree t;
    t.put("view.fov", 59.999996f);
    t.put("view.uv_mode", false);
    t.put("window.left", -40);
    kelvor3::write_config_file(path, t);
    const std::string text = test_support::read_file(path);
    EXPECT_NE(text.find("\n    fov 59.999996"), std::string::npos) << text;
    ptree back;
    boost::property_tree::read_info(path, back);
    EXPECT_EQ(back, t);
}

TEST(app_config, a_config_file_that_cannot_be_written_throws_and_leaves_nothing)
{
    test_support::temp_dir dir;
    EXPECT_THROW(kelvor3::write_config_file(dir.file("missing/config.info"), ptree()), std::runtime_error);
    EXPECT_FALSE(test_support::exists(dir.file("missing")));
}

TEST(open_rules, window_title_names_one_file_and_asks_for_help_when_empty)
{
    EXPECT_EQ(kelvor3::title_text("model.fbx", true), "model.fbx - Kelvor 3.0.54");
    EXPECT_EQ(kelvor3::title_text("", true), "Kelvor 3.0.54");
    EXPECT_EQ(kelvor3::title_text("", false), "Kelvor 3.0.54 - Press F1 for help");
    EXPECT_EQ(kelvor3::title_text("empty.obj", false), "empty.obj - Kelvor 3.0.54 - Press F1 for help");
    EXPECT_EQ(kelvor3::title_text("in\033]0;X\007\x9B.obj", true), "in\\x1B]0;X\\x07\\x9B.obj - Kelvor 3.0.54");
}

TEST(open_rules, file_name_is_the_part_after_the_last_separator)
{
    EXPECT_EQ(kelvor3::file_name_of("/home/a/model.obj"), "model.obj");
    EXPECT_EQ(kelvor3::file_name_of("C:\\models\\x.fbx"), "x.fbx");
    EXPECT_EQ(kelvor3::file_name_of("plain.lwo"), "plain.lwo");
    EXPECT_EQ(kelvor3::file_name_of("dir/"), "");
}

TEST(open_rules, filter_index_is_clamped_to_the_open_dialog_entries)
{
    EXPECT_EQ(kelvor3::open_filter_index(tree_of("")), 0);
    EXPECT_EQ(kelvor3::open_filter_index(tree_of("saving { fmt3d 7 }")), 7);
    EXPECT_EQ(kelvor3::open_filter_index(tree_of("saving { fmt3d 9 }")), 7);
    EXPECT_EQ(kelvor3::open_filter_index(tree_of("saving { fmt3d -3 }")), 0);
    EXPECT_EQ(kelvor3::open_filter_index(tree_of("saving { fmt3d x }")), 0);
}

TEST(build_info, the_version_line_names_the_architecture_built_for)
{
#if defined(__x86_64__)
    EXPECT_STREQ(utils::build_architecture(), "x64");
#elif defined(__aarch64__)
    EXPECT_STREQ(utils::build_architecture(), "arm64");
#else
    EXPECT_STRNE(utils::build_architecture(), "");
#endif
}

}  // namespace
