#include "utils/replace_file.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace utils {

file_replacement::file_replacement(const std::string& target) : path(target)
{
    if (path.empty())
        return;
    // A name of our own beside the target; O_EXCL makes sure we never write into someone else's
    // file, and the mode follows the umask like any newly created file.
    for (unsigned attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return;
    }
}

file_replacement::~file_replacement()
{
    discard();
}

void file_replacement::discard()
{
    if (fd < 0)
        return;
    ::close(fd);
    ::unlink(temp.c_str());
    fd = -1;
}

bool file_replacement::append(std::string_view bytes)
{
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (fd >= 0 && left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            discard();
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return fd >= 0;
}

bool file_replacement::commit()
{
    if (fd < 0)
        return false;
    bool ok = ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    fd = -1;
    if (ok)
        ok = std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

bool replace_file(const std::string& path, std::string_view bytes)
{
    file_replacement file(path);
    return file.append(bytes) && file.commit();
}

} // namespace utils
