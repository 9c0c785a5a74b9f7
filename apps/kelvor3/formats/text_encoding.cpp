#include "kelvor3/formats/text_encoding.hpp"

namespace kelvor3 {

namespace {

constexpr std::uint32_t replacement_character = 0xFFFD;

// The unit of `width` bytes (2 or 4) at units[width * k] in the given byte order.
std::uint32_t unit_at(std::string_view units, std::size_t width, bool big_endian, std::size_t k)
{
    std::uint32_t value = 0;
    for (std::size_t b = 0; b < width; ++b) {
        const auto byte = static_cast<unsigned char>(units[width * k + (big_endian ? b : width - 1 - b)]);
        value = value << 8 | byte;
    }
    return value;
}

void convert_utf16(std::string_view units, bool big_endian, std::string& out)
{
    const auto unit = [&](std::size_t k) { return unit_at(units, 2, big_endian, k); };
    const std::size_t count = units.size() / 2;
    out.clear();
    // Text of ASCII (what OBJ text is) takes a byte per unit.
    out.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint32_t u = unit(k);
        if (u >= 0xD800 && u < 0xDC00 && k + 1 < count && unit(k + 1) >= 0xDC00 && unit(k + 1) < 0xE000) {
            append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (unit(k + 1) - 0xDC00));
            ++k;
        } else if (u >= 0xD800 && u < 0xE000) {
            append_utf8(out, replacement_character);
        } else {
            append_utf8(out, u);
        }
    }
}

void convert_utf32(std::string_view units, bool big_endian, std::string& out)
{
    const std::size_t count = units.size() / 4;
    out.clear();
    out.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint32_t u = unit_at(units, 4, big_endian, k);
        append_utf8(out, u > 0x10FFFF || (u >= 0xD800 && u < 0xE000) ? replacement_character : u);
    }
}

} // namespace

void append_utf8(std::string& out, std::uint32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

std::size_t utf8_sequence(std::string_view text, std::size_t i, unsigned& code)
{
    const unsigned char b = static_cast<unsigned char>(text[i]);
    std::size_t len;
    unsigned min;
    if (b < 0x80) {
        code = b;
        return 1;
    } else if ((b & 0xE0) == 0xC0) {
        len = 2, code = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        len = 3, code = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        len = 4, code = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > text.size())
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const unsigned char c = static_cast<unsigned char>(text[i + k]);
        if ((c & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (c & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE ||
        code == 0xFFFF)
        return 0;
    return len;
}

std::string_view utf8_text(std::string_view bytes, std::string& converted)
{
    using namespace std::string_view_literals;
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return bytes.substr(3);
    // A UTF-32 little-endian mark starts as the UTF-16 one does: it is looked for first.
    if (bytes.starts_with("\xFF\xFE\0\0"sv) || bytes.starts_with("\0\0\xFE\xFF"sv)) {
        convert_utf32(bytes.substr(4), bytes[0] == '\0', converted);
        return converted;
    }
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        convert_utf16(bytes.substr(2), bytes[0] == '\xFE', converted);
        return converted;
    }
    return bytes;
}

} // namespace kelvor3
