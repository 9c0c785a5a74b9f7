// The running executable's folder, from /proc/self/exe.

#include "wnd_system/help_document.hpp"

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
        if (std::size_t(length) < buffer.size()) {
            const std::string path(buffer.data(), std::size_t(length));
            const std::size_t slash = path.find_last_of('/');
            if (slash == std::string::npos)
                return {};
            return slash == 0 ? std::string("/") : path.substr(0, slash);
        }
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
