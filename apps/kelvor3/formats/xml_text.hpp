#pragma once

// Names as the text of XML attribute values (COLLADA's name attributes, the X3D written through
// Assimp): whatever a name holds, the document stays well-formed and a reader gets the name back
// (but for the control characters XML cannot carry, and bytes that are not UTF-8).

#include <string>
#include <string_view>

namespace kelvor3 {

// Appends code point code as it stands in an attribute value: '&', '<', '>' and both quotes as
// entity references, tab, line feed and carriage return as character references (a reader
// would take them for blanks), other control characters (below 32), which XML cannot carry, as '_'.
void append_xml_attribute_char(std::string& out, unsigned code);

// name as the text of an attribute value: each character as append_xml_attribute_char writes it,
// a byte that is no part of a UTF-8 sequence (see utf8_sequence) taken as the Latin-1 character.
std::string xml_attribute_text(std::string_view name);

} // namespace kelvor3
