#pragma once
// Files dropped on the main window from a file manager.

#include "wnd_system/app.hpp"

#include <functional>
#include <memory>
#include <string>

namespace wnd_system {

// Paths (UTF-8) and their count: the open dialog's result and the dropped files.
struct file_list {
    std::unique_ptr<std::string[]> paths;
    unsigned count = 0;
};

// Called once per drop with every dropped path in order (ownership passes), their count (at
// least 1) and whether Ctrl was held at the drop.
using drop_callback = std::function<void(std::unique_ptr<std::string[]>, unsigned, bool)>;

// Lets the window accept dropped files and hands each drop to `callback`, between frames.
// A drop that brings no file (text, a link) calls nothing. Throws std::runtime_error
// "RegisterDragDrop failed in wnd_system::allow_drop_target" when the window is not the host's.
void allow_drop_target(window_handle window, drop_callback callback);

// Stops handing drops to the callback (and destroys it); the window refuses drops again.
void revoke_drop_target(window_handle window);

}  // namespace wnd_system
