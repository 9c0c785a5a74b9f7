#include "kelvor3/scene/bake_rules.hpp"

#include <algorithm>

namespace kelvor3 {

unsigned round_texture_size(unsigned& size)
{
    unsigned code = 2;
    while (code < 7 && size > (1u << (code + 5)))
        ++code;
    size = 1u << (code + 5);
    return code;
}

unsigned msaa_code_of(int msaa)
{
    const unsigned value = static_cast<unsigned>(msaa);
    if (value <= 1)
        return 2;
    if (value == 2)
        return 3;
    if (value <= 4)
        return 4;
    return 5;
}

unsigned edge_flood_radius(int eflood)
{
    return static_cast<unsigned>((static_cast<long long>(eflood) + 2) / 3 * 3);
}

unsigned edge_flood_passes(int eflood, unsigned width, unsigned height)
{
    if (eflood < 0)
        return std::max(1u, std::max(width / 4, height / 4) / 3);
    // A pass reaches 3 texels further; past the texture's longer side nothing is left to fill.
    const unsigned useful = (std::max(width, height) + 2) / 3;
    return std::min(edge_flood_radius(eflood) / 3, useful);
}

}  // namespace kelvor3
