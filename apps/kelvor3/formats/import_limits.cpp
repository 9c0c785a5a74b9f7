#include "kelvor3/formats/import_limits.hpp"

#include <algorithm>

namespace kelvor3 {

import_limits import_limits_for(std::uint64_t file_bytes, std::uint64_t machine_bytes)
{
    constexpr std::uint64_t mib = 1ull << 20;
    // Sizes beyond any disk are held down first, so that nothing below can overflow.
    file_bytes = std::min<std::uint64_t>(file_bytes, 1ull << 50);
    const std::uint64_t cap = machine_bytes ? machine_bytes / 2 : ~0ull; // 0: the size is not known
    const std::uint64_t memory = std::min(1024 * mib + 64 * file_bytes, cap);
    const std::uint64_t seconds = 20 + 2 * ((file_bytes + mib - 1) / mib);
    const std::uint64_t limit = std::min<std::uint64_t>(seconds, 1u << 30);
    return {memory, unsigned(limit), unsigned(std::min<std::uint64_t>(60 * limit, 1u << 30))};
}

} // namespace kelvor3
