// The GL bake against a brute-force ray caster that follows the definition of AO (every triangle
// occludes, from either side; cosine weighted; the bake's directions and hemisphere rule), on scenes
// with open surfaces: a box standing on an open ground plane, and a box under an open roof whose
// faces look down at it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "kelvor3/ostrel/sample_directions.hpp"
#include "kelvor3/scene/scene.hpp"
#include "support/bake_runs.hpp"
#include "support/gl_fixture.hpp"
#include "support/ray_caster.hpp"

namespace
{
using test_support::test_object;
using vmath::t_vec3;

constexpr unsigned segments = 6; // 362 directions
constexpr unsigned texture_size = 256;

struct difference
{
    double sum = 0;
    double signed_sum = 0;
    double worst = 0;
    t_vec3 worst_at{};
    unsigned count = 0;

    void add(double d, const t_vec3& at = {})
    {
        sum += std::fabs(d);
        signed_sum += d;
        if (std::fabs(d) > worst)
        {
            worst = std::fabs(d);
            worst_at = at;
        }
        ++count;
    }
    double mean() const { return count ? sum / count : 0.0; }
};

// The scenes: object 0 is an open plane (one island over the whole texture), object 1 a closed
// box (six islands).
enum class layout
{
    box_on_open_plane, // the ground faces up: the box's sides see its back from below
    box_under_open_roof, // the roof faces down, at the box: from above only its back is seen
};

class ao_reference : public gl_test, public testing::WithParamInterface<layout>
{
  protected:
    void SetUp() override
    {
        gl_test::SetUp();
        test_support::set_bake_gl_state();
        const bool ground = GetParam() == layout::box_on_open_plane;
        const float side = ground ? 4.0f : 3.0f, height = ground ? 0.0f : 1.0f;
        plane = test_support::make_plane("plane", side, side, height, 8, ground);
        box = test_support::make_box("box", 0.8f, 0.8f, ground ? 1.0f : 0.5f, 0.02f);
        test_support::add_objects(scene, {plane, box});
        // The same surfaces for the rays, the plane in two triangles.
        occluders = test_support::triangles_of({test_support::make_plane("plane", side, side, height, 1, ground), box});
        directions.resize(ostrel::direction_count(segments));
        ostrel::geodesic_directions(segments, directions.data());
    }

    // The exposure of a point as a fraction of what it would get with nothing in the way.
    float reference_fraction(const t_vec3& p, const t_vec3& n, bool hemisphere) const
    {
        const float open = test_support::reference_ao({}, p, n, directions, hemisphere);
        return open > 0 ? test_support::reference_ao(occluders, p, n, directions, hemisphere) / open : 0.0f;
    }
    bool standing() const { return GetParam() == layout::box_on_open_plane; }
    float open_sum(const t_vec3& n, bool hemisphere) const
    {
        return test_support::reference_ao({}, t_vec3{0, 0, 0}, n, directions, hemisphere);
    }

    std::vector<float> bake_texture(unsigned index, bool hemisphere)
    {
        return test_support::bake_texture_values(scene, index, texture_size, 1, segments, hemisphere);
    }

    // The per-vertex sums of one object (whole sphere): value i belongs to vertex i.
    std::vector<float> bake_vertices(unsigned index)
    {
        return test_support::bake_vertex_values(scene, index, segments, false);
    }

    // Texture texels at least `border` texels inside their island, every `stride`-th, against the
    // reference at the texel centre. single_island: all quads form one island (the plane).
    difference compare_texture(const test_object& object, const std::vector<float>& texels, bool single_island,
                               bool hemisphere, unsigned stride, unsigned border) const
    {
        difference diff;
        const float n = float(texture_size);
        for (const auto& q : object.quads)
        {
            const float u0 = q.uv0[0], v0 = q.uv0[1], u1 = u0 + q.uv_size[0], v1 = v0 + q.uv_size[1];
            const float lo_u = single_island ? 0.0f : std::min(u0, u1), hi_u = single_island ? 1.0f : std::max(u0, u1);
            const float lo_v = single_island ? 0.0f : std::min(v0, v1), hi_v = single_island ? 1.0f : std::max(v0, v1);
            for (unsigned y = 0; y < texture_size; y += stride)
                for (unsigned x = 0; x < texture_size; x += stride)
                {
                    const float u = (float(x) + 0.5f) / n, v = (float(y) + 0.5f) / n;
                    const float s = (u - u0) / q.uv_size[0], t = (v - v0) / q.uv_size[1];
                    if (s < 0 || s >= 1 || t < 0 || t >= 1)
                        continue; // another quad's texel
                    const float margin = float(border) / n;
                    if (u < lo_u + margin || u > hi_u - margin || v < lo_v + margin || v > hi_v - margin)
                        continue;
                    const t_vec3 normal = q.normal();
                    const t_vec3 at = q.point(s, t);
                    // On the plane, the box's outline is a crease of the scene (its foot on the
                    // ground) or a step of the AO (its edge under the roof): the depth map's bias
                    // and resolution blur it over a few hundredths of a unit.
                    const float from_outline = std::fabs(std::max(std::fabs(at.x), std::fabs(at.y)) - 0.4f);
                    if (single_island && from_outline < 0.05f)
                        continue;
                    const float open = open_sum(normal, hemisphere);
                    const float value = texels[y * texture_size + x];
                    if (open == 0)
                    {
                        // Turned away from every direction used (the box's bottom in the hemisphere).
                        diff.add(value, q.point(s, t));
                        continue;
                    }
                    diff.add(value / open - reference_fraction(q.point(s, t), normal, hemisphere), q.point(s, t));
                }
        }
        return diff;
    }

    kelvor3::scene scene{""};
    test_object plane, box;
    std::vector<test_support::ray_triangle> occluders;
    std::vector<t_vec3> directions;
};

TEST_P(ao_reference, open_surface_shades_the_box_in_the_reference)
{
    // The fixture shows what a bake that ignores an open surface's back would miss: the ground
    // darkens the box's sides toward their foot, the roof darkens the box's top.
    const auto& side = box.quads[2]; // the -y side
    const auto& top = box.quads[0];
    const float side_low = reference_fraction(side.point(0.5f, 0.1f), side.normal(), false);
    const float side_high = reference_fraction(side.point(0.5f, 0.9f), side.normal(), false);
    const float top_centre = reference_fraction(top.point(0.5f, 0.5f), top.normal(), false);
    std::printf("reference: side at 0.1 %.3f, at 0.9 %.3f; top %.3f\n", side_low, side_high, top_centre);
    if (standing())
    {
        EXPECT_LT(side_low, 0.8f);
        EXPECT_GT(side_high - side_low, 0.1f);
    }
    else
    {
        EXPECT_LT(top_centre, 0.5f);
    }
}

TEST_P(ao_reference, texture_bake_matches_ray_casting_away_from_island_borders)
{
    for (bool hemisphere : {false, true})
    {
        SCOPED_TRACE(testing::Message() << "hemisphere " << hemisphere);
        const auto plane_texels = bake_texture(0, hemisphere);
        const auto box_texels = bake_texture(1, hemisphere);
        const difference p = compare_texture(plane, plane_texels, true, hemisphere, 3, 2);
        const difference b = compare_texture(box, box_texels, false, hemisphere, 3, 2);
        std::printf("texture, hemisphere %d: plane %u texels mean %.5f (signed %.5f) worst %.5f at %.3f %.3f %.3f; "
                    "box %u texels mean %.5f (signed %.5f) worst %.5f at %.3f %.3f %.3f\n",
                    hemisphere, p.count, p.mean(), p.signed_sum / p.count, p.worst, p.worst_at.x, p.worst_at.y,
                    p.worst_at.z, b.count, b.mean(), b.signed_sum / b.count, b.worst, b.worst_at.x, b.worst_at.y,
                    b.worst_at.z);
        ASSERT_GT(p.count, 1000u);
        ASSERT_GT(b.count, 1000u);
        // Differences in units of the unoccluded exposure (0..1). The depth map's fixed bias leaves
        // some self-shadowing at grazing directions, so the bake reads slightly darker on average.
        EXPECT_LT(p.mean(), 0.02);
        EXPECT_LT(b.mean(), 0.02);
        EXPECT_LT(p.worst, 0.05);
        EXPECT_LT(b.worst, 0.05);
    }
}

TEST_P(ao_reference, per_vertex_bake_matches_ray_casting)
{
    for (unsigned index : {0u, 1u})
    {
        const auto& part = scene.objects.at(index).second;
        const auto texels = bake_vertices(index);
        difference diff;
        for (unsigned i = 0; i < part.vertex_count; ++i)
        {
            const auto& in = part.generator_input[i];
            const t_vec3 p{in.x, in.y, in.z};
            // The box's bottom edge touches the plane: rays along the contact graze both surfaces.
            if (index == 1 && standing() && p.z < 0.01f)
                continue;
            const t_vec3 n = test_support::unpack_normal(in.w);
            diff.add(texels[i] / open_sum(n, false) - reference_fraction(p, n, false));
        }
        std::printf("per vertex, %s: %u vertices mean %.5f worst %.5f\n", part.name.c_str(), diff.count, diff.mean(),
                    diff.worst);
        EXPECT_GT(diff.count, 10u);
        EXPECT_LT(diff.mean(), 0.02);
        EXPECT_LT(diff.worst, 0.05);
    }
}

TEST_P(ao_reference, per_vertex_and_texture_bakes_agree_at_the_plane_vertices)
{
    const auto texels = bake_texture(0, false);
    const auto& part = scene.objects.at(0).second;
    const auto vertex_values = bake_vertices(0);
    difference diff;
    const float open = open_sum(plane.quads[0].normal(), false);
    const float side = std::fabs(plane.quads[0].edge_u.x) * 8;
    for (unsigned i = 0; i < part.vertex_count; ++i)
    {
        const auto& in = part.generator_input[i];
        // The plane's UVs map x, y over its side onto 0..1; the vertex lies on the corner of 4 texels.
        const float u = (in.x / side + 0.5f) * texture_size, v = (in.y / side + 0.5f) * texture_size;
        const int x0 = std::clamp(int(std::lround(u)) - 1, 0, int(texture_size) - 2);
        const int y0 = std::clamp(int(std::lround(v)) - 1, 0, int(texture_size) - 2);
        float sum = 0;
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx)
                sum += texels[(y0 + dy) * texture_size + x0 + dx];
        diff.add((sum / 4 - vertex_values[i]) / open);
    }
    std::printf("plane vertices, texture against per vertex: %u vertices mean %.5f worst %.5f\n", diff.count,
                diff.mean(), diff.worst);
    EXPECT_LT(diff.mean(), 0.01);
    EXPECT_LT(diff.worst, 0.02);
}
INSTANTIATE_TEST_SUITE_P(open_surfaces, ao_reference,
                         testing::Values(layout::box_on_open_plane, layout::box_under_open_roof),
                         [](const testing::TestParamInfo<layout>& info) {
                             return info.param == layout::box_on_open_plane ? "box_on_open_plane"
                                                                             : "box_under_open_roof";
                         });
} // namespace
