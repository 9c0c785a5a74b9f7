#pragma once
// Formats that name their images by URI (glTF, X3D) percent-encode them: the image "Old
// Chair.png" is named "Old%20Chair.png". The files such a name may mean, for the rule that no
// output replaces a file an input model uses.

#include <string>
#include <string_view>
#include <vector>

namespace kelvor3 {

// The file names a texture name given as a URI may mean: none for a "data:" URI (the image is
// in the name itself); else the name as it stands (as tools that do not encode write it) and,
// when it holds a valid percent-escape, the decoded name too, unless that holds a NUL. Invalid
// escapes ("100%.png") are kept as they stand. A "file:" URI adds its path the same two ways
// ("file:a.png" the relative "a.png"; "file:///d/a.png" and "file://localhost/d/a.png" "/d/a.png").
std::vector<std::string> uri_file_names(std::string_view uri);

// uri with its valid percent-escapes decoded ("Old%20Chair.png": "Old Chair.png"); invalid ones
// ("100%.png") are kept as they stand.
std::string percent_decoded(std::string_view uri);

}  // namespace kelvor3
