#pragma once
// Operations on the scene's selection words (object i is bit i % 32 of word i / 32).

#include <cstdint>
#include <vector>

namespace kelvor3::selection_bits {

// Sets every word to 0.
void reset(std::vector<std::uint32_t>& words);

// True when some word is not 0.
bool any(const std::vector<std::uint32_t>& words);

// The number of set bits, summed per byte through a table of bit counts.
std::uint32_t count(const std::vector<std::uint32_t>& words);

}  // namespace kelvor3::selection_bits
