#pragma once
// The main window's settings kept in config.info: its size and display flags (view.*) and its
// rectangle (window.*), with their defaults and the rules that read and write them.
//
// The rectangle is the window's client area in desktop coordinates: the platform places and
// reports client areas (the frame is the window manager's), so storing the client rectangle
// brings the window back at the same place and size on the next start, run after run.

#include <boost/property_tree/ptree_fwd.hpp>

namespace wnd_system {

// The size and display flags of the main window.
struct view_parameters {
    unsigned width = 800;
    unsigned height = 600;
    bool vsync = true;
    bool fullscreen = false;
    bool change_display = false;  // full screen in a display mode of width x height
};

// The window's client rectangle (right and bottom exclusive) and whether it is maximised; when
// maximised the rectangle is the one it returns to.
struct window_placement {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool maximized = false;
};

// The desktop's current size in pixels.
struct screen_size {
    int width;
    int height;
};

// The largest width or height a stored window or display mode may have; larger stored values,
// zero and negative ones fall back to the defaults (with a warning in the log).
inline constexpr int max_window_extent = 16384;
// Stored window edges lie within -max_window_coordinate .. max_window_coordinate.
inline constexpr int max_window_coordinate = 32767;

// view.fullscreen, view.width, view.height, view.vsync, then view.change_display (read only in
// full screen). In full screen without a display change the size is the screen's. A missing or
// unconvertible value gives its default silently; an out-of-range size gives 800 x 600 and a
// warning.
view_parameters read_view_parameters(const boost::property_tree::ptree& tree, screen_size screen);

// Writes view.width, view.height, view.vsync, view.fullscreen and view.change_display.
void write_view_parameters(const view_parameters& view, boost::property_tree::ptree& tree);

// Full screen: all edges 0. Windowed: a client area of the view size centred on the screen
// (signed: negative edges when the view is larger than the screen, halves rounded down).
window_placement default_window_placement(const view_parameters& view, screen_size screen);

// The default placement, overridden when windowed by window.left, right, top, bottom and
// maximized. A stored rectangle with an edge beyond max_window_coordinate, no area or a side over
// max_window_extent gives the whole default placement and a warning.
window_placement read_window_placement(const boost::property_tree::ptree& tree,
                                       const view_parameters& view, screen_size screen);

// Writes window.left, window.right, window.top, window.bottom and window.maximized.
void write_window_placement(const window_placement& placement, boost::property_tree::ptree& tree);

// The same three readers against the desktop the window will open on (the platform's primary
// display); built into the window library.
screen_size desktop_size();
view_parameters read_view_parameters(const boost::property_tree::ptree& tree);
window_placement default_window_placement(const view_parameters& view);
window_placement read_window_placement(const boost::property_tree::ptree& tree,
                                       const view_parameters& view);

}  // namespace wnd_system
