#pragma once
// Whole-file memory mappings: one for reading an existing file, one for writing a new file whose
// exact length is known in advance. A failed mapping has null data; callers treat it as a missing file.

#include <cstddef>
#include <string>

namespace utils {

// Read-only mapping of a whole file. data is null when the file is missing, unreadable, empty or
// not a regular file (opening never blocks, even on a FIFO).
// size is the low 32 bits of the file size.
struct mapped_file {
  int file = -1;
  const void* data = nullptr;
  unsigned size = 0;
  std::size_t mapped_bytes = 0;

  mapped_file() = default;
  explicit mapped_file(const char* path);
  explicit mapped_file(const std::string& path) : mapped_file(path.c_str()) {}
  mapped_file(mapped_file&& other) noexcept;
  mapped_file& operator=(mapped_file&& other) noexcept;
  mapped_file(const mapped_file&) = delete;
  mapped_file& operator=(const mapped_file&) = delete;
  ~mapped_file();
};

// Creates (or truncates) the file at `path`, extends it to `size` bytes and maps it for writing.
// On failure file is -1, data null and size 0 (a size of 0 always fails, leaving the file empty).
// The caller fills data; the destructor unmaps and closes, and the file keeps exactly size bytes.
struct mapped_output_file {
  int file = -1;
  void* data = nullptr;
  unsigned size = 0;

  mapped_output_file() = default;
  mapped_output_file(const char* path, unsigned size);
  mapped_output_file(const std::string& path, unsigned size) : mapped_output_file(path.c_str(), size) {}
  mapped_output_file(mapped_output_file&& other) noexcept;
  mapped_output_file& operator=(mapped_output_file&& other) noexcept;
  mapped_output_file(const mapped_output_file&) = delete;
  mapped_output_file& operator=(const mapped_output_file&) = delete;
  ~mapped_output_file();
};

}  // namespace utils
