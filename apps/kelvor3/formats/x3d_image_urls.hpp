#pragma once
// The url fields of an X3D model's image textures, read from the model's XML text itself: Assimp
// hands over only one file name per texture, spelled its own way, while a url is a list of URIs.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvor3 {

// Deepest element nesting x3d_image_texture_urls reads: the XML reader follows elements by
// recursion, and a deeper document would exhaust the stack.
inline constexpr std::size_t x3d_deepest_nesting = 1000;

// The url attributes of the ImageTexture elements of the X3D document text, XML entities and
// character references decoded, in document order. None when boost's XML reader refuses the
// text (not well-formed), when it nests elements deeper than x3d_deepest_nesting, or when
// reading it would take more than memory_budget bytes (1 KiB per element, attribute and run of
// text, and 4 bytes per byte of text).
std::vector<std::string> x3d_image_texture_urls(std::string_view document, std::uint64_t memory_budget);

} // namespace kelvor3
