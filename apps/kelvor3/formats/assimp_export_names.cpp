#include "kelvor3/formats/assimp_export_names.hpp"

#include "kelvor3/formats/text_encoding.hpp"
#include "kelvor3/formats/uri_segment.hpp"
#include "kelvor3/formats/xml_text.hpp"

#include "utils/utf8_sequence.hpp"

#include <charconv>
#include <cstddef>
#include <utility>

#include <assimp/types.h>

namespace kelvor3 {
namespace {

// What an aiString holds besides its closing NUL: Assimp cuts a longer text there.
constexpr std::size_t ai_string_capacity = sizeof(aiString::data) - 1;

// How an exporter is given a name.
enum class spelling { x3d_name, x3d_url, assxml, json_name, json_uri };

// One character of a name: a UTF-8 sequence with its code point, or a byte that starts none
// (its value in code).
struct name_char {
    std::string_view bytes;
    unsigned code = 0;
    bool utf8 = false;
};

const char hex_digits[] = "0123456789ABCDEF";

// Appends what the character becomes in the spelling how.
void append_spelled(std::string& out, const name_char& c, spelling how)
{
    const bool control = c.utf8 && c.code < 0x20;
    switch (how) {
    case spelling::x3d_name:
        append_xml_attribute_char(out, c.code);
        return;
    case spelling::x3d_url: {
        // A URI holds no double quote or backslash, so the MFString value needs no escapes of its
        // own; what stays of '&' and '\'' is escaped for the XML attribute.
        std::string uri;
        append_uri_segment(uri, c.bytes);
        for (char b : uri)
            append_xml_attribute_char(out, static_cast<unsigned char>(b));
        return;
    }
    case spelling::assxml:
        if (control && c.code != '\t' && c.code != '\n' && c.code != '\r') {
            out += '_';
            return;
        }
        break;
    case spelling::json_uri:
        append_uri_segment(out, c.bytes);
        return;
    case spelling::json_name:
        break;
    }
    if (c.utf8)
        out += c.bytes;
    else
        append_utf8(out, c.code); // the byte as the Latin-1 character
}

// The bytes the exporter writes for piece, the spelling of one character: the assxml exporter
// writes the markup characters as entity references.
std::size_t written_width(std::string_view piece, spelling how)
{
    if (how == spelling::assxml && piece.size() == 1)
        switch (piece[0]) {
        case '&': return 5;
        case '<':
        case '>': return 4;
        case '"':
        case '\'': return 6;
        default: break;
        }
    return piece.size();
}

// name spelled character by character; it stops before the character whose spelling would take
// it past what an aiString holds.
std::string spelled(std::string_view name, spelling how)
{
    std::string out, piece;
    std::size_t width = 0;
    for (std::size_t i = 0; i < name.size();) {
        name_char c;
        const std::size_t length = utils::utf8_sequence(name, i, c.code);
        c.utf8 = length != 0;
        c.bytes = name.substr(i, c.utf8 ? length : 1);
        if (!c.utf8)
            c.code = static_cast<unsigned char>(name[i]);
        i += c.bytes.size();
        piece.clear();
        append_spelled(piece, c, how);
        width += written_width(piece, how);
        if (width > ai_string_capacity)
            break;
        out += piece;
    }
    return out;
}

// The JSON string whose opening quote is at text[at]: its value, escapes decoded, and in end the
// position past its closing quote. False for a string that does not end, or holds an escape of a
// character past U+007F (the exporter writes those characters as they are).
bool json_string_at(std::string_view text, std::size_t at, std::string& value, std::size_t& end)
{
    value.clear();
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            end = i + 1;
            return true;
        }
        if (c != '\\') {
            value += c;
            continue;
        }
        if (++i >= text.size())
            return false;
        switch (text[i]) {
        case 'b': value += '\b'; break;
        case 'f': value += '\f'; break;
        case 'n': value += '\n'; break;
        case 'r': value += '\r'; break;
        case 't': value += '\t'; break;
        case 'u': {
            if (i + 4 >= text.size())
                return false;
            unsigned code = 0;
            const auto [past, error] = std::from_chars(text.data() + i + 1, text.data() + i + 5, code, 16);
            if (error != std::errc() || past != text.data() + i + 5 || code > 0x7F)
                return false;
            value += char(code);
            i += 4;
            break;
        }
        default: value += text[i]; // '"', '\\' and '/' stand for themselves
        }
    }
    return false;
}

} // namespace

std::string export_name(std::string_view format, std::string_view name)
{
    if (format == "x3d")
        return spelled(name, spelling::x3d_name);
    if (format == "assxml")
        return spelled(name, spelling::assxml);
    if (format == "gltf2" || format == "glb2" || format == "assjson")
        return spelled(name, spelling::json_name);
    return std::string(name);
}

std::string export_texture(std::string_view format, std::string_view texture)
{
    if (format == "x3d")
        return spelled(texture, spelling::x3d_url);
    if (format == "gltf2" || format == "glb2")
        return spelled(texture, spelling::json_uri);
    return export_name(format, texture);
}

void mend_exported_text(std::string_view format, std::string& text)
{
    if (format != "assjson")
        return;
    std::string out;
    out.reserve(text.size());
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!in_string) {
            in_string = c == '"';
            out += c;
        } else if (c == '\\' && i + 1 < text.size()) {
            // JSON knows no \' escape: the quote stands for itself.
            if (text[i + 1] != '\'')
                out += c;
            out += text[++i];
        } else if (static_cast<unsigned char>(c) < 0x20) {
            out += "\\u00";
            out += hex_digits[c >> 4];
            out += hex_digits[c & 15];
        } else {
            in_string = c != '"';
            out += c;
        }
    }
    text = std::move(out);
}

void mend_gltf_buffer_uri(std::string& text, std::string_view reference)
{
    const std::string uri = uri_segment(reference);
    if (uri == reference)
        return;
    // Neither this text nor `"uri": "` can stand inside a JSON string, where every '"' is escaped.
    const std::string_view buffers = "\"buffers\": [";
    std::size_t at = text.find(buffers);
    if (at == std::string::npos)
        return;
    at += buffers.size();
    // The members of the buffer objects, up to the end of the array: numbers, and the strings of
    // the keys and of their "uri" values.
    std::string key, value;
    for (;;) {
        const std::size_t quote = text.find_first_of("\"]", at);
        if (quote == std::string::npos || text[quote] == ']' || !json_string_at(text, quote, key, at))
            return;
        if (key != "uri")
            continue;
        const std::size_t value_at = text.find_first_not_of(" \t\r\n:", at);
        if (value_at == std::string::npos || text[value_at] != '"' || !json_string_at(text, value_at, value, at))
            return;
        if (value != reference)
            continue;
        text.replace(value_at + 1, at - value_at - 2, uri);
        at = value_at + uri.size() + 2;
    }
}

} // namespace kelvor3
