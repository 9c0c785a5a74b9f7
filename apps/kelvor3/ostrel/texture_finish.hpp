#pragma once
// How a texture bake ends once its generator has run every direction, the same for the
// interactive bake (which steps the flood over frames) and the batch (which runs it at once).

#include <utility>

#include "kelvor3/ostrel/edge_flood.hpp"

namespace kelvor3
{
struct scene_part;
}

namespace ostrel
{
struct generator_tex;
struct shader_set;

// The generator's sums with every sample divided by the number of the object's triangles
// covering it, averaged over the samples (generator_tex::take_normalized_result), moved into an
// edge flood of `passes` passes that has not run yet. object: the one the generator baked. Called
// once, after the generator's last step.
edge_flood start_edge_flood(generator_tex& generator, const shader_set& shaders,
                            const std::pair<unsigned, kelvor3::scene_part>& object, unsigned passes);
} // namespace ostrel
