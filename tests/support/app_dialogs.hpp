#pragma once
// The modal windows of a kelvor run driven from outside: finding its dialogs and message boxes,
// choosing a file in its file dialog and answering a box with the keyboard.

#include <string>

#include "support/app_driver.hpp"

namespace test_support {

// Waits up to `seconds` for a visible window of the run, other than its main window, whose title
// matches the regular expression `title` ("" for any title); returns it, or 0.
unsigned long wait_for_dialog(app_run& run, const std::string& title = "", double seconds = 30);

// Types `path` into the file dialog's location entry (Ctrl+L) and takes it with Return.
void choose_file(app_run& run, unsigned long dialog, const std::string& path);

// Gives `window` the keyboard focus and presses `keys` (an xdotool key name like "alt+n").
void press_in(app_run& run, unsigned long window, const std::string& keys);

// Whether `window` is still mapped.
bool window_visible(app_run& run, unsigned long window);

}  // namespace test_support
