#pragma once
// The cursor shape the application object shows during long operations.

namespace wnd_system {

// Shows the wait cursor (true) or the arrow (false) over the program's windows.
void show_wait_cursor(bool wait);

}  // namespace wnd_system
