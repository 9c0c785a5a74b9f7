#pragma once
// Message boxes of the interactive program: the fatal-error box and the modal questions and
// notices the application asks over its window.

#include "wnd_system/app.hpp"

#include <functional>
#include <string>

namespace wnd_system {

// Shows `text` in a modal error message box captioned "tarvane engine: error" and returns when the
// user closes it. Without a display to open the box on, writes the caption and the text to
// standard error instead.
void show_error_message(const std::string& text);

enum class box_buttons { ok, ok_cancel, yes_no };
enum class box_icon { information, warning, error, question };
enum class box_answer { ok, cancel, yes, no };

// Shows `text` in a modal box captioned `caption` above `owner` (the live host's window when
// null) with the given buttons and icon, and returns the button pressed. Closing the box any other
// way answers cancel (ok_cancel, ok) or no (yes_no). No frame runs while it is open; what the
// window missed meanwhile is forgotten. Without a display, writes caption and text to standard
// error and answers as if closed.
box_answer show_message_box(window_handle owner, const std::string& text, const std::string& caption,
                            box_buttons buttons, box_icon icon);

namespace detail {

// For tests: when set, every box shown by show_message_box calls it with its caption and text
// once it is on screen, and closes with the answer it returns as if the user had given it.
extern std::function<box_answer(const std::string& caption, const std::string& text)> message_box_hook;

}  // namespace detail

}  // namespace wnd_system
