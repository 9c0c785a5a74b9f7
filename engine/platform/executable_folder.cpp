// The running executable's folder, from /proc/self/exe.

#include "wnd_system/help_document.hpp"

#include "utils/path_parts.hpp"

#include <unistd.h>

#include <vector>

namespace wnd_system {

std::string executable_folder()
{
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return {};
        // The link holds an absolute path: its folder is never empty.
        if (std::size_t(length) < buffer.size())
            return utils::containing_folder(std::string_view(buffer.data(), std::size_t(length)));
        buffer.resize(buffer.size() * 2);
    }
}

std::string help_document_path()
{
    const std::string folder = executable_folder();
    if (folder.empty())
        return "help.html";
    return folder.back() == '/' ? folder + "help.html" : folder + "/help.html";
}

}  // namespace wnd_system
