#pragma once

// Strings of STEP files (ISO 10303-21) and the header Assimp's STEP exporter writes: it puts the
// file's own name raw into FILE_NAME('...'), where a quote would end the string early.

#include <string>
#include <string_view>

namespace kelvor3 {

// text as the characters between the quotes of a STEP string: a quote doubled (''), a backslash
// doubled (\\), the other characters of 32 to 126 as they are; the others, which a STEP string
// holds only through control directives: a UTF-8 character past U+007F as \X2\hhhh\X0\ (past
// U+FFFF \X4\hhhhhhhh\X0\), a control character, DEL or a byte that is no part of a UTF-8
// sequence as \X\hh (the byte as the ISO 8859-1 character), hex digits upper-case.
std::string step_string_text(std::string_view text);

// Mends the header of text, a STEP file Assimp's exporter wrote for path: the name it writes
// into FILE_NAME (the file name of path without its extension, then ".stp") is written as
// step_string_text spells it. Text that does not start as that exporter's does stays as it is.
void mend_step_file_name(std::string& text, std::string_view path);

} // namespace kelvor3
