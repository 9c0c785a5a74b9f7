#include "kelvor3/batch/batch_baker.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "kelvor3/batch/worker_messages.hpp"
#include "kelvor3/batch/worker_pool.hpp"
#include "kelvor3/ostrel/depth_pass.hpp"
#include "kelvor3/scene/vertex_grid.hpp"

namespace kelvor3 {

namespace {

// The bytes of answers done ahead that may wait for the run.
constexpr std::uint64_t answers_in_memory = 256ull << 20;

} // namespace

std::uint64_t scene_triangles(const scene& s)
{
    std::uint64_t n = 0;
    for (const scene_object& object : s.objects)
        n += object.second.index_count / 3;
    return n;
}

std::uint64_t near_triangles(const scene& s, const scene_part& part)
{
    // Counted object by object up to a few thousand objects; beyond that every object counts.
    if (s.objects.size() > 4096)
        return scene_triangles(s);
    const vmath::dsphere& sphere = part.bake_sphere;
    const double low[3] = {sphere.center.x - sphere.radius, sphere.center.y - sphere.radius,
                           sphere.center.z - sphere.radius};
    const double high[3] = {sphere.center.x + sphere.radius, sphere.center.y + sphere.radius,
                            sphere.center.z + sphere.radius};
    std::uint64_t n = 0;
    for (const scene_object& object : s.objects) {
        const float* b = object.second.bounds;
        bool apart = false;
        for (int axis = 0; axis < 3; ++axis)
            apart = apart || double(b[axis]) > high[axis] || double(b[axis + 3]) < low[axis];
        if (!apart)
            n += object.second.index_count / 3;
    }
    return n;
}

std::uint64_t bake_pixels(const scene_part& part, bool vertex, const bake_request& request)
{
    if (vertex) {
        const vertex_grid grid = vertex_grid_size(part.vertex_count);
        const std::uint64_t depth_side = ostrel::vertex_depth_side(grid.width);
        return depth_side * depth_side + std::uint64_t(grid.width) * grid.height;
    }
    auto span = [](float low, float high) {
        const double d = std::min(1.0, double(high)) - std::max(0.0, double(low));
        return d > 0.0 ? d : 0.0;
    };
    const double covered = span(part.uv_bounds[0], part.uv_bounds[2]) * span(part.uv_bounds[1], part.uv_bounds[3]);
    const std::uint64_t depth_side = ostrel::texture_depth_side(request.width, request.height);
    return depth_side * depth_side +
           static_cast<std::uint64_t>(covered * request.width * request.height) * request.samples;
}

std::uint64_t bake_cost(std::uint64_t pixels, std::uint64_t near_triangles, unsigned drawn_directions)
{
    // A triangle set up and rasterised costs about as much as a few dozen shaded pixels.
    constexpr std::uint64_t pixels_per_triangle = 32;
    return std::uint64_t(drawn_directions) * (pixels + pixels_per_triangle * near_triangles);
}

bool spread_by_rasteriser(std::uint64_t pixels, std::uint64_t near_triangles)
{
    return pixels > 4'000'000 && pixels > 8 * near_triangles;
}

std::vector<unsigned> plan_shares(const std::vector<std::uint64_t>& costs, unsigned workers,
                                  const std::vector<unsigned>& max_shares)
{
    std::vector<unsigned> shares(costs.size(), 1);
    if (workers <= 1)
        return shares;
    // Guided hand-out: each bake is split into tasks of about the work left (from this bake on)
    // over the workers, and none of more than a twice-the-workers' part of all the work, so that
    // a big bake early in the run does not end last.
    long double left = 0;
    for (std::uint64_t c : costs)
        left += static_cast<long double>(c);
    const long double largest_task = left / (2.0L * workers);
    for (std::size_t k = 0; k < costs.size(); ++k) {
        const long double cost = static_cast<long double>(costs[k]);
        unsigned n = 1;
        if (left > 0 && cost > 0) {
            const long double wanted =
                std::max(std::ceil(cost * workers / left - 1e-9L), std::ceil(cost / largest_task - 1e-9L));
            n = static_cast<unsigned>(std::clamp<long double>(wanted, 1, workers));
        }
        const unsigned limit = k < max_shares.size() ? std::max(1u, max_shares[k]) : 1u;
        shares[k] = std::min(n, limit);
        left -= cost;
    }
    return shares;
}

unsigned share_limit(std::uint64_t scene_triangles, unsigned drawn_directions)
{
    const std::uint64_t limit = scene_triangles * drawn_directions / 1'000'000;
    return static_cast<unsigned>(std::clamp<std::uint64_t>(limit, 1, std::max(1u, drawn_directions)));
}

unsigned worker_count(unsigned processors, std::uint64_t available_bytes, std::uint64_t bytes)
{
    std::uint64_t n = processors;
    if (available_bytes && bytes)
        n = std::min<std::uint64_t>(n, available_bytes / 2 / bytes);
    return static_cast<unsigned>(n);
}

unsigned rasteriser_threads(unsigned workers, unsigned used)
{
    return std::max(1u, workers / std::max(1u, used));
}

std::uint64_t worker_bytes(unsigned width, unsigned height, unsigned samples, unsigned depth_size)
{
    const std::uint64_t texels = std::uint64_t(width) * height;
    // The driver's own set-up, the depth map, the accumulation with its samples, and the
    // single-sample textures of the resolve, the overlap count, the flood and the read-back.
    return (64ull << 20) + std::uint64_t(depth_size) * depth_size * 4 + texels * 4 * (samples + 6);
}

batch_baker::batch_baker(const ostrel::shader_set& s, const scene& sc, const bake_request& r)
    : shaders(s), baked_scene(sc), request(r)
{
}

void batch_baker::use_workers(worker_pool& workers, const std::vector<planned_bake>& plan)
{
    const unsigned available = workers.size();
    std::vector<std::uint64_t> costs;
    const unsigned directions = drawn_directions(request);
    const std::uint64_t triangles = scene_triangles(baked_scene);
    const unsigned limit = share_limit(triangles, directions);
    std::vector<unsigned> limits;
    for (const planned_bake& bake : plan) {
        const scene_part& part = baked_scene.objects[bake.object].second;
        const std::uint64_t pixels = bake_pixels(part, bake.vertex, request);
        const std::uint64_t near = near_triangles(baked_scene, part);
        costs.push_back(bake_cost(pixels, near, directions));
        limits.push_back(spread_by_rasteriser(pixels, near) ? 1u : limit);
    }
    const std::vector<unsigned> shares = plan_shares(costs, available, limits);
    unsigned task_count = 0;
    for (unsigned s : shares)
        task_count += s;
    const unsigned used = std::min(available, task_count);
    if (used < 2) {
        workers.start(0, {});
        return;
    }
    utils::shared_memory setup;
    try {
        std::vector<bool> per_vertex(baked_scene.objects.size(), false);
        for (const planned_bake& bake : plan)
            if (bake.vertex && bake.object < per_vertex.size())
                per_vertex[bake.object] = true;
        setup = encode_setup(baked_scene, request, rasteriser_threads(available, used), per_vertex);
    } catch (const std::exception&) {
        // No shared memory for the set-up: the bakes stay on this context.
        workers.start(0, {});
        return;
    }
    workers.start(used, setup);
    setup = {};
    pool = &workers;
    used_workers = used;
    // Answers done ahead of the run wait in memory: a few hundred megabytes of them at most.
    std::uint64_t answer_bytes = sizeof(float);
    for (const planned_bake& bake : plan) {
        const vertex_grid grid = vertex_grid_size(baked_scene.objects[bake.object].second.vertex_count);
        const std::uint64_t values = bake.vertex ? std::uint64_t(grid.width) * grid.height
                                                 : std::uint64_t(request.width) * request.height;
        answer_bytes = std::max(answer_bytes, values * sizeof(float));
    }
    workers.limit_ahead(static_cast<unsigned>(std::min<std::uint64_t>(answers_in_memory / answer_bytes, 1u << 16)));
    tasks.assign(baked_scene.objects.size(), {});
    for (std::size_t k = 0; k < plan.size(); ++k) {
        for (unsigned share = 0; share < shares[k]; ++share) {
            const bake_task task{plan[k].object, plan[k].vertex, share, shares[k]};
            tasks[plan[k].object].push_back(workers.submit(encode_task(task)));
        }
    }
}

namespace {

// The values of a task's outcome, checked against the count the bake gives; throws bake_failure
// for a failed or lost task. False for a task no worker ran.
bool outcome_values(task_outcome outcome, std::size_t count, std::vector<float>& values)
{
    switch (outcome.status) {
    case task_outcome::done:
        values = answer_values(outcome.bytes);
        if (values.size() != count)
            throw bake_failure("the worker process answered with " + std::to_string(values.size()) +
                               " values instead of " + std::to_string(count));
        return true;
    case task_outcome::failed:
    case task_outcome::lost:
        throw bake_failure(outcome.bytes);
    case task_outcome::not_run:
        break;
    }
    return false;
}

} // namespace

gl::texture batch_baker::take(unsigned object, bool vertex)
{
    const scene_object& o = baked_scene.objects[object];
    if (!pool || object >= tasks.size() || tasks[object].empty()) {
        return vertex ? bake_vertex(shaders, baked_scene, o.second, request)
                      : bake_texture(shaders, baked_scene, o, request);
    }
    const std::vector<unsigned> ids = std::move(tasks[object]);
    const vertex_grid grid = vertex_grid_size(o.second.vertex_count);
    const unsigned width = vertex ? grid.width : request.width;
    const unsigned height = vertex ? grid.height : request.height;
    const std::size_t count = std::size_t(width) * height;

    if (ids.size() == 1) {
        std::vector<float> values;
        if (!outcome_values(pool->wait(ids[0]), count, values)) {
            return vertex ? bake_vertex(shaders, baked_scene, o.second, request)
                          : bake_texture(shaders, baked_scene, o, request);
        }
        return upload_sums(values, width, height);
    }

    // Every share is waited for, so that none still runs for an object already reported.
    const unsigned shares = static_cast<unsigned>(ids.size());
    std::vector<partial_sums> parts(shares);
    std::exception_ptr failure;
    for (unsigned share = 0; share < shares; ++share) {
        try {
            if (!outcome_values(pool->wait(ids[share]), count, parts[share].values)) {
                parts[share] = vertex ? bake_vertex_share(shaders, baked_scene, o.second, request, share, shares)
                                      : bake_texture_share(shaders, baked_scene, o, request, share, shares);
            }
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    const std::vector<float> sums = add_shares(parts);
    if (vertex)
        return upload_sums(sums, width, height);
    return finish_texture(shaders, request, sums);
}

} // namespace kelvor3
