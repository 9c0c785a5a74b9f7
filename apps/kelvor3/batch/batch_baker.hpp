#pragma once
// The bakes of a batch run in object order, as the run asks for them: on this process's context,
// each when its turn comes, or in worker processes that bake ahead of the run.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "kelvor3/batch/object_bake.hpp"

namespace ostrel
{
struct shader_set;
}

namespace kelvor3 {

class worker_pool;

// One object the run will bake, in object order: its index and whether per vertex.
struct planned_bake {
    unsigned object = 0;
    bool vertex = false;
};

// How many shares of its directions each of `objects` bakes gets on `workers` workers: 1 each,
// except for the last round, the objects left when fewer than workers remain (all of them when
// there are fewer objects than workers), which divide the workers among themselves (the first
// ones one more when they do not divide evenly), never more than max_shares each.
std::vector<unsigned> plan_shares(unsigned objects, unsigned workers, unsigned max_shares);

// The triangles of every object of the scene.
std::uint64_t scene_triangles(const scene& s);

// The most shares worth splitting one object's bake into: one per million triangle draws (the
// scene's triangles times the drawn directions), at least 1, at most the drawn directions. Each
// share costs a generator's set-up, a read-back and its transfer, so a small bake stays whole.
unsigned share_limit(std::uint64_t scene_triangles, unsigned drawn_directions);

// How many worker processes a run may start: the processors this process may use, and no more
// than fit into half of the available memory at worker_bytes each (unlimited when unknown).
unsigned worker_count(unsigned processors, std::uint64_t available_bytes, std::uint64_t worker_bytes);

// The rasteriser threads each of `used` workers baking may start when `workers` were forked,
// one for each worker's share of the processors: their part of the workers forked, at least 1.
unsigned rasteriser_threads(unsigned workers, unsigned used);

// A rough upper bound of one worker's memory for textures of width x height with `samples`
// samples and a depth map of depth_size squared, besides its copy of the scene.
std::uint64_t worker_bytes(unsigned width, unsigned height, unsigned samples, unsigned depth_size);

// What take throws for a bake that failed in a worker: what() is the failure's text.
struct bake_failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class batch_baker {
public:
    // Bakes on the current context, each object when take asks for it.
    batch_baker(const ostrel::shader_set& shaders, const scene& scene, const bake_request& request);

    // Hands the planned bakes (in object order) to the workers of pool, which must not be started:
    // starts as many of them as the plan's tasks can use and ends the others. With fewer than two
    // usable, it ends them all and the bakes stay on this context. Reads the scene's buffers back
    // from the current context. The pool must outlive this baker.
    void use_workers(worker_pool& pool, const std::vector<planned_bake>& plan);

    // Workers baking (0 when the bakes run on this context).
    unsigned workers() const { return used_workers; }

    // The object's AO on the current context: its finished texture (texture bake) or its grid of
    // sums (per vertex). A bake no worker is left to run runs here. Throws the local bake's
    // failure, or bake_failure for a worker's failure or a worker that ended while baking it.
    gl::texture take(unsigned object, bool vertex);

private:
    const ostrel::shader_set& shaders;
    const scene& baked_scene;
    bake_request request;
    worker_pool* pool = nullptr;
    unsigned used_workers = 0;
    std::vector<std::vector<unsigned>> tasks;  // by object: its tasks in share order; empty when not planned
};

} // namespace kelvor3
