#pragma once
// Opening a document or address with the desktop's registered program.

#include <string>

namespace wnd_system {

// Starts `xdg-open target` (found through PATH, run directly, never through a shell) and returns
// without waiting for it; the child is reaped in the background. False when it cannot be started.
bool shell_open(const std::string& target);

}  // namespace wnd_system
