#include "kelvor3/formats/assimp_export_names.hpp"

#include "kelvor3/formats/text_encoding.hpp"
#include "kelvor3/formats/xml_text.hpp"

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

void append_percent_encoded(std::string& out, std::string_view bytes)
{
    for (char b : bytes) {
        const auto v = static_cast<unsigned char>(b);
        out += '%';
        out += hex_digits[v >> 4];
        out += hex_digits[v & 15];
    }
}

// Appends what the character becomes in the spelling how.
void append_spelled(std::string& out, const name_char& c, spelling how)
{
    const bool control = c.utf8 && c.code < 0x20;
    switch (how) {
    case spelling::x3d_name:
        append_xml_attribute_char(out, c.code);
        return;
    case spelling::x3d_url:
        if (!c.utf8 || control) {
            append_percent_encoded(out, c.bytes);
            return;
        }
        if (c.code == '"' || c.code == '\\')
            out += '\\';
        append_xml_attribute_char(out, c.code);
        return;
    case spelling::assxml:
        if (control && c.code != '\t' && c.code != '\n' && c.code != '\r') {
            out += '_';
            return;
        }
        break;
    case spelling::json_uri:
        if (!c.utf8 || control) {
            append_percent_encoded(out, c.bytes);
            return;
        }
        break;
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
        const std::size_t length = utf8_sequence(name, i, c.code);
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

} // namespace kelvor3
