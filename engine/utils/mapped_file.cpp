#include "utils/mapped_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace utils {

mapped_file::mapped_file(const char* path) {
  // Without blocking: opening a FIFO for reading would wait for a writer.
  int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
    ::close(fd);
    return;
  }
  const std::size_t bytes = static_cast<std::size_t>(st.st_size);
  void* p = ::mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE, fd, 0);
  if (p == MAP_FAILED) {
    ::close(fd);
    return;
  }
  file = fd;
  data = p;
  mapped_bytes = bytes;
  size = static_cast<unsigned>(bytes);
}

mapped_file::mapped_file(mapped_file&& other) noexcept
    : file(std::exchange(other.file, -1)),
      data(std::exchange(other.data, nullptr)),
      size(std::exchange(other.size, 0u)),
      mapped_bytes(std::exchange(other.mapped_bytes, 0u)) {}

mapped_file& mapped_file::operator=(mapped_file&& other) noexcept {
  if (this != &other) {
    mapped_file old(std::move(*this));
    file = std::exchange(other.file, -1);
    data = std::exchange(other.data, nullptr);
    size = std::exchange(other.size, 0u);
    mapped_bytes = std::exchange(other.mapped_bytes, 0u);
  }
  return *this;
}

mapped_file::~mapped_file() {
  if (data) ::munmap(const_cast<void*>(data), mapped_bytes);
  if (file >= 0) ::close(file);
}

mapped_output_file::mapped_output_file(const char* path, unsigned bytes) {
  int fd = ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (bytes == 0 || ::ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
    ::close(fd);
    return;
  }
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    ::close(fd);
    return;
  }
  file = fd;
  data = p;
  size = bytes;
}

mapped_output_file::mapped_output_file(mapped_output_file&& other) noexcept
    : file(std::exchange(other.file, -1)),
      data(std::exchange(other.data, nullptr)),
      size(std::exchange(other.size, 0u)) {}

mapped_output_file& mapped_output_file::operator=(mapped_output_file&& other) noexcept {
  if (this != &other) {
    mapped_output_file old(std::move(*this));
    file = std::exchange(other.file, -1);
    data = std::exchange(other.data, nullptr);
    size = std::exchange(other.size, 0u);
  }
  return *this;
}

mapped_output_file::~mapped_output_file() {
  if (data) ::munmap(data, size);
  if (file >= 0) ::close(file);
}

}  // namespace utils
