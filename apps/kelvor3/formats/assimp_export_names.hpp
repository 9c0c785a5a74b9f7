#pragma once

// The names handed to Assimp's exporters: the objects' (their nodes and meshes) and the texture
// references. Some exporters write them into their text as they stand, or escape them in ways
// their format does not allow: the X3D one puts them raw into XML attributes (DEF, and url, an
// MFString it quotes), the assxml one escapes the five markup characters but no control
// characters, the assjson one writes a quote as \' and control characters raw; and the JSON of
// glTF and assjson, like XML, must be UTF-8. Each name is spelled here for the exporter that
// takes it, so that the file stays well-formed; a name that needs none of this is handed over
// byte for byte as it is, and the other exporters get every name as it is.

#include <string>
#include <string_view>

namespace kelvor3 {

// name as the exporter format (its Assimp id) is given it: for "x3d" as the text of an XML
// attribute value (xml_attribute_text); for "assxml" with control characters other than tab,
// line feed and carriage return as '_'; for these two and "gltf2", "glb2" and "assjson", a byte
// that is no part of a UTF-8 sequence taken as the Latin-1 character, and the whole cut to what
// an aiString holds (1023 bytes, as the exporter writes them out), never inside a character.
std::string export_name(std::string_view format, std::string_view name);

// texture (a file name beside the model) as the exporter format is given it: for "x3d" as the
// text of one MFString value (\" for a double quote, \\ for a backslash) in an XML attribute
// value, for "gltf2" and "glb2" as the URI it is; for these, control characters and bytes that
// are no part of a UTF-8 sequence percent-encoded ("%E4"), so that a reader that decodes the
// URI finds the file. "assxml" and "assjson" as export_name; other formats: texture as it is.
std::string export_texture(std::string_view format, std::string_view texture);

// Mends the text the exporter format wrote where no spelling of a name can keep it well-formed:
// inside the JSON strings of "assjson" a \' becomes ' and a control character \u00XX. Other
// formats, and text without them, stay as they are.
void mend_exported_text(std::string_view format, std::string& text);

} // namespace kelvor3
