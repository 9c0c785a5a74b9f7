#pragma once
// A temporary folder for one test: created empty under $TMPDIR (else /tmp), removed with all its
// content when the owner goes out of scope.

#include <set>
#include <string>

namespace test_support {

struct temp_dir {
  temp_dir();
  ~temp_dir();
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;

  // The folder's absolute path, without a trailing '/'.
  const std::string& path() const { return dir; }
  // path() + "/" + name.
  std::string file(const std::string& name) const { return dir + "/" + name; }

  std::string dir;
};

// Whole content of a file as bytes; empty when it cannot be read.
std::string read_file(const std::string& path);

// Writes bytes to a file, replacing it. Returns false when it cannot be written.
bool write_file(const std::string& path, const std::string& bytes);

// True when path names an existing file or folder.
bool exists(const std::string& path);

// The names of the files and folders in `folder` (empty when it cannot be read).
std::set<std::string> names_in(const std::string& folder);

}  // namespace test_support
