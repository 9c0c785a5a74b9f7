#include "support/log_capture.hpp"

#include "wnd_system/window_settings.hpp"

#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using boost::property_tree::ptree;
using wnd_system::screen_size;
using wnd_system::view_parameters;
using wnd_system::window_placement;

const screen_size screen{1920, 1080};

ptree tree_of(const std::vector<std::pair<std::string, std::string>>& keys)
{
    ptree tree;
    for (const auto& [key, value] : keys)
        tree.put(key, value);
    return tree;
}

struct settings_case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> keys;
    view_parameters view;
    window_placement placement;
    bool warns;
};

TEST(window_settings, read_from_the_configuration_tree)
{
    const settings_case cases[] = {
        {"empty: 800 x 600 centred, vsync, not maximised", {},
         {800, 600, true, false, false}, {560, 240, 1360, 840, false}, false},
        {"view larger than the screen: negative centring, rounded down", {{"view.width", "2001"}, {"view.height", "1000"}},
         {2001, 1000, true, false, false}, {-41, 40, 1960, 1040, false}, false},
        {"stored rectangle and maximised flag",
         {{"window.left", "-30"}, {"window.right", "1000"}, {"window.top", "12"}, {"window.bottom", "700"}, {"window.maximized", "true"}},
         {800, 600, true, false, false}, {-30, 12, 1000, 700, true}, false},
        {"unconvertible values take their defaults silently",
         {{"view.width", "wide"}, {"view.vsync", "maybe"}, {"window.left", "x"}},
         {800, 600, true, false, false}, {560, 240, 1360, 840, false}, false},
        {"negative width read as a huge unsigned number falls back", {{"view.width", "-5"}},
         {800, 600, true, false, false}, {560, 240, 1360, 840, false}, true},
        {"zero height falls back", {{"view.height", "0"}},
         {800, 600, true, false, false}, {560, 240, 1360, 840, false}, true},
        {"huge width falls back", {{"view.width", "4294967291"}, {"view.height", "700"}},
         {800, 600, true, false, false}, {560, 240, 1360, 840, false}, true},
        {"edge far off the desktop falls back",
         {{"window.left", "-5"}, {"window.right", "900000"}, {"window.top", "0"}, {"window.bottom", "600"}},
         {800, 600, true, false, false}, {560, 240, 1360, 840, false}, true},
        {"rectangle without area falls back",
         {{"window.left", "500"}, {"window.right", "100"}, {"window.top", "0"}, {"window.bottom", "600"}},
         {800, 600, true, false, false}, {560, 240, 1360, 840, false}, true},
        {"full screen at the desktop size keeps the normal window's stored keys over an 800 x 600 default",
         {{"view.fullscreen", "true"}, {"view.width", "640"}, {"view.change_display", "false"}, {"window.left", "7"}},
         {1920, 1080, true, true, false}, {7, 240, 1360, 840, false}, false},
        {"full screen with a display change keeps the stored size and the normal default placement",
         {{"view.fullscreen", "true"}, {"view.width", "1024"}, {"view.height", "768"}, {"view.change_display", "true"}, {"view.vsync", "false"}},
         {1024, 768, false, true, true}, {560, 240, 1360, 840, false}, false},
        {"display change is read only in full screen", {{"view.change_display", "true"}},
         {800, 600, true, false, false}, {560, 240, 1360, 840, false}, false},
    };
    for (const settings_case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::log_capture log;
        const ptree tree = tree_of(c.keys);
        const view_parameters view = wnd_system::read_view_parameters(tree, screen);
        EXPECT_EQ(view.width, c.view.width);
        EXPECT_EQ(view.height, c.view.height);
        EXPECT_EQ(view.vsync, c.view.vsync);
        EXPECT_EQ(view.fullscreen, c.view.fullscreen);
        EXPECT_EQ(view.change_display, c.view.change_display);
        const window_placement p = wnd_system::read_window_placement(tree, view, screen);
        EXPECT_EQ(p.left, c.placement.left);
        EXPECT_EQ(p.top, c.placement.top);
        EXPECT_EQ(p.right, c.placement.right);
        EXPECT_EQ(p.bottom, c.placement.bottom);
        EXPECT_EQ(p.maximized, c.placement.maximized);
        EXPECT_EQ(log.text().find(" WARN: config: ") != std::string::npos, c.warns)
            << log.text();
    }
}

TEST(window_settings, the_stored_rectangle_is_the_outer_one_around_the_client_area)
{
    const wnd_system::window_frame frame{1, 20, 3, 5};
    // The default: an 800 x 600 client area centred on the screen, grown by the frame.
    const window_placement outer = wnd_system::default_window_placement(view_parameters{}, screen, frame);
    EXPECT_EQ(outer.left, 559);
    EXPECT_EQ(outer.top, 220);
    EXPECT_EQ(outer.right, 1363);
    EXPECT_EQ(outer.bottom, 845);
    const window_placement read = wnd_system::read_window_placement(ptree{}, view_parameters{}, screen, frame);
    EXPECT_EQ(read.left, outer.left);
    EXPECT_EQ(read.bottom, outer.bottom);
    // The client area inside it, and back: the same rectangle, the maximised flag kept.
    const window_placement client = wnd_system::client_of_outer({559, 220, 1363, 845, true}, frame);
    EXPECT_EQ(client.left, 560);
    EXPECT_EQ(client.top, 240);
    EXPECT_EQ(client.right, 1360);
    EXPECT_EQ(client.bottom, 840);
    EXPECT_TRUE(client.maximized);
    const window_placement back = wnd_system::outer_of_client(client, frame);
    EXPECT_EQ(back.left, 559);
    EXPECT_EQ(back.top, 220);
    EXPECT_EQ(back.right, 1363);
    EXPECT_EQ(back.bottom, 845);
    EXPECT_TRUE(back.maximized);
}

TEST(window_settings, a_moved_window_round_trips_unchanged)
{
    const view_parameters view{1024, 700, false, false, false};
    for (const window_placement moved : {window_placement{-300, -20, 724, 680, false},
                                         window_placement{100, 50, 740, 470, true}}) {
        ptree tree;
        wnd_system::write_view_parameters(view, tree);
        wnd_system::write_window_placement(moved, tree);
        // Twice through the tree: a window never drifts from one run to the next.
        for (int run = 0; run < 2; ++run) {
            const view_parameters read = wnd_system::read_view_parameters(tree, screen);
            const window_placement p = wnd_system::read_window_placement(tree, read, screen);
            EXPECT_EQ(read.width, 1024u);
            EXPECT_EQ(read.height, 700u);
            EXPECT_FALSE(read.vsync);
            EXPECT_EQ(p.left, moved.left);
            EXPECT_EQ(p.top, moved.top);
            EXPECT_EQ(p.right, moved.right);
            EXPECT_EQ(p.bottom, moved.bottom);
            EXPECT_EQ(p.maximized, moved.maximized);
            wnd_system::write_view_parameters(read, tree);
            wnd_system::write_window_placement(p, tree);
        }
    }
}

TEST(window_settings, writes_the_keys_in_order_in_the_tree_text_forms)
{
    ptree tree;
    wnd_system::write_view_parameters({1920, 1080, true, true, false}, tree);
    wnd_system::write_window_placement({-4, 8, 16, 32, true}, tree);
    std::vector<std::string> view_keys, window_keys;
    for (const auto& [key, value] : tree.get_child("view"))
        view_keys.push_back(key + "=" + value.data());
    for (const auto& [key, value] : tree.get_child("window"))
        window_keys.push_back(key + "=" + value.data());
    EXPECT_EQ(view_keys, (std::vector<std::string>{"width=1920", "height=1080", "vsync=true",
                                                   "fullscreen=true", "change_display=false"}));
    EXPECT_EQ(window_keys, (std::vector<std::string>{"left=-4", "right=16", "top=8", "bottom=32",
                                                     "maximized=true"}));
}

}  // namespace
