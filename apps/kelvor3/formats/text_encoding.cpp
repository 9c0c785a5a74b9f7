#include "kelvor3/formats/text_encoding.hpp"

#include <cstdint>

namespace kelvor3 {

namespace {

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

void convert_utf16(std::string_view units, bool big_endian, std::string& out)
{
    const auto unit = [&](std::size_t k) {
        const auto first = static_cast<unsigned char>(units[2 * k]);
        const auto second = static_cast<unsigned char>(units[2 * k + 1]);
        return big_endian ? std::uint32_t(first << 8 | second) : std::uint32_t(second << 8 | first);
    };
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
            append_utf8(out, 0xFFFD);
        } else {
            append_utf8(out, u);
        }
    }
}

} // namespace

std::string_view utf8_text(std::string_view bytes, std::string& converted)
{
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return bytes.substr(3);
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        convert_utf16(bytes.substr(2), bytes[0] == '\xFE', converted);
        return converted;
    }
    return bytes;
}

} // namespace kelvor3
