/*
 * Escapes text byte by byte for the inside of a STEP string, and uses that escaping to respell the
 * file name the exporter put into a header's FILE_NAME. mend_step_file_name rebuilds that name
 * from the path and checks that the header holds it exactly before replacing it.
 */
#include "kelvor3/formats/step_text.hpp"

#include "utils/path_parts.hpp"
#include "utils/utf8_sequence.hpp"

namespace kelvor3 {
namespace {

const char hex_digits[] = "0123456789ABCDEF";

void append_hex(std::string& out, unsigned value, int digits)
{
    // Most significant digit first: value 0xE4 with 4 digits gives "00E4".
    for (int d = digits - 1; d >= 0; --d)
        out += hex_digits[(value >> (4 * d)) & 15];
}

} // namespace

std::string step_string_text(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        unsigned code = 0;
        // Only a byte of 0x80 or more can start a multi-byte sequence; a length of 0 (no valid
        // UTF-8) falls through to the \X\hh escape. For example, "ä" (U+00E4) becomes
        // \X2\00E4\X0\.
        const std::size_t length = byte >= 0x80 ? utils::utf8_sequence(text, i, code) : 0;
        if (length != 0) {
            out += code > 0xFFFF ? "\\X4\\" : "\\X2\\";
            append_hex(out, code, code > 0xFFFF ? 8 : 4);
            out += "\\X0\\";
            i += length;
            continue;
        }
        if (byte == '\'' || byte == '\\') {
            out += char(byte);
            out += char(byte);
        } else if (byte >= 32 && byte <= 126) {
            out += char(byte);
        } else {
            out += "\\X\\";
            append_hex(out, byte, 2);
        }
        ++i;
    }
    return out;
}

void mend_step_file_name(std::string& text, std::string_view path)
{
    // The exporter's name: the part of path after its last '/' or '\\', up to its last '.'.
    std::string_view name = path.substr(utils::file_name_start(path, utils::any_slash));
    name = name.substr(0, name.rfind('.'));
    const std::string raw = std::string(name) + ".stp";
    const std::string spelled = step_string_text(raw);
    const std::string_view head = "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('STEP AP214'),'1');\nFILE_NAME('";
    // Nothing changes when the name needs no escaping, or when the header is not the exporter's
    // text followed by the raw name and the closing "','".
    if (spelled == raw || !text.starts_with(head) || text.compare(head.size(), raw.size(), raw) != 0 ||
        text.compare(head.size() + raw.size(), 3, "','") != 0)
        return;
    text.replace(head.size(), raw.size(), spelled);
}

} // namespace kelvor3
