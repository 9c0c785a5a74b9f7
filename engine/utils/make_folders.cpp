#include "utils/make_folders.hpp"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace utils {

namespace {

// Why a level that mkdir failed to make with mkdir_error cannot hold files: 0 when it is a folder
// all the same (or a link to one; some file systems refuse mkdir before they look); for a level
// that is taken, ENOTDIR when another file takes it, as opening a path through it says, else the
// reason stat gives; otherwise mkdir_error.
int level_error(const std::string& level, int mkdir_error)
{
    struct stat info;
    const bool there = ::stat(level.c_str(), &info) == 0;
    const int stat_error = errno;
    if (there && S_ISDIR(info.st_mode))
        return 0;
    if (mkdir_error != EEXIST)
        return mkdir_error;
    return there ? ENOTDIR : stat_error;
}

}  // namespace

std::string make_folders(const std::string& folder)
{
    std::vector<std::string> made;
    // Each level ends before a '/' or at the end; a root or a repeated or final '/' ends none.
    for (std::size_t end = 1; end <= folder.size(); ++end) {
        if ((end < folder.size() && folder[end] != '/') || folder[end - 1] == '/')
            continue;
        const std::string level = folder.substr(0, end);
        if (::mkdir(level.c_str(), 0777) == 0) {
            made.push_back(level);
            continue;
        }
        const int error = level_error(level, errno);
        if (error == 0)
            continue;
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            ::rmdir(it->c_str());
        return std::strerror(error);
    }
    return {};
}

}  // namespace utils
