#include "kelvor3/ostrel/texture_finish.hpp"

#include "kelvor3/ostrel/generator_tex.hpp"

namespace ostrel
{
edge_flood start_edge_flood(generator_tex& generator, const shader_set& shaders,
                            const std::pair<unsigned, kelvor3::scene_part>& object, unsigned passes)
{
    return edge_flood(generator.take_normalized_result(shaders, object), generator.width, generator.height, passes);
}
} // namespace ostrel
