/*
 * Clears, tests and counts the set bits of a vector of 32-bit selection words; count looks each
 * byte up in a 256-entry table built at compile time.
 */
#include "kelvor3/app/selection_bits.hpp"

#include <algorithm>
#include <array>

namespace kelvor3::selection_bits {

namespace {

// Each entry is the low bit of i plus the entry for i halved, filled upward from t[0] = 0: t[6] =
// 0 + t[3] = 0 + 1 + t[1] = 2.
constexpr std::array<std::uint8_t, 256> make_bit_counts()
{
    std::array<std::uint8_t, 256> t{};
    for (unsigned i = 1; i < 256; ++i)
        t[i] = std::uint8_t((i & 1u) + t[i / 2]);
    return t;
}

constexpr std::array<std::uint8_t, 256> bit_counts = make_bit_counts();

}  // namespace

void reset(std::vector<std::uint32_t>& words)
{
    std::fill(words.begin(), words.end(), 0u);
}

bool any(const std::vector<std::uint32_t>& words)
{
    return std::any_of(words.begin(), words.end(), [](std::uint32_t w) { return w != 0; });
}

std::uint32_t count(const std::vector<std::uint32_t>& words)
{
    std::uint32_t n = 0;
    // Each word is split into four bytes: 0x0103 gives t[0x03] + t[0x01] + 0 + 0 = 3.
    for (std::uint32_t w : words)
        n += bit_counts[w & 0xFF] + bit_counts[(w >> 8) & 0xFF] + bit_counts[(w >> 16) & 0xFF] + bit_counts[w >> 24];
    return n;
}

}  // namespace kelvor3::selection_bits
