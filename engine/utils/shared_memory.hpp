#pragma once
// A block of anonymous shared memory (a memfd): written once by one process, mapped read-only by
// others that get its descriptor. The pages live until the last mapping and descriptor are gone.

#include <cstddef>
#include <string_view>

namespace utils {

class shared_memory {
public:
  // No block (null data, no descriptor).
  shared_memory() = default;

  // A new block of `size` bytes (> 0) of zeroes, mapped for writing, its pages already present.
  // The descriptor is close-on-exec. Throws std::system_error.
  static shared_memory create(std::size_t size);

  // Maps the whole block behind `fd` read-only, its pages already present, and owns fd from then
  // on (it is closed on failure too). Throws std::system_error (also for an empty block).
  static shared_memory map_read_only(int fd);

  shared_memory(shared_memory&& other) noexcept;
  shared_memory& operator=(shared_memory&& other) noexcept;
  shared_memory(const shared_memory&) = delete;
  shared_memory& operator=(const shared_memory&) = delete;
  // Unmaps and closes the descriptor.
  ~shared_memory();

  // The mapping; writable only for a block made by create.
  char* data() const { return bytes_; }
  std::size_t size() const { return size_; }
  std::string_view view() const { return {bytes_, size_}; }

  // The descriptor to pass on, -1 when closed or none.
  int fd() const { return fd_; }

  // Closes the descriptor; the mapping stays.
  void close_fd();

private:
  char* bytes_ = nullptr;
  std::size_t size_ = 0;
  int fd_ = -1;
};

}  // namespace utils
