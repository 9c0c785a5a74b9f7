#include "kelvor3/scene/vertex_grid.hpp"

#include <cstdint>

namespace kelvor3
{
vertex_grid vertex_grid_size(unsigned vertices)
{
    // Products in 64 bits: a count near 2^32 needs a grid of 2^32 texels.
    const uint64_t n = vertices;
    uint64_t width = 16, height = 16;
    while (width * height < n)
    {
        width = 2 * height;
        if (width * height >= n)
            break;
        height = width;
    }
    return {static_cast<unsigned>(width), static_cast<unsigned>(height)};
}
} // namespace kelvor3
