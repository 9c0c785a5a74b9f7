#pragma once
// The texel grid of the per-vertex bake: one texel per vertex, vertex i at column i % width and
// row i / width. The per-vertex generator (ostrel/) bakes in it and the read-back of per-vertex
// AO reads from it: one rule for both.

namespace kelvor3
{
struct vertex_grid
{
    unsigned width;
    unsigned height;
};

// The first grid of 16 x 16, 32 x 16, 32 x 32, 64 x 32, ... (width equal to height or twice it)
// that holds `vertices` texels. Defined for every 32-bit count (the largest is 65536 x 65536).
vertex_grid vertex_grid_size(unsigned vertices);
} // namespace kelvor3
