#pragma once
// Message boxes of the interactive program: the fatal-error box and the modal questions and
// notices the application asks over its window.

#include "wnd_system/app.hpp"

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

}  // namespace wnd_system
