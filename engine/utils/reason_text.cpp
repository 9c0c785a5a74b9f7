#include "utils/reason_text.hpp"

#include "utils/utf8_sequence.hpp"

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
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        unsigned code = 0;
        const std::size_t length = utf8_sequence(text, i, code);
        if (length == 0) {
            // A byte that starts no UTF-8 character: in Latin-1 text 0x80 to 0x9F are the C1
            // controls themselves, and an 8-bit terminal takes 0x9B for a CSI.
            if (c < 32 || c == 127 || (c >= 0x80 && c <= 0x9F))
                show_byte(c);
            else
                shown += text[i];
            ++i;
        } else if (code < 32 || code == 127 || (code >= 0x80 && code <= 0x9F)) {
            for (std::size_t k = 0; k < length; ++k)
                show_byte(static_cast<unsigned char>(text[i + k]));
            i += length;
        } else {
            shown.append(text.substr(i, length));
            i += length;
        }
    }
    return shown;
}

std::string quoted_text(std::string_view text) { return '"' + visible_text(text) + '"'; }

}  // namespace utils
