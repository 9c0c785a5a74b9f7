#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelvor3/formats/texture_uri.hpp"

namespace {

TEST(texture_uri, an_image_uri_means_its_decoded_name_and_the_name_as_it_stands) {
  struct uri_case {
    std::string uri;
    std::vector<std::string> files;
  };
  const uri_case cases[] = {
      {"Chair.png", {"Chair.png"}},
      {"Old%20Chair.png", {"Old%20Chair.png", "Old Chair.png"}},
      {"Stuhl%20%C3%A4.png", {"Stuhl%20%C3%A4.png", "Stuhl \xC3\xA4.png"}},
      {"tex/a%2fb%2F.png", {"tex/a%2fb%2F.png", "tex/a/b/.png"}},
      {"100%25.png", {"100%25.png", "100%.png"}},
      {"Chair%2E", {"Chair%2E", "Chair."}},
      // Escapes that are none stay as they stand.
      {"100%.png", {"100%.png"}},
      {"a%zz%2", {"a%zz%2"}},
      {"%4", {"%4"}},
      // A name with a NUL names no file.
      {"x%00.png", {"x%00.png"}},
      // A data URI holds its image.
      {"data:image/png;base64,iVBORw0KGgo=", {}},
      {"DATA:,x", {}},
  };
  for (const uri_case& c : cases)
    EXPECT_EQ(kelvor3::uri_file_names(c.uri), c.files) << c.uri;
}

}  // namespace
