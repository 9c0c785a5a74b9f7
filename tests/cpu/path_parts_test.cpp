/*
 * Table-driven GoogleTest checks of three path helpers: folder_part keeps everything up to and
 * including the last separator, file_name_start gives the index just past it, and
 * containing_folder gives the folder without its trailing separator. The cases show that
 * utils::slash treats only '/' as a separator, while utils::any_slash also treats a backslash as
 * one.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "utils/path_parts.hpp"

namespace {

TEST(path_parts, the_folder_part_ends_at_the_last_separator) {
  struct folder_case {
    std::string path;
    std::string_view separators;
    std::string folder;
  };
  // With no separator the folder is empty, so "a\\b/c\\model.obj" under slash ends after "a\\b/",
  // its last '/'.
  const folder_case cases[] = {
      {"out/model.obj", utils::slash, "out/"},
      {"/model.obj", utils::slash, "/"},
      {"d/", utils::slash, "d/"},
      {"model.obj", utils::slash, ""},
      {"", utils::slash, ""},
      // On this system a backslash is part of a name.
      {"a\\b/c\\model.obj", utils::slash, "a\\b/"},
      {"sub\\model.obj", utils::slash, ""},
      // Paths that may come from Windows.
      {"a\\b/c\\model.obj", utils::any_slash, "a\\b/c\\"},
      {"sub\\model.obj", utils::any_slash, "sub\\"},
      {"model.obj", utils::any_slash, ""},
  };
  for (const folder_case& c : cases)
    EXPECT_EQ(utils::folder_part(c.path, c.separators), c.folder) << c.path << " | " << c.separators;
}

TEST(path_parts, the_file_name_starts_past_the_last_separator) {
  struct name_case {
    std::string path;
    std::string_view separators;
    std::size_t start;
  };
  // With no separator the start is 0; "d/" gives 2, its full length, and "x/d\\a" under any_slash
  // gives 4.
  const name_case cases[] = {
      {"d/a", utils::slash, 2},   {"a", utils::slash, 0},         {"d/", utils::slash, 2},
      {"", utils::slash, 0},      {"d\\a", utils::slash, 0},      {"d\\a", utils::any_slash, 2},
      {"x/d\\a", utils::any_slash, 4},
  };
  for (const name_case& c : cases)
    EXPECT_EQ(utils::file_name_start(c.path, c.separators), c.start) << c.path << " | " << c.separators;
}

TEST(path_parts, the_containing_folder_is_one_open_takes) {
  struct folder_case {
    std::string path;
    std::string folder;
  };
  // A path with no '/' gives "." and a root path keeps "/"; "d\\a" gives "." because a backslash
  // is not a separator here.
  const folder_case cases[] = {
      {"a.obj", "."}, {"/a.obj", "/"}, {"d/e/a", "d/e"}, {"d/", "d"}, {"d\\a", "."},
  };
  for (const folder_case& c : cases) EXPECT_EQ(utils::containing_folder(c.path), c.folder) << c.path;
}

}  // namespace
