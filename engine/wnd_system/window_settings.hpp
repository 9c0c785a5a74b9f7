#pragma once
// The main window's settings kept in config.info: its size and display flags (view.*) and its
// rectangle (window.*), with their defaults and the rules that read and write them.
//
// The rectangle is the normal (neither maximised nor full-screen) window's outer rectangle in
// desktop coordinates: its client area grown by the frame the window manager draws around it.
// The host converts at the platform boundary, placing the client area inside the stored
// rectangle by the frame the window really gets and storing the client area grown by that frame,
// so the window comes back at the same place and size run after run.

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

// The normal window's outer rectangle (right and bottom exclusive) and whether it is maximised;
// when maximised (or full screen) the rectangle is the one it returns to.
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

// The widths of the frame a window manager draws around a window's client area; all 0 without
// a window manager.
struct window_frame {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The outer rectangle of a client rectangle inside `frame` (maximized is kept), and the client
// rectangle inside an outer one.
window_placement outer_of_client(const window_placement& client, window_frame frame);
window_placement client_of_outer(const window_placement& outer, window_frame frame);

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
// (signed: negative edges when the view is larger than the screen, halves rounded down), grown
// by the frame to its outer rectangle.
window_placement default_window_placement(const view_parameters& view, screen_size screen,
                                          window_frame frame = {});

// The normal window's placement: window.left, right, top, bottom and maximized over the default
// placement of a normal window (in full screen that of the default view size, 800 x 600). Read in
// full screen too, so that a session closed there keeps the normal window's placement. A stored
// rectangle with an edge beyond max_window_coordinate, no area or a side over max_window_extent
// gives the whole default placement and a warning.
window_placement read_window_placement(const boost::property_tree::ptree& tree,
                                       const view_parameters& view, screen_size screen,
                                       window_frame frame = {});

// Writes window.left, window.right, window.top, window.bottom and window.maximized.
void write_window_placement(const window_placement& placement, boost::property_tree::ptree& tree);

// The same three readers against the desktop the window will open on (the platform's primary
// display) and the frame its window manager draws around a normal window; built into the window
// library.
screen_size desktop_size();
// The frame the window manager would draw around a normal window, asked of it before a window
// exists (asked once per process); all 0 without a window manager or when it does not tell.
window_frame desktop_window_frame();
view_parameters read_view_parameters(const boost::property_tree::ptree& tree);
window_placement default_window_placement(const view_parameters& view);
window_placement read_window_placement(const boost::property_tree::ptree& tree,
                                       const view_parameters& view);

}  // namespace wnd_system
