#include "kelvor3/batch/object_bake.hpp"

#include <cstddef>
#include <memory>
#include <utility>

#include "gl/gl_api.hpp"
#include "kelvor3/ostrel/edge_flood.hpp"
#include "kelvor3/ostrel/generator_tex.hpp"
#include "kelvor3/ostrel/generator_vert.hpp"
#include "kelvor3/ostrel/sample_directions.hpp"
#include "kelvor3/ostrel/shader_set.hpp"
#include "kelvor3/ostrel/texture_finish.hpp"
#include "kelvor3/ostrel/texture_targets.hpp"

namespace kelvor3 {

namespace {

// Runs a texture bake's edge flood to its end (none for "-eflood 0") and takes its result.
gl::texture finish(const ostrel::shader_set& shaders, const bake_request& request, ostrel::edge_flood flood)
{
    if (request.flood) {
        while (flood.step(shaders)) {
        }
    }
    return flood.take_result();
}

// The drawn directions of the request, in bake order.
std::vector<vmath::t_vec3> drawn_list(const bake_request& request)
{
    const unsigned count = ostrel::direction_count(request.quality);
    const std::unique_ptr<vmath::t_vec3[]> all = ostrel::make_directions(request.quality);
    std::vector<vmath::t_vec3> drawn;
    drawn.reserve(count);
    for (unsigned i = 0; i < count; ++i)
        if (!request.hemisphere || !(all[i].z < 0.0f))
            drawn.push_back(all[i]);
    return drawn;
}

// Gives a fresh generator only the share's slice of the drawn directions. Its first direction is
// then always drawn, so it still replaces the accumulation's initial values.
template <class generator>
void keep_share(generator& g, const bake_request& request, unsigned share, unsigned shares)
{
    const std::vector<vmath::t_vec3> drawn = drawn_list(request);
    const std::size_t n = drawn.size();
    const std::size_t first = n * share / shares, last = n * (share + 1) / shares;
    g.directions = std::make_unique<vmath::t_vec3[]>(last - first);
    for (std::size_t i = first; i < last; ++i)
        g.directions[i - first] = drawn[i];
    g.count = static_cast<unsigned>(last - first);
    g.done = 0;
}

} // namespace

std::vector<float> read_sums(const gl::texture& texture, unsigned width, unsigned height)
{
    std::vector<float> values(std::size_t(width) * height);
    gl::glBindTexture(GL_TEXTURE_2D, texture.name);
    gl::glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl::glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_FLOAT, values.data());
    return values;
}

unsigned drawn_directions(const bake_request& request)
{
    return static_cast<unsigned>(drawn_list(request).size());
}

gl::texture bake_texture(const ostrel::shader_set& shaders, const scene& scene, const scene_object& object,
                         const bake_request& request)
{
    ostrel::generator_tex generator(request.width, request.height, request.samples, object.second.bake_sphere,
                                    request.quality, request.hemisphere);
    while (generator.step(shaders, scene, object)) {
    }
    return finish(shaders, request, ostrel::start_edge_flood(generator, shaders, object, request.flood_passes));
}

gl::texture bake_vertex(const ostrel::shader_set& shaders, const scene& scene, const scene_part& part,
                        const bake_request& request)
{
    ostrel::generator_vert generator(part.generator_input.get(), part.vertex_count, part.bake_sphere, request.quality,
                                     request.hemisphere);
    while (generator.step(shaders, scene)) {
    }
    return generator.take_result();
}

partial_sums bake_texture_share(const ostrel::shader_set& shaders, const scene& scene, const scene_object& object,
                                const bake_request& request, unsigned share, unsigned shares)
{
    ostrel::generator_tex generator(request.width, request.height, request.samples, object.second.bake_sphere,
                                    request.quality, request.hemisphere);
    keep_share(generator, request, share, shares);
    while (generator.step(shaders, scene, object)) {
    }
    const unsigned samples = generator.samples;
    const gl::texture sums = generator.take_normalized_result(shaders, object);
    return {read_sums(sums, request.width, request.height), samples};
}

partial_sums bake_vertex_share(const ostrel::shader_set& shaders, const scene& scene, const scene_part& part,
                               const bake_request& request, unsigned share, unsigned shares)
{
    ostrel::generator_vert generator(part.generator_input.get(), part.vertex_count, part.bake_sphere, request.quality,
                                     request.hemisphere);
    keep_share(generator, request, share, shares);
    while (generator.step(shaders, scene)) {
    }
    const vertex_grid grid = generator.grid;
    const gl::texture sums = generator.take_result();
    return {read_sums(sums, grid.width, grid.height), 1};
}

std::vector<float> add_shares(const std::vector<partial_sums>& shares)
{
    if (shares.empty())
        return {};
    std::vector<float> total = shares[0].values;
    for (std::size_t i = 0; i < total.size(); ++i) {
        if (total[i] < 0.0f)
            continue;
        for (std::size_t s = 1; s < shares.size(); ++s)
            total[i] += shares[s].values[i];
    }
    return total;
}

gl::texture upload_sums(const std::vector<float>& values, unsigned width, unsigned height)
{
    gl::texture t = ostrel::make_texture(width, height, GL_R32F, GL_RED, GL_FLOAT);
    gl::glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl::glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RED,
                        GL_FLOAT, values.data());
    return t;
}

gl::texture finish_texture(const ostrel::shader_set& shaders, const bake_request& request,
                           const std::vector<float>& sums)
{
    return finish(shaders, request,
                  ostrel::edge_flood(upload_sums(sums, request.width, request.height), request.width,
                                     request.height, request.flood_passes));
}

} // namespace kelvor3
