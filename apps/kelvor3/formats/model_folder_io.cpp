/*
 * Gives an Assimp import its file access: the model file itself, plus regular files under the
 * model's resolved folder, opened read-only. Open turns a path into a side-file name,
 * percent-decoding it when only the decoded spelling exists. It then resolves links, checks that
 * the result is inside the folder, and opens it through open_regular. The first refused open is
 * kept in refused, and each side file opened is listed once in side_files. Exists runs the same
 * checks through side_file_fault but records nothing.
 */
#include "kelvor3/formats/model_folder_io.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <assimp/DefaultIOStream.h>

#include "kelvor3/formats/texture_uri.hpp"

#include "utils/path_parts.hpp"

namespace kelvor3 {

namespace {

// The path with every symbolic link and "." or ".." resolved; "" when it does not exist.
std::string resolved(const std::string& path)
{
    // With a null buffer, realpath allocates the result, so it must be released with free.
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return {};
    std::string out(real);
    std::free(real);
    return out;
}

// A separator must follow the prefix, with at least one character after it. For folder "/m",
// "/m/x" is inside, while "/mx" and "/m" itself are not.
bool inside(const std::string& folder, const std::string& path)
{
    if (folder == "/")
        return path.size() > 1 && path.front() == '/';
    return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

bool writes(const char* mode)
{
    // Any of 'w', 'a' or '+' counts as writing; a null mode counts as read-only.
    return std::strpbrk(mode ? mode : "", "wa+") != nullptr;
}

// A read-only stream over a file this IO system opened itself.
struct file_stream : Assimp::DefaultIOStream
{
    file_stream(FILE* file, const std::string& name) : Assimp::DefaultIOStream(file, name) {}
};

// Opens the regular file at path for reading without waiting on it (a FIFO or device is never
// opened for use); null, errno kept, when it cannot be opened or is no regular file.
FILE* open_regular(const std::string& path, bool& not_regular)
{
    not_regular = false;
    struct stat named{};
    // Checking before the open means a FIFO or device is never opened. The fstat below checks
    // again in case the path changed in between.
    if (::stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode)) {
        not_regular = true;
        return nullptr;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return nullptr;
    struct stat info{};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        not_regular = true;
        ::close(fd);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* file = ::fdopen(fd, "rb");
    if (!file)
        ::close(fd);
    return file;
}

} // namespace

std::string side_file_fault(const std::string& folder, const std::string& path)
{
    // A missing file has no fault, so the importer reports it as missing.
    const std::string real = resolved(path);
    if (real.empty())
        return {};
    if (!inside(folder, real))
        return "is outside the model's folder";
    struct stat info{};
    if (::stat(real.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return "is not a regular file";
    return {};
}

model_folder_io::model_folder_io(const std::string& model_path)
    : model(model_path), model_folder(utils::folder_part(model_path)), model_resolved(resolved(model_path)),
      folder(resolved(utils::containing_folder(model_path)))
{
}

std::string model_folder_io::side_file_path(const char* path) const
{
    const std::string_view named = path;
    // Only a name under the model's folder that does not exist as given is tried decoded. For
    // example, "d/Old%20Chair.bin" becomes "d/Old Chair.bin".
    if (!named.starts_with(model_folder) || ::access(path, F_OK) == 0)
        return path;
    const std::string decoded = model_folder + percent_decoded(named.substr(model_folder.size()));
    // access would stop at an embedded NUL, so such a decoding is never used.
    if (decoded.find('\0') != std::string::npos || ::access(decoded.c_str(), F_OK) != 0)
        return path;
    return decoded;
}

bool model_folder_io::is_model(const char* path) const
{
    if (model == path)
        return true;
    const std::string real = resolved(path);
    return !real.empty() && real == model_resolved;
}

bool model_folder_io::Exists(const char* path) const
{
    if (!path)
        return false;
    if (is_model(path))
        return DefaultIOSystem::Exists(path);
    const std::string side_file = side_file_path(path);
    // A refused file reads as missing here, and nothing is recorded.
    return !resolved(side_file).empty() && side_file_fault(folder, side_file).empty();
}

Assimp::IOStream* model_folder_io::Open(const char* path, const char* mode)
{
    if (!path)
        return nullptr;
    const bool model_file = is_model(path);
    // A write is refused anyway, so its name is kept exactly as given.
    const std::string named = model_file || writes(mode) ? std::string(path) : side_file_path(path);
    // A side file is opened by its resolved path, so that no link can be changed between the check
    // and the open.
    std::string fault, target = named;
    if (writes(mode)) {
        fault = "cannot be written by an import";
    } else if (!model_file) {
        target = resolved(named);
        if (target.empty())
            return nullptr;
        // If the containing folder could not be resolved, folder is empty and every side file is
        // refused.
        if (folder.empty() || !inside(folder, target))
            fault = "is outside the model's folder";
    }
    bool not_regular = false;
    FILE* file = fault.empty() ? open_regular(target, not_regular) : nullptr;
    if (not_regular)
        fault = "is not a regular file";
    if (!fault.empty()) {
        // Only the first refusal is kept.
        if (refused.empty())
            refused = (model_file ? "model file \"" : "side file \"") + named + "\" " + fault;
        return nullptr;
    }
    // An open that fails without a fault, for example because the file vanished, leaves no
    // refusal.
    if (!file)
        return nullptr;
    if (!model_file && std::find(side_files.begin(), side_files.end(), named) == side_files.end())
        side_files.emplace_back(named);
    // The stream carries the requested name, not the resolved one.
    return new file_stream(file, named);
}

} // namespace kelvor3
