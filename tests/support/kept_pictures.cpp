#include "support/kept_pictures.hpp"

#include <cstdlib>

#include "support/app_driver.hpp"
#include "support/temp_dir.hpp"

namespace test_support {

namespace {

// Where the picture `name` is kept; empty when pictures are not kept.
std::string kept_path(const std::string& name) {
  const char* folder = std::getenv("KELVOR_TEST_PICTURES");
  return folder && folder[0] ? std::string(folder) + "/" + name : std::string();
}

}  // namespace

void keep_picture(const rgb_image& image, const std::string& name) {
  if (const std::string path = kept_path(name); !path.empty()) image.save_png(path);
}

void keep_picture_file(const std::string& path, const std::string& name) {
  if (const std::string to = kept_path(name); !to.empty()) write_file(to, read_file(path));
}

}  // namespace test_support
