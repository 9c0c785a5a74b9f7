#pragma once
// Where the interactive program finds its help page.

#include <string>

namespace wnd_system {

// The folder of the running program's executable ("/" for the root, else without a trailing
// '/'); empty when the system does not tell.
std::string executable_folder();

// "help.html" beside the running program's executable (the build and the install put it there);
// just "help.html" when the executable's folder is unknown.
std::string help_document_path();

}  // namespace wnd_system
