#pragma once

// The names handed to Assimp's exporters: the objects' (their nodes and meshes) and the texture
// references. Some exporters write them into their text as they stand, or escape them in ways
// their format does not allow: the X3D one puts them raw into XML attributes (DEF, and url, an
// MFString it quotes), the assxml one escapes the five markup characters but no control
// characters, the assjson one writes a quote as \' and control characters raw; and the JSON of
// glTF and assjson, like XML, must be UTF-8; glTF and X3D refer to files by URI. Each name is
// spelled here for the exporter that takes it, so that the file stays well-formed and its
// references name the files written; a name that needs none of this is handed over byte for byte
// as it is, and the other exporters get every name as it is.

#include <string>
#include <string_view>

namespace kelvor3 {

// name as the exporter format (its Assimp id) is given it: for "x3d" as the text of an XML
// attribute value (xml_attribute_text); for "assxml" with control characters other than tab,
// line feed and carriage return as '_'; for these two and "gltf2", "glb2" and "assjson", a byte
// that is no part of a UTF-8 sequence taken as the Latin-1 character, and the whole cut to what
// an aiString holds (1023 bytes, as the exporter writes them out), never inside a character.
std::string export_name(std::string_view format, std::string_view name);

// texture (a file name beside the model) as the exporter format is given it: for "gltf2", "glb2"
// and "x3d" as a relative URI reference, the name as one URI segment (uri_segment: "Old Chair.png"
// is "Old%20Chair.png", a UTF-8 "ä" "%C3%A4", a byte that is no UTF-8 "%E4"), so that a
// reader that decodes the URI finds the file; for "x3d" that URI as the text of an XML attribute
// value (the exporter quotes it as one MFString value, in which a URI needs no escapes).
// "assxml" and "assjson" as export_name; other formats: texture as it is.
std::string export_texture(std::string_view format, std::string_view texture);

// Mends the text the exporter format wrote where no spelling of a name can keep it well-formed:
// inside the JSON strings of "assjson" a \' becomes ' and a control character \u00XX. Other
// formats, and text without them, stay as they are.
void mend_exported_text(std::string_view format, std::string& text);

// Mends the text of a glTF (JSON) file whose buffer the exporter wrote beside it as the file
// named reference: the exporter refers to it by that name as it stands, which is no URI or names
// another file once decoded ("Old Chair.bin", "p%41.bin", which a reader takes for "pA.bin"); that
// reference of the "buffers" array becomes the name as a URI segment ("Old%20Chair.bin",
// "p%2541.bin"). A reference that is that already, and the rest of the text, stay as they are.
void mend_gltf_buffer_uri(std::string& text, std::string_view reference);

} // namespace kelvor3
