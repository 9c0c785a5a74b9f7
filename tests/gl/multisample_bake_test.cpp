// Multisampled texture bakes against the same bake with one sample: a multisampled texel is a
// mixture of what its samples see, so it must lie within the single-sample values around it. A
// seam (a texel darker or brighter than everything near it) breaks that.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "kelvor3/ostrel/generator_tex.hpp"
#include "kelvor3/ostrel/shader_set.hpp"
#include "kelvor3/ostrel/texture_targets.hpp"
#include "kelvor3/scene/scene.hpp"
#include "support/gl_fixture.hpp"
#include "support/ray_caster.hpp"

namespace
{
using test_support::test_object;
using test_support::test_quad;

// One island of 4 x 4 quads (a flat 1 x 1 square facing up), twice: the second copy stands
// apart in space and lies in UV space shifted by 0.03 over the first, so the texels along each
// copy's border inside the other hold samples covered once and samples covered twice.
test_object shifted_copies()
{
    test_object o{"copies", {}};
    for (int copy = 0; copy < 2; ++copy)
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i)
                o.quads.push_back({{float(copy) * 3 + 0.25f * float(i), 0.25f * float(j), 0},
                                   {0.25f, 0, 0},
                                   {0, 0.25f, 0},
                                   {0.2f + 0.03f * float(copy) + 0.1f * float(i), 0.2f + 0.03f * float(copy) + 0.1f * float(j)},
                                   {0.1f, 0.1f}});
    return o;
}

// A half-pipe of 3 flat facets, its hollow side up (a valley, as along a roof's or a bowl's inner
// creases), unrolled into one island: at each crease a point extrapolated off one facet lies
// under the next one.
test_object faceted_valley()
{
    test_object o{"valley", {}};
    const unsigned facets = 3;
    const float pi = 3.14159265f;
    auto at = [&](unsigned i) {
        const float a = pi * float(i) / float(facets);
        return vmath::t_vec3{-std::cos(a), 0, 1 - std::sin(a)};
    };
    for (unsigned i = 0; i < facets; ++i)
        o.quads.push_back({at(i),
                           at(i + 1) - at(i),
                           {0, 2, 0},
                           {0.1f + 0.8f * float(i) / float(facets), 0.1f},
                           {0.8f / float(facets), 0.8f}});
    return o;
}

class multisample_bake : public gl_test
{
  protected:
    void SetUp() override
    {
        gl_test::SetUp();
        test_support::set_bake_gl_state();
    }

    // The object's normalised texture, as the programs hand it to the edge flood.
    std::vector<float> bake(const kelvor3::scene& scene, unsigned size, unsigned samples)
    {
        const auto& object = scene.objects.at(0);
        ostrel::generator_tex g(size, size, samples, object.second.bake_sphere, 4, false);
        EXPECT_EQ(g.samples, samples);
        const auto& shaders = test_support::bake_shaders();
        while (g.step(shaders, scene, object))
        {
        }
        gl::texture result = g.take_normalized_result(shaders, object);
        unsigned w = 0, h = 0;
        return test_support::read_texels(result.name, w, h);
    }
};

TEST_F(multisample_bake, four_samples_read_like_one_without_seams)
{
    ASSERT_GE(ostrel::supported_samples(4, false), 4u) << "the driver offers 4 samples";
    const struct
    {
        const char* name;
        test_object object;
        unsigned size;
        unsigned inside; // texels away from the outer border, at least
    } cases[] = {
        {"two shifted copies of one island", shifted_copies(), 128, 2500},
        {"faceted curved island", faceted_valley(), 32, 400},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        kelvor3::scene scene("");
        test_support::add_objects(scene, {c.object});
        const unsigned n = c.size;
        const auto one = bake(scene, n, 1);
        const auto four = bake(scene, n, 4);

        unsigned checked = 0, seams = 0;
        float worst = 0;
        for (unsigned y = 1; y + 1 < n; ++y)
            for (unsigned x = 1; x + 1 < n; ++x)
            {
                // Away from the island's outer border: the texel and its 8 neighbours are covered
                // with one sample. The 4-sample texel must lie within their values.
                float lo = 1e30f, hi = -1e30f;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                    {
                        const float w = one[(y + dy) * n + x + dx];
                        lo = std::min(lo, w);
                        hi = std::max(hi, w);
                    }
                if (lo < 0)
                    continue;
                ++checked;
                const float v = four[y * n + x];
                // The depth map's bias and filtering, and the AO's fall along a crease, vary the
                // value inside one texel by up to about 1 %.
                const float off = std::max(lo - v, v - hi);
                worst = std::max(worst, off / hi);
                if (off > 0.02f * hi && ++seams <= 5)
                    ADD_FAILURE() << "texel " << x << ", " << y << " holds " << v << " with 4 samples; 1 sample gives "
                                  << lo << " .. " << hi << " around it";
            }
        std::printf("%s: %u texels checked, worst %.4f of the value outside the single-sample range\n", c.name,
                    checked, worst);
        EXPECT_EQ(seams, 0u);
        EXPECT_GT(checked, c.inside);
    }
}
} // namespace
