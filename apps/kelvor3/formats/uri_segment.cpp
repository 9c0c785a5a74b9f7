#include "kelvor3/formats/uri_segment.hpp"

#include <cstring>

namespace kelvor3 {

bool stays_in_uri_segment(char b)
{
    // RFC 3986's unreserved characters, its sub-delims and '@'; a ':' would be read as the end of a
    // scheme in a reference's first segment.
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
           (b != '\0' && std::strchr("-._~!$&'()*+,;=@", b) != nullptr);
}

void append_uri_segment(std::string& out, std::string_view name)
{
    static const char hex_digits[] = "0123456789ABCDEF";
    for (char b : name) {
        if (stays_in_uri_segment(b)) {
            out += b;
            continue;
        }
        const auto v = static_cast<unsigned char>(b);
        out += '%';
        out += hex_digits[v >> 4];
        out += hex_digits[v & 15];
    }
}

std::string uri_segment(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    append_uri_segment(out, name);
    return out;
}

} // namespace kelvor3
