// An object's AO does not depend on where it sits: a scene moved far from the world's origin
// (large-world and georeferenced models) bakes the same as at the origin, when single precision
// holds its corners exactly.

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

constexpr unsigned segments = 4;
constexpr unsigned size = 128;

// Adds a 2 x 2 x 2 box (object 0) standing on an 8 x 8 ground, every corner a whole number,
// moved by offset.
void add_box_on_ground(kelvor3::scene& scene, const t_vec3& offset)
{
    std::vector<test_object> objects{test_support::make_box("box", 2, 2, 2, 0.02f),
                                     test_support::make_plane("ground", 8, 8, 0, 1)};
    for (auto& q : objects[0].quads)
        q.corner = q.corner + t_vec3{0, 0, 1};
    for (test_object& o : objects)
        for (auto& q : o.quads)
            q.corner = q.corner + offset;
    test_support::add_objects(scene, objects);
}

class far_from_origin : public gl_test
{
  protected:
    void SetUp() override
    {
        gl_test::SetUp();
        test_support::set_bake_gl_state();
    }

    // The box's texture and its per-vertex values, each as the 8-bit image would hold them
    // (overbright 1: the sum times 4 / direction count, times 255). With own_sphere the bake uses
    // the sphere the object build computed from the moved geometry, as the batch does; otherwise
    // a sphere given relative to the box and moved with it, so only the programs are measured.
    void bake(const t_vec3& offset, bool own_sphere, std::vector<float>& texture, std::vector<float>& vertices)
    {
        kelvor3::scene scene("");
        add_box_on_ground(scene, offset);
        if (!own_sphere)
            scene.objects.at(0).second.bake_sphere = {{offset.x, offset.y, 2.0 + offset.z}, 2.0f};
        const float to_levels = 4.0f / float(ostrel::direction_count(segments)) * 255.0f;
        texture = test_support::bake_texture_values(scene, 0, size, 1, segments, false);
        vertices = test_support::bake_vertex_values(scene, 0, segments, false);
        for (float& v : texture)
            if (v >= 0)
                v *= to_levels;
        for (float& v : vertices)
            v *= to_levels;
    }

    // Bakes the scene at the origin and at each offset, and expects every texel and vertex of the
    // moved bakes within 2 levels of the origin's.
    void expect_as_at_the_origin(bool own_sphere)
    {
        std::vector<float> texture_at_origin, vertices_at_origin;
        bake({0, 0, 0}, own_sphere, texture_at_origin, vertices_at_origin);
        unsigned covered = 0;
        for (float v : texture_at_origin)
            covered += v >= 0;
        ASSERT_GT(covered, size * size / 2);

        const t_vec3 offsets[] = {{1e6f, 0, 0}, {1e7f, 0, 0}, {0, -1e7f, 0}, {-3e6f, 5e6f, 1e6f}};
        for (const t_vec3& offset : offsets)
        {
            SCOPED_TRACE(testing::Message() << "offset " << offset.x << ", " << offset.y << ", " << offset.z);
            std::vector<float> texture, vertices;
            bake(offset, own_sphere, texture, vertices);
            ASSERT_EQ(texture.size(), texture_at_origin.size());
            float worst = 0;
            unsigned wrong = 0;
            for (size_t i = 0; i < texture.size(); ++i)
            {
                const float a = texture_at_origin[i], b = texture[i];
                if ((a < 0) != (b < 0))
                {
                    if (++wrong <= 5)
                        ADD_FAILURE() << "texel " << i << " covered only once: " << a << " and " << b;
                    continue;
                }
                worst = std::max(worst, std::fabs(a - b));
                if (std::fabs(a - b) > 2.0f && ++wrong <= 5)
                    ADD_FAILURE() << "texel " << i % size << ", " << i / size << ": " << a << " at the origin, " << b;
            }
            float worst_vertex = 0;
            for (size_t i = 0; i < vertices.size(); ++i)
                worst_vertex = std::max(worst_vertex, std::fabs(vertices[i] - vertices_at_origin[i]));
            std::printf("offset %g %g %g: worst texel %.3f levels, worst vertex %.3f levels\n", offset.x, offset.y,
                        offset.z, worst, worst_vertex);
            EXPECT_EQ(wrong, 0u);
            EXPECT_LE(worst_vertex, 2.0f);
        }
    }
};

TEST_F(far_from_origin, a_moved_scene_bakes_as_at_the_origin)
{
    expect_as_at_the_origin(false);
}

// The sphere each bake computes from its own moved geometry sits the same relative to the box
// wherever it is: the contact crease under the box, within the depth bias, does not flip.
TEST_F(far_from_origin, a_moved_scene_bakes_as_at_the_origin_with_its_own_sphere)
{
    expect_as_at_the_origin(true);
}
} // namespace
