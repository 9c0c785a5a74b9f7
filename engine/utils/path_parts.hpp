#pragma once
// Splitting a path into its folder and its file name, on the text alone (no file system access).

#include <cstddef>
#include <string>
#include <string_view>

namespace utils {

// Separators: paths as this system gives them (a '\\' is part of a name), and paths that may
// come from Windows.
inline constexpr std::string_view slash = "/";
inline constexpr std::string_view any_slash = "/\\";

// Where path's file name starts: one past its last separator (one of separators), 0 without one.
std::size_t file_name_start(std::string_view path, std::string_view separators = slash);

// path up to and including its last separator; "" without one ("d/a.obj" -> "d/", "a.obj" -> "").
std::string folder_part(std::string_view path, std::string_view separators = slash);

// The folder that holds path as open() takes it: "." without a '/', "/" for a file in the root,
// else the text before the last '/' ("d/e/a" -> "d/e").
std::string containing_folder(std::string_view path);

}  // namespace utils
