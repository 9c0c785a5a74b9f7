#pragma once
// What the platform files share about the one live host window.

#include "wnd_system/drop_target.hpp"

#include <SDL.h>

namespace wnd_system::detail {

// The live host's window; null when no host window exists.
SDL_Window* host_sdl_window();

// The SDL window behind a handle the host gave out; null when it is not the live host's.
SDL_Window* sdl_window_of(window_handle window);

// Installs (or with an empty callback removes) the drop callback of the live host.
void set_drop_callback(drop_callback callback);

// After a modal dialog: forgets input the window missed while the dialog had it (keys and
// buttons still marked as held get released, queued clicks and key presses are dropped).
void clear_stale_input();

// Whether Ctrl is held now, read from the pointer's modifier state on the window's display.
bool ctrl_held_at_pointer(SDL_Window* window);

// Whether the window manager shows `window` full screen (_NET_WM_STATE_FULLSCREEN), also when the
// desktop put it there rather than SDL.
bool full_screen_by_window_manager(SDL_Window* window);

// Translates an SDL key code to the host's key code; 0 for keys the host does not pass on.
unsigned virtual_key(SDL_Keycode key);

// Starts GTK for dialogs and the clipboard on first use; false (with a warning in the log) when
// it cannot open the display.
bool start_desktop_services();
// True once GTK is running.
bool desktop_services_started();
// Runs GTK's pending work without blocking; returns whether there was any.
bool pump_desktop_services();
// Sleeps until GTK has work, one of `extra_fds` (-1 entries skipped) has input, or
// `max_wait_ms` passes; then runs GTK's ready work.
void wait_for_desktop_services(const int* extra_fds, int extra_count, int max_wait_ms);
// At exit: hands an owned clipboard image to the clipboard manager.
void store_clipboard();

}  // namespace wnd_system::detail
