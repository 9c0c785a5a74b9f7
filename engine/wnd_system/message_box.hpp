#pragma once
// The fatal-error message of the interactive program.

#include <string>

namespace wnd_system {

// Shows `text` in a modal error message box captioned "tarvane engine: error" and returns when the
// user closes it. Without a display to open the box on, writes the caption and the text to
// standard error instead.
void show_error_message(const std::string& text);

}  // namespace wnd_system
