#include "utils/shared_memory.hpp"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace utils {

namespace {

[[noreturn]] void fail(int error, const char* what) { throw std::system_error(error, std::generic_category(), what); }

// Maps size bytes of fd, asking for every page at once (one call instead of a fault per page).
char* map(int fd, std::size_t size, int protection) {
  void* p = ::mmap(nullptr, size, protection, MAP_SHARED | MAP_POPULATE, fd, 0);
  if (p == MAP_FAILED) fail(errno, "mapping shared memory");
  return static_cast<char*>(p);
}

}  // namespace

shared_memory shared_memory::create(std::size_t size) {
  if (size == 0) fail(EINVAL, "making shared memory of no bytes");
  shared_memory block;
  block.fd_ = ::memfd_create("kelvor", MFD_CLOEXEC);
  if (block.fd_ < 0) fail(errno, "making shared memory");
  if (::ftruncate(block.fd_, static_cast<off_t>(size)) != 0) fail(errno, "sizing shared memory");
  block.bytes_ = map(block.fd_, size, PROT_READ | PROT_WRITE);
  block.size_ = size;
  return block;
}

shared_memory shared_memory::map_read_only(int fd) {
  shared_memory block;
  block.fd_ = fd;
  struct stat st;
  if (::fstat(fd, &st) != 0) fail(errno, "reading the size of shared memory");
  if (st.st_size <= 0) fail(EINVAL, "mapping empty shared memory");
  block.bytes_ = map(fd, static_cast<std::size_t>(st.st_size), PROT_READ);
  block.size_ = static_cast<std::size_t>(st.st_size);
  return block;
}

shared_memory::shared_memory(shared_memory&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)),
      size_(std::exchange(other.size_, 0u)),
      fd_(std::exchange(other.fd_, -1)) {}

shared_memory& shared_memory::operator=(shared_memory&& other) noexcept {
  if (this != &other) {
    shared_memory old(std::move(*this));
    bytes_ = std::exchange(other.bytes_, nullptr);
    size_ = std::exchange(other.size_, 0u);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

shared_memory::~shared_memory() {
  if (bytes_) ::munmap(bytes_, size_);
  close_fd();
}

void shared_memory::close_fd() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace utils
