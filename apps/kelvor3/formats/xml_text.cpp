/*
 * Writes names as XML attribute text: xml_attribute_text splits the name into UTF-8 sequences and
 * passes each code point to append_xml_attribute_char, which writes markup characters and blanks
 * as references and other control characters as '_'.
 */
#include "kelvor3/formats/xml_text.hpp"

#include "kelvor3/formats/text_encoding.hpp"

#include "utils/utf8_sequence.hpp"

namespace kelvor3 {

void append_xml_attribute_char(std::string& out, unsigned code)
{
    switch (code) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    case '\'': out += "&apos;"; break;
    case '\t': out += "&#9;"; break;
    case '\n': out += "&#10;"; break;
    case '\r': out += "&#13;"; break;
    default:
        if (code < 0x20)
            out += '_';
        else
            append_utf8(out, code);
    }
}

std::string xml_attribute_text(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        unsigned code = 0;
        std::size_t len = utils::utf8_sequence(name, i, code);
        // A byte that begins no sequence counts as a character of its own value, so a lone 0xE9
        // becomes code 233 and is written as UTF-8.
        if (len == 0) {
            code = static_cast<unsigned char>(name[i]);
            len = 1;
        }
        i += len;
        append_xml_attribute_char(out, code);
    }
    return out;
}

} // namespace kelvor3
