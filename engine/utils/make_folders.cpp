#include "utils/make_folders.hpp"

#include "utils/path_parts.hpp"
#include "utils/replace_file.hpp"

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

// Makes every missing level of folder, each one made added to made; "" when the folder is there,
// else the reason why a level cannot be made (the levels made stay for the caller to remove).
std::string make_levels(const std::string& folder, std::vector<std::string>& made)
{
    // Each level ends before a '/' or at the end; a root or a repeated or final '/' ends none.
    for (std::size_t end = 1; end <= folder.size(); ++end) {
        if ((end < folder.size() && folder[end] != '/') || folder[end - 1] == '/')
            continue;
        const std::string level = folder.substr(0, end);
        if (::mkdir(level.c_str(), 0777) == 0) {
            made.push_back(level);
            continue;
        }
        if (const int error = level_error(level, errno); error != 0)
            return std::strerror(error);
    }
    return {};
}

// Removes the levels make_levels made, the deepest first.
void remove_levels(const std::vector<std::string>& made)
{
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        ::rmdir(it->c_str());
}

}  // namespace

folder_refusal make_folders_for(const std::string& path)
{
    folder_refusal refusal;
    std::vector<std::string> made;
    refusal.cannot_make = make_levels(folder_part(path), made);
    if (refusal.cannot_make.empty())
        refusal.cannot_write = replacement_refusal(path);
    if (!refusal.cannot_make.empty() || !refusal.cannot_write.empty())
        remove_levels(made);
    return refusal;
}

}  // namespace utils
