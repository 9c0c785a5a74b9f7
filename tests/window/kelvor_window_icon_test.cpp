// kelvor's window icon as another program reads it from the X server: kelvor started on a display
// of its own with no window manager, whose window holds _NET_WM_ICON with the program's picture.

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "kelvor3/app/window_icon.hpp"
#include "support/app_driver.hpp"
#include "support/kept_pictures.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::app_run;
using test_support::rgb_image;
using test_support::x_server;

// The 32-bit items of window `id`'s property `name`, as xprop lists them; empty when the window
// has no such property.
std::vector<std::uint32_t> cardinals(const x_server& x, unsigned long id, const std::string& name)
{
    const std::string out = test_support::run_on_display(
        x, {"/usr/bin/xprop", "-id", std::to_string(id), "-notype", "-f", name, "32c", name});
    std::vector<std::uint32_t> items;
    const std::size_t equals = out.find(" = ");
    if (equals == std::string::npos)
        return items;
    std::istringstream list(out.substr(equals + 3));
    for (std::string item; std::getline(list, item, ',');)
        items.push_back(std::uint32_t(std::stoul(item)));
    return items;
}

// The icon's ARGB pixels (_NET_WM_ICON's order after width and height) over a light grey, four
// times as large, for a person to look at.
rgb_image icon_picture(const std::uint32_t* argb, unsigned size)
{
    constexpr unsigned scale = 4, ground = 200;
    rgb_image picture;
    picture.width = picture.height = size * scale;
    picture.rgb.resize(std::size_t(picture.width) * picture.height * 3);
    for (unsigned y = 0; y < picture.height; ++y)
        for (unsigned x = 0; x < picture.width; ++x) {
            const std::uint32_t p = argb[(y / scale) * size + x / scale];
            const unsigned alpha = p >> 24;
            for (unsigned c = 0; c < 3; ++c) {
                const unsigned value = (p >> (16 - 8 * c)) & 255;
                picture.rgb[(std::size_t(y) * picture.width + x) * 3 + c] =
                    std::uint8_t((value * alpha + ground * (255 - alpha)) / 255);
            }
        }
    return picture;
}

TEST(kelvor_window_icon, the_window_holds_the_program_icon_without_a_window_manager)
{
    x_server x;
    ASSERT_FALSE(x.display.empty()) << "Xvfb did not start";
    test_support::temp_dir home;
    app_run run(x, home.path(), {});
    ASSERT_NE(run.window(), 0u) << run.log();

    const std::vector<std::uint32_t> icon = cardinals(x, run.window(), "_NET_WM_ICON");
    const unsigned size = kelvor3::window_icon_size;
    ASSERT_GE(icon.size(), 2u) << "the window has no _NET_WM_ICON";
    EXPECT_EQ(icon[0], size);
    EXPECT_EQ(icon[1], size);
    ASSERT_EQ(icon.size(), 2 + std::size_t(size) * size) << "one icon of width x height pixels";
    const std::uint32_t* pixels = icon.data() + 2;
    test_support::keep_picture(icon_picture(pixels, size), "kelvor_window_icon.png");

    // Every pixel is the program's, from the top row: R G B A become A R G B.
    std::string wrong;
    for (unsigned i = 0; i < size * size; ++i) {
        const unsigned char* p = kelvor3::window_icon_image + 4 * i;
        const std::uint32_t expected = std::uint32_t(p[3]) << 24 | std::uint32_t(p[0]) << 16 |
                                       std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]);
        if (pixels[i] != expected && wrong.size() < 400)
            wrong += "(" + std::to_string(i % size) + ", " + std::to_string(i / size) + ") ";
    }
    EXPECT_TRUE(wrong.empty()) << "pixels differing: " << wrong;
    // A picture to see: the corners outside the tile are clear, its middle is opaque.
    EXPECT_EQ(pixels[0] >> 24, 0u);
    EXPECT_EQ(pixels[(size / 2) * size + size / 2] >> 24, 255u);

    EXPECT_TRUE(run.close()) << run.log();
}

}  // namespace
