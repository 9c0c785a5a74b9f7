#include "utils/reason_text.hpp"

namespace utils {

std::string cut_reason(std::string_view reason)
{
    if (reason.size() <= reason_max_bytes)
        return std::string(reason);
    // Back up over at most three continuation bytes to the lead byte of the character that
    // would be split, so that the cut ends before it.
    std::size_t kept = reason_kept_bytes;
    for (std::size_t back = 0; back < 3 && (static_cast<unsigned char>(reason[kept]) & 0xC0) == 0x80; ++back)
        --kept;
    if ((static_cast<unsigned char>(reason[kept]) & 0xC0) == 0x80)
        kept = reason_kept_bytes;  // not UTF-8 there: any cut is as good
    return std::string(reason.substr(0, kept)) + " ... (cut: " + std::to_string(reason.size() - kept) +
           " more bytes)";
}

std::string visible_text(std::string_view text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(text.size());
    auto show_byte = [&](unsigned char c) { shown += {'\\', 'x', digits[c >> 4], digits[c & 15]}; };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool c1 = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (c1) {
            show_byte(c);
            show_byte(static_cast<unsigned char>(text[++i]));
        } else if (c < 32 || c == 127) {
            show_byte(c);
        } else {
            shown += text[i];
        }
    }
    return shown;
}

std::string quoted_text(std::string_view text) { return '"' + visible_text(text) + '"'; }

}  // namespace utils
