// The parts of the settings dialog that do not depend on the toolkit.

#include "wnd_system/settings_dialog.hpp"

namespace wnd_system {

namespace detail {

std::function<int(settings_dialog_fields& shown)> settings_dialog_test_hook;

}  // namespace detail

update_check_report manual_update_report(unsigned result)
{
    switch (result) {
    case 0:
        return {false, "manual update check - already using latest version",
                "You already have the latest version installed.", false};
    case 1:
        return {false, "manual update check - new version is available",
                "A new version is available. Click OK to visit website.", true};
    default:
        return {true, "manual update check - failed", "Failed to retrieve latest version information.",
                false};
    }
}

std::array<std::uint8_t, swatch_width * swatch_height * 4> color_swatch_pixels(std::uint32_t color)
{
    std::array<std::uint8_t, swatch_width * swatch_height * 4> pixels{};
    for (int y = 0; y < swatch_height; ++y)
        for (int x = 3; x < 19; ++x) {
            std::uint8_t* p = &pixels[std::size_t(y * swatch_width + x) * 4];
            const bool ring = x == 3 || x == 18 || y == 0 || y == swatch_height - 1;
            if (!ring) {
                p[0] = std::uint8_t(color);
                p[1] = std::uint8_t(color >> 8);
                p[2] = std::uint8_t(color >> 16);
            }
            p[3] = 0xFF;
        }
    return pixels;
}

}  // namespace wnd_system
