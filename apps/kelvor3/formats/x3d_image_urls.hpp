#pragma once
// The url fields of an X3D model's image textures, read from the model's XML text itself: Assimp
// hands over only one file name per texture, spelled its own way, while a url is a list of URIs.

#include <string>
#include <string_view>
#include <vector>

namespace kelvor3 {

// The url attributes of the ImageTexture elements of the X3D document text, in document order,
// with XML's entity and character references decoded and its blanks in attribute values (tab,
// line feed, carriage return) read as spaces. Comments, CDATA sections, processing instructions
// and the document type are passed over. One pass over the text without recursion: a damaged
// document gives the urls of the start tags it holds whole, however deep its elements nest.
std::vector<std::string> x3d_image_texture_urls(std::string_view document);

// The file names an X3D url field may mean (its attribute text, XML entities decoded): those
// uri_file_names gives for each of its values, each name once. The values of the list stand in
// double quotes, apart by blanks or commas, with \" and \\ for a quote and a backslash inside
// ('"a.png" "b.png"'); a text that does not begin with a quote is one value as it stands, blanks
// at its ends aside ("Chair.png"). After a quote left open or text outside quotes the list ends.
std::vector<std::string> x3d_url_file_names(std::string_view url);

} // namespace kelvor3
