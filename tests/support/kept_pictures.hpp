#pragma once
// Pictures a test keeps for a person to look at: written into the folder the environment variable
// KELVOR_TEST_PICTURES names (e.g. KELVOR_TEST_PICTURES=$PWD/pictures ctest ...), and nowhere when
// it is unset or empty, so that a run of the tests leaves no file behind.

#include <string>

namespace test_support {

struct rgb_image;

// Keeps image as the PNG file `name`.
void keep_picture(const rgb_image& image, const std::string& name);

// Keeps a copy of the picture file at path as `name`.
void keep_picture_file(const std::string& path, const std::string& name);

}  // namespace test_support
