#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelvor3/formats/texture_uri.hpp"

namespace {

// A texture name given as a URI and the files it may mean.
struct uri_case {
  std::string uri;
  std::vector<std::string> files;
};

TEST(texture_uri, an_image_uri_means_its_decoded_name_and_the_name_as_it_stands) {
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

// A file URI names the file its path names, relative (beside the model) or absolute, in both
// spellings; the URI as it stands still counts as a name.
TEST(texture_uri, a_file_uri_means_the_file_its_path_names) {
  const uri_case cases[] = {
      {"file:Old%20Chair.png", {"file:Old%20Chair.png", "file:Old Chair.png", "Old%20Chair.png", "Old Chair.png"}},
      {"FILE:Chair.png", {"FILE:Chair.png", "Chair.png"}},
      {"file:///home/u/Old%20Chair.png",
       {"file:///home/u/Old%20Chair.png", "file:///home/u/Old Chair.png", "/home/u/Old%20Chair.png",
        "/home/u/Old Chair.png"}},
      {"File://LocalHost/home/u/Chair.png", {"File://LocalHost/home/u/Chair.png", "/home/u/Chair.png"}},
      {"file:/home/u/Chair.png", {"file:/home/u/Chair.png", "/home/u/Chair.png"}},
      {"file:x%00.png", {"file:x%00.png", "x%00.png"}},
      // Another host's file is none of this machine's, and an empty path names no file.
      {"file://server/home/u/Chair.png", {"file://server/home/u/Chair.png"}},
      {"file://localhost", {"file://localhost"}},
      {"file:", {"file:"}},
  };
  for (const uri_case& c : cases)
    EXPECT_EQ(kelvor3::uri_file_names(c.uri), c.files) << c.uri;
}

}  // namespace
