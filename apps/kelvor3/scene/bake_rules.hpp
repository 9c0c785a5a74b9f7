#pragma once
// The numbers a bake's settings turn into: texture and sample codes, edge-flood radius and passes.

namespace kelvor3 {

// Rounds size up, in place, to a power of two from 128 to 4096 (unsigned comparisons: 0 gives
// 128, anything above 2048 gives 4096) and returns its code 2..7 (size = 1 << (code + 5)).
unsigned round_texture_size(unsigned& size);

// The anti-aliasing code 2..5 of a "-msaa" value (unsigned comparisons): at most 1 gives 2,
// 2 gives 3, 3 or 4 give 4, anything larger (negative values included) gives 5.
unsigned msaa_code_of(int msaa);

// The edge-flood radius actually used for a "-eflood" value of 0 or more: (eflood + 2) / 3 * 3.
unsigned edge_flood_radius(int eflood);

// Edge-flood passes: (eflood + 2) / 3 for a radius of 0 or more, but no more than the passes that
// can still fill a texel of a width x height texture; for a negative (automatic) radius
// max(1, max(width / 4, height / 4) / 3).
unsigned edge_flood_passes(int eflood, unsigned width, unsigned height);

}  // namespace kelvor3
