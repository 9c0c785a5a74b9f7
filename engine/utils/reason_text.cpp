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

}  // namespace utils
