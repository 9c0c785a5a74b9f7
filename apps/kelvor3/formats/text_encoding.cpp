/*
 * Converts UTF-16 and UTF-32 text to UTF-8 once a byte-order mark is found, and encodes single
 * code points as UTF-8. utf8_text chooses the decoder from the mark. Both decoders read
 * fixed-width units through unit_at and append each code point with append_utf8, putting U+FFFD in
 * place of values that cannot be code points.
 */
#include "kelvor3/formats/text_encoding.hpp"

namespace kelvor3 {

namespace {

constexpr std::uint32_t replacement_character = 0xFFFD;

// The unit of `width` bytes (2 or 4) at units[width * k] in the given byte order.
std::uint32_t unit_at(std::string_view units, std::size_t width, bool big_endian, std::size_t k)
{
    std::uint32_t value = 0;
    for (std::size_t b = 0; b < width; ++b) {
        // Big-endian takes the first byte as most significant; little-endian reads from the last
        // byte, so bytes 34 12 read little-endian give 0x1234.
        const auto byte = static_cast<unsigned char>(units[width * k + (big_endian ? b : width - 1 - b)]);
        value = value << 8 | byte;
    }
    return value;
}

void convert_utf16(std::string_view units, bool big_endian, std::string& out)
{
    const auto unit = [&](std::size_t k) { return unit_at(units, 2, big_endian, k); };
    // A trailing odd byte is dropped by the division.
    const std::size_t count = units.size() / 2;
    out.clear();
    // Text of ASCII (what OBJ text is) takes a byte per unit.
    out.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint32_t u = unit(k);
        // A high surrogate followed by a low one forms one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600.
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
        // Two bytes cover 0x80 to 0x7FF: U+00E4 gives C3 A4.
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

std::string_view utf8_text(std::string_view bytes, std::string& converted)
{
    using namespace std::string_view_literals;
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return bytes.substr(3);
    // A UTF-32 little-endian mark starts as the UTF-16 one does: it is looked for first.
    if (bytes.starts_with("\xFF\xFE\0\0"sv) || bytes.starts_with("\0\0\xFE\xFF"sv)) {
        // The byte order comes from the mark's first byte: 00 means big-endian.
        convert_utf32(bytes.substr(4), bytes[0] == '\0', converted);
        return converted;
    }
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        // An FE first byte means the big-endian mark FE FF.
        convert_utf16(bytes.substr(2), bytes[0] == '\xFE', converted);
        return converted;
    }
    return bytes;
}

} // namespace kelvor3
