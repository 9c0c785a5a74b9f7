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

// The pixels one direction of an object's bake touches: its depth map's, and the accumulation's
// fragments (the texels of the object's UV bounds times the samples, or the per-vertex grid).
std::uint64_t bake_pixels(const scene_part& part, bool vertex, const bake_request& request);
// A rough measure of the work of a whole bake (in pixel-equivalents): per drawn direction, its
// pixels and the triangles its depth maps draw (see near_triangles), each triangle worth many
// pixels on a software rasteriser.
std::uint64_t bake_cost(std::uint64_t pixels, std::uint64_t near_triangles, unsigned drawn_directions);
// Whether a bake of so many pixels per direction over its triangles is best left whole: one
// context's rasteriser threads already spread its pixels, and copies side by side would only
// compete for memory (millions of pixels, several times the triangles).
bool spread_by_rasteriser(std::uint64_t pixels, std::uint64_t near_triangles);
// The triangles of the objects whose bounds reach the box around part's bake sphere, which its
// depth maps draw at the least; for scenes of very many objects, all the scene's triangles.
std::uint64_t near_triangles(const scene& s, const scene_part& part);
// How many shares of its directions each planned bake gets on `workers` workers, from the bakes'
// costs in hand-out order: a bake stays whole while plenty of work follows it, and is split the
// more the less work is left after it (each task about the work left over the workers), so that
// the workers end together; a bake of more than a 2 x workers' part of all the work is split
// wherever it comes. max_shares bounds each bake's shares (see share_limit); never more than the
// workers.
std::vector<unsigned> plan_shares(const std::vector<std::uint64_t>& costs, unsigned workers,
                                  const std::vector<unsigned>& max_shares);
// The triangles of every object of the scene.
std::uint64_t scene_triangles(const scene& s);
// The most shares worth splitting one object's bake into: one per million triangle draws (the
// scene's triangles times the drawn directions), at least 1, at most the drawn directions. Each
// share costs a generator's set-up, a read-back and its transfer, and a share beyond the first
// may start a worker process of its own, so a small bake stays whole.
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
