#include "utils/regular_file.hpp"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace utils {

regular_file_status read_regular_file(const std::string& path, std::string& bytes, std::size_t limit)
{
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT ? regular_file_status::missing : regular_file_status::unreadable;
    struct stat info;
    if (!is_regular_file(fd) || ::fstat(fd, &info) != 0) {
        ::close(fd);
        return regular_file_status::not_regular;
    }
    // The size is only a hint: the file may grow while it is read.
    if (info.st_size > 0 && std::uintmax_t(info.st_size) > limit) {
        ::close(fd);
        return regular_file_status::too_large;
    }
    char buffer[65536];
    for (;;) {
        // bytes.size() <= limit here. One byte past the limit tells a file of exactly `limit`
        // bytes from a longer one.
        const std::size_t left = limit - bytes.size();
        const std::size_t room = left < sizeof buffer ? left + 1 : sizeof buffer;
        const ssize_t n = ::read(fd, buffer, room);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            bytes.clear();
            return regular_file_status::unreadable;
        }
        if (n == 0)
            break;
        bytes.append(buffer, std::size_t(n));
        if (bytes.size() > limit) {
            ::close(fd);
            bytes.clear();
            return regular_file_status::too_large;
        }
    }
    ::close(fd);
    return regular_file_status::read;
}

bool is_regular_file(int fd)
{
    struct stat info;
    struct statfs system;
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::fstatfs(fd, &system) == 0 &&
           system.f_type != PROC_SUPER_MAGIC && system.f_type != SYSFS_MAGIC;
}

bool names_non_regular_file(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

}  // namespace utils
