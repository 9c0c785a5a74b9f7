#pragma once

// File names as the models that name their files by URI refer to them (glTF's images and buffers,
// X3D's texture urls): one segment of a relative URI reference, every byte a segment cannot hold
// as it stands percent-encoded, so that a reader that decodes the reference finds the file.

#include <string>
#include <string_view>

namespace kelvor3 {

// Whether byte b stands for itself in the first segment of a relative URI reference: letters,
// digits, "-._~", "!$&'()*+,;=" and '@'. Every other byte (a blank, '%', a quote, '#', '?', ':',
// '/', a control or non-ASCII byte, ...) is percent-encoded.
bool stays_in_uri_segment(char b);

// Appends name to out with each byte that does not stay as itself written as '%' and two
// upper-case hex digits ("Old Chair.png": "Old%20Chair.png", UTF-8 "ä": "%C3%A4").
void append_uri_segment(std::string& out, std::string_view name);

// name as a URI segment (append_uri_segment).
std::string uri_segment(std::string_view name);

} // namespace kelvor3
