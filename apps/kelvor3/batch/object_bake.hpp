#pragma once
// One object's bake as the batch run does it, whole on one context or as shares of its
// directions that several contexts accumulate and one adds up and finishes.

#include <vector>

#include "gl/objects.hpp"
#include "kelvor3/scene/scene.hpp"

namespace ostrel
{
struct shader_set;
}

namespace kelvor3 {

// The settings of every bake of a run.
struct bake_request {
    unsigned width = 512;       // texture size (rounded already)
    unsigned height = 512;
    unsigned samples = 1;       // as the driver allows (see ostrel::supported_samples)
    unsigned quality = 15;      // subdivision level
    bool hemisphere = false;
    unsigned flood_passes = 0;  // edge-flood passes
    bool flood = true;          // false for "-eflood 0": no edge flood at all
};

// The sums of one share of an object's directions, read back: one float per texel (texture bake,
// overlap-normalised and averaged over the samples; -1 where no triangle covers the texel) or per
// grid texel (per-vertex bake). samples: the count the accumulation really had.
struct partial_sums {
    std::vector<float> values;
    unsigned samples = 1;
};

// The whole texture bake of object on the current context: every direction, overlap
// normalisation with the sample average, and edge flood. Returns the AO texture (GL_R32F, width x height).
// Throws what the generator throws.
gl::texture bake_texture(const ostrel::shader_set& shaders, const scene& scene, const scene_object& object,
                         const bake_request& request);

// The whole per-vertex bake of part: returns its grid texture of sums. Throws what the generator throws.
gl::texture bake_vertex(const ostrel::shader_set& shaders, const scene& scene, const scene_part& part,
                        const bake_request& request);

// Share `share` of `shares` (1 <= shares <= drawn_directions(request)) of the texture or
// per-vertex bake: a contiguous slice of the directions the bake draws (those below the horizon
// left out in hemisphere mode), accumulated and read back.
partial_sums bake_texture_share(const ostrel::shader_set& shaders, const scene& scene, const scene_object& object,
                                const bake_request& request, unsigned share, unsigned shares);
partial_sums bake_vertex_share(const ostrel::shader_set& shaders, const scene& scene, const scene_part& part,
                               const bake_request& request, unsigned share, unsigned shares);

// The number of directions a bake draws: all of them, or those with z >= 0 in hemisphere mode.
unsigned drawn_directions(const bake_request& request);

// Adds the shares texel by texel, in share order; a texel negative in the first share (never
// covered, so negative in every share) keeps that value. The shares must be of equal size.
std::vector<float> add_shares(const std::vector<partial_sums>& shares);

// Finishes a texture bake from its shares' summed normalised values (as add_shares gives them) on
// the current context: the edge flood, as bake_texture ends. The normalisation divides every
// sample by a count that is the same in every share, so the shares' sum is the whole bake's.
gl::texture finish_texture(const ostrel::shader_set& shaders, const bake_request& request,
                           const std::vector<float>& sums);

// The values of a GL_R32F texture of width x height, row by row.
std::vector<float> read_sums(const gl::texture& texture, unsigned width, unsigned height);

// A GL_R32F texture of width x height holding values (width * height floats).
gl::texture upload_sums(const std::vector<float>& values, unsigned width, unsigned height);

} // namespace kelvor3
