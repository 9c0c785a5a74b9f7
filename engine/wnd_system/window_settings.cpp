#include "wnd_system/window_settings.hpp"

#include "logging/log.hpp"
#include "utils/reason_text.hpp"

#include <boost/property_tree/ptree.hpp>

#include <optional>

namespace wnd_system {

namespace {

using boost::property_tree::ptree;

// The stored whole number at `key`; empty when missing or not a number.
std::optional<long long> stored_number(const ptree& tree, const char* key)
{
    if (auto value = tree.get_optional<long long>(key))
        return *value;
    return std::nullopt;
}

void warn_out_of_range(const char* what, const ptree& tree, const char* key)
{
    if (logging::mask & logging::level::warn)
        logging::warn() << "config: " << key << " " << utils::visible_text(tree.get<std::string>(key, ""))
                        << " is out of range; the default " << what << " is used" << logging::endl;
}

bool extent_ok(long long value)
{
    return value >= 1 && value <= max_window_extent;
}

int floor_half(int value)
{
    return value >= 0 ? value / 2 : -((-value + 1) / 2);
}

}  // namespace

view_parameters read_view_parameters(const ptree& tree, screen_size screen)
{
    view_parameters view;
    view.fullscreen = tree.get<bool>("view.fullscreen", false);
    const auto width = stored_number(tree, "view.width");
    const auto height = stored_number(tree, "view.height");
    const bool width_bad = width && !extent_ok(*width);
    const bool height_bad = height && !extent_ok(*height);
    if (width_bad || height_bad) {
        warn_out_of_range("size 800 x 600", tree, width_bad ? "view.width" : "view.height");
    } else {
        view.width = width ? unsigned(*width) : 800u;
        view.height = height ? unsigned(*height) : 600u;
    }
    view.vsync = tree.get<bool>("view.vsync", true);
    view.change_display = view.fullscreen && tree.get<bool>("view.change_display", false);
    if (view.fullscreen && !view.change_display) {
        view.width = unsigned(screen.width);
        view.height = unsigned(screen.height);
    }
    return view;
}

void write_view_parameters(const view_parameters& view, ptree& tree)
{
    tree.put("view.width", view.width);
    tree.put("view.height", view.height);
    tree.put("view.vsync", view.vsync);
    tree.put("view.fullscreen", view.fullscreen);
    tree.put("view.change_display", view.change_display);
}

window_placement outer_of_client(const window_placement& client, window_frame frame)
{
    return {client.left - frame.left, client.top - frame.top, client.right + frame.right,
            client.bottom + frame.bottom, client.maximized};
}

window_placement client_of_outer(const window_placement& outer, window_frame frame)
{
    return {outer.left + frame.left, outer.top + frame.top, outer.right - frame.right,
            outer.bottom - frame.bottom, outer.maximized};
}

window_placement default_window_placement(const view_parameters& view, screen_size screen,
                                          window_frame frame)
{
    window_placement placement;
    if (view.fullscreen)
        return placement;
    const int width = int(view.width), height = int(view.height);
    placement.left = floor_half(screen.width - width);
    placement.top = floor_half(screen.height - height);
    placement.right = placement.left + width;
    placement.bottom = placement.top + height;
    return outer_of_client(placement, frame);
}

window_placement read_window_placement(const ptree& tree, const view_parameters& view,
                                       screen_size screen, window_frame frame)
{
    // In full screen the placement kept is still the normal window's.
    const window_placement fallback =
        default_window_placement(view.fullscreen ? view_parameters{} : view, screen, frame);

    const char* keys[4] = {"window.left", "window.right", "window.top", "window.bottom"};
    const int defaults[4] = {fallback.left, fallback.right, fallback.top, fallback.bottom};
    long long edges[4];
    for (int i = 0; i < 4; ++i) {
        const auto stored = stored_number(tree, keys[i]);
        edges[i] = stored ? *stored : defaults[i];
        if (edges[i] < -max_window_coordinate || edges[i] > max_window_coordinate) {
            warn_out_of_range("window rectangle", tree, keys[i]);
            return fallback;
        }
    }
    if (!extent_ok(edges[1] - edges[0]) || !extent_ok(edges[3] - edges[2])) {
        warn_out_of_range("window rectangle", tree,
                          extent_ok(edges[1] - edges[0]) ? "window.bottom" : "window.right");
        return fallback;
    }
    window_placement placement;
    placement.left = int(edges[0]);
    placement.right = int(edges[1]);
    placement.top = int(edges[2]);
    placement.bottom = int(edges[3]);
    placement.maximized = tree.get<bool>("window.maximized", false);
    return placement;
}

void write_window_placement(const window_placement& placement, ptree& tree)
{
    tree.put("window.left", placement.left);
    tree.put("window.right", placement.right);
    tree.put("window.top", placement.top);
    tree.put("window.bottom", placement.bottom);
    tree.put("window.maximized", placement.maximized);
}

}  // namespace wnd_system
