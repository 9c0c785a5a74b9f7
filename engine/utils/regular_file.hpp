#pragma once
// Reading a whole file without blocking, and only when it is a regular file: whatever sits at the
// path (a FIFO, a device, a file of procfs) can neither stall nor flood the reader.

#include <cstddef>
#include <string>

namespace utils {

enum class regular_file_status {
    read,         // a regular file, read whole
    missing,      // nothing at the path
    not_regular,  // a FIFO, device, socket, folder or file of procfs or sysfs: left alone
    unreadable,   // present but could not be opened or read
    too_large,    // a regular file holding more than the reader's limit: not read
};

// Reads the whole file at `path` into `bytes` (emptied first). The file is opened with
// O_NONBLOCK, so a FIFO or device there never blocks, and read only when it is a regular file;
// files of procfs and sysfs are not (their size says nothing of what they yield) and give
// not_regular. More than `limit` bytes are never read: a longer file gives too_large and no bytes.
regular_file_status read_regular_file(const std::string& path, std::string& bytes,
                                      std::size_t limit = std::size_t(-1));

// True when the open file `fd` is a regular file, and not one of procfs or sysfs.
bool is_regular_file(int fd);

// True when `path` (symbolic links followed) names something that is not a regular file.
bool names_non_regular_file(const std::string& path);

}  // namespace utils
