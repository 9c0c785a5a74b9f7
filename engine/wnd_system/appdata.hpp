#pragma once
// The per-user folder and the operating-system version text, used before anything else at start.

#include <string>

namespace wnd_system {

// The per-user folder `name` under $XDG_CONFIG_HOME, or ~/.config when that is unset, empty or
// relative. The folder is not created here. Throws std::runtime_error when neither variable gives
// an absolute folder.
std::string get_appdata_folder(const char* name);

// "major.minor.build description": the kernel release numbers from uname, one blank, then the
// PRETTY_NAME of os-release (the text ends with the blank when there is none). Empty when uname fails.
std::string get_os_version();

}  // namespace wnd_system
