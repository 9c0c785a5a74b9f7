#include "support/bake_runs.hpp"

#include <algorithm>
#include <cmath>

#include "kelvor3/ostrel/generator_tex.hpp"
#include "kelvor3/ostrel/generator_vert.hpp"
#include "kelvor3/scene/scene.hpp"
#include "support/ray_caster.hpp"

namespace test_support
{
std::vector<float> bake_texture_values(const kelvor3::scene& scene, unsigned index, unsigned size, unsigned samples,
                                       unsigned segments, bool hemisphere)
{
    const auto& object = scene.objects.at(index);
    ostrel::generator_tex g(size, size, samples, object.second.bake_sphere, segments, hemisphere);
    while (g.step(bake_shaders(), scene, object))
    {
    }
    gl::texture result = g.take_result(bake_shaders());
    unsigned w = 0, h = 0;
    return read_texels(result.name, w, h);
}

std::vector<float> bake_vertex_values(const kelvor3::scene& scene, unsigned index, unsigned segments, bool hemisphere)
{
    const auto& part = scene.objects.at(index).second;
    ostrel::generator_vert g(part.generator_input.get(), part.vertex_count, part.bake_sphere, segments, hemisphere);
    while (g.step(bake_shaders(), scene))
    {
    }
    gl::texture result = g.take_result();
    unsigned w = 0, h = 0;
    std::vector<float> values = read_texels(result.name, w, h);
    values.resize(part.vertex_count);
    return values;
}

vmath::t_vec3 unpack_normal(float w)
{
    const float a = std::fabs(w);
    const float x = std::fmod(a, 4096.0f) / 4095.0f * 2 - 1;
    const float y = std::floor(a / 4096.0f) / 4095.0f * 2 - 1;
    return {x, y, std::sqrt(std::max(0.0f, 1 - x * x - y * y)) * (std::signbit(w) ? -1.0f : 1.0f)};
}
} // namespace test_support
