#include "kelvor3/scene/input_files.hpp"

#include <sys/stat.h>

#include <boost/filesystem/operations.hpp>

#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

#include "utils/reason_text.hpp"

namespace kelvor3 {

namespace {

// What same_file compares of one path, found once: its inode when it exists, and its resolved
// absolute path.
struct file_key {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    bool resolved = false;
    boost::filesystem::path canonical;
};

file_key key_of(const std::string& path)
{
    file_key key;
    struct stat info{};
    if (::stat(path.c_str(), &info) == 0) {
        key.exists = true;
        key.device = info.st_dev;
        key.inode = info.st_ino;
    }
    boost::system::error_code ec;
    key.canonical = boost::filesystem::weakly_canonical(boost::filesystem::absolute(path), ec);
    key.resolved = !ec;
    return key;
}

bool same_key(const file_key& a, const file_key& b)
{
    if (a.exists && b.exists)
        return a.device == b.device && a.inode == b.inode;
    return a.resolved && b.resolved && a.canonical == b.canonical;
}

} // namespace

bool same_file(const std::string& a, const std::string& b)
{
    return same_key(key_of(a), key_of(b));
}

std::string find_overwrite_refusal(const std::vector<std::string>& paths, const std::vector<input_file>& inputs)
{
    // Each input is looked at once; every path is then found among them by its inode or by its
    // resolved path, the first input of a kind kept.
    std::map<std::pair<dev_t, ino_t>, std::size_t> by_inode;
    std::unordered_map<std::string, std::size_t> by_path, missing_by_path;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const file_key key = key_of(inputs[i].path);
        if (key.exists)
            by_inode.emplace(std::pair(key.device, key.inode), i);
        if (key.resolved) {
            by_path.emplace(key.canonical.string(), i);
            if (!key.exists)
                missing_by_path.emplace(key.canonical.string(), i);
        }
    }
    for (const std::string& path : paths) {
        const file_key key = key_of(path);
        std::optional<std::size_t> found;
        if (key.exists) {
            if (auto it = by_inode.find(std::pair(key.device, key.inode)); it != by_inode.end())
                found = it->second;
        }
        const auto& named = key.exists ? missing_by_path : by_path;
        if (key.resolved) {
            if (auto it = named.find(key.canonical.string()); it != named.end() && (!found || it->second < *found))
                found = it->second;
        }
        if (!found)
            continue;
        const input_file& input = inputs[*found];
        if (input.path == input.model)
            return "refusing to write " + utils::quoted_text(path) + " over the input model " +
                   utils::quoted_text(input.model);
        return "refusing to write " + utils::quoted_text(path) + " over " + utils::quoted_text(input.path) +
               ", which the input model " + utils::quoted_text(input.model) + " uses";
    }
    return {};
}

} // namespace kelvor3
