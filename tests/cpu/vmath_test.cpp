#include <gtest/gtest.h>

#include <cmath>

#include "vmath/vmath.hpp"

namespace {

using vmath::t_quat;
using vmath::t_vec3;

const float half_sqrt2 = std::sqrt(0.5f);

void expect_vec_near(const t_vec3& got, const t_vec3& want, float eps = 1e-5f) {
  EXPECT_NEAR(got.x, want.x, eps);
  EXPECT_NEAR(got.y, want.y, eps);
  EXPECT_NEAR(got.z, want.z, eps);
}

void expect_quat_eq(const t_quat& got, const t_quat& want, float eps = 1e-6f) {
  EXPECT_NEAR(got.x, want.x, eps);
  EXPECT_NEAR(got.y, want.y, eps);
  EXPECT_NEAR(got.z, want.z, eps);
  EXPECT_NEAR(got.w, want.w, eps);
}

TEST(vmath, to_mat4_of_identity_placement_carries_translation) {
  const vmath::t_mat4 m = vmath::to_mat4({{0, 0, 0, 1}, {1, 2, 3}});
  const float want[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], want[i]) << "element " << i;
}

TEST(vmath, quat_transform_matches_matrix_and_quarter_turn) {
  const t_quat quarter_x{half_sqrt2, 0, 0, half_sqrt2};
  expect_vec_near(vmath::quat_transform(quarter_x, {0, 1, 0}), {0, 0, 1});

  // Same result as the rotation matrix, for an arbitrary unit quaternion and vector.
  const float n = 1.0f / std::sqrt(0.1f * 0.1f + 0.5f * 0.5f + 0.3f * 0.3f + 0.8f * 0.8f);
  const t_quat q{0.1f * n, -0.5f * n, 0.3f * n, 0.8f * n};
  const t_vec3 v{0.7f, -1.5f, 2.0f};
  const vmath::t_mat3 m = vmath::to_mat3(q);
  const t_vec3 by_matrix{m[0] * v.x + m[3] * v.y + m[6] * v.z, m[1] * v.x + m[4] * v.y + m[7] * v.z,
                         m[2] * v.x + m[5] * v.y + m[8] * v.z};
  expect_vec_near(vmath::quat_transform(q, v), by_matrix);
}

TEST(vmath, quat_mul_applies_right_factor_first) {
  const t_quat a{half_sqrt2, 0, 0, half_sqrt2};  // +90 degrees about X
  const t_quat b{0, 0, half_sqrt2, half_sqrt2};  // +90 degrees about Z
  const t_vec3 v{1, 0.5f, -2};
  expect_vec_near(vmath::quat_transform(vmath::quat_mul(a, b), v),
                  vmath::quat_transform(a, vmath::quat_transform(b, v)));
  // X then Z would differ: the order matters.
  const t_vec3 other = vmath::quat_transform(b, vmath::quat_transform(a, v));
  EXPECT_GT(vmath::length(other - vmath::quat_transform(vmath::quat_mul(a, b), v)), 0.1f);
}

TEST(vmath, rotate_transform_turns_rotation_and_translation) {
  const t_quat quarter_x{half_sqrt2, 0, 0, half_sqrt2};
  const vmath::transform t{{0, 0, 0, 1}, {0, 1, 0}};
  const vmath::transform r = vmath::rotate_transform(quarter_x, t);
  expect_quat_eq(r.rotation, quarter_x);
  expect_vec_near(r.translation, {0, 0, 1});
}

struct arc_case {
  t_vec3 a, b;
  t_quat want;
};

TEST(vmath, shortest_arc_cases) {
  const arc_case cases[] = {
      {{0, 0, 1}, {0, 0, 1}, {0, 0, 0, 1}},
      {{0.6f, 0, 0.8f}, {0.6f, 0, 0.8f}, {0, 0, 0, 1}},
      {{0, 0, -1}, {0, 0, 1}, {0, -1, 0, 0}},   // opposite, |z| > |x|
      {{1, 0, 0}, {-1, 0, 0}, {0, -1, 0, 0}},   // opposite, other branch
      {{1, 0, 0}, {0, 0, 1}, {0, -half_sqrt2, 0, half_sqrt2}},
  };
  for (const arc_case& c : cases) {
    const t_quat q = vmath::shortest_arc(c.a, c.b);
    expect_quat_eq(q, c.want);
    expect_vec_near(vmath::quat_transform(q, c.a), c.b);
  }
}

TEST(vmath, shortest_arc_of_opposite_vectors_with_rounding_is_not_nan) {
  // A unit vector whose float dot product with its negation comes out just below -1.
  const t_vec3 a{0x1.9bec68p-1f, 0x1.1653ap-1f, 0x1.e9dadcp-3f};
  const t_vec3 b = -a;
  ASSERT_LT(1.0f + vmath::dot(a, b), 0.0f);
  const t_quat q = vmath::shortest_arc(a, b);
  EXPECT_FALSE(std::isnan(q.x) || std::isnan(q.y) || std::isnan(q.z) || std::isnan(q.w));
  EXPECT_EQ(q.w, 0.0f);
  expect_vec_near(vmath::quat_transform(q, a), b);
}

TEST(vmath, matrix_product_and_ortho) {
  const vmath::t_mat4 o = vmath::ortho(-1, 1, -1, 1, -1, 1);
  for (int i = 0; i < 16; ++i) {
    const float want = (i == 0 || i == 5 || i == 15) ? 1.0f : i == 10 ? -1.0f : 0.0f;
    EXPECT_EQ(o[i], want) << "element " << i;
  }

  // ortho maps its box corners to the unit cube; the product with a translation shifts first.
  const vmath::t_mat4 p = vmath::ortho(0, 4, 0, 2, 1, 3);
  const vmath::t_mat4 t = vmath::to_mat4({{0, 0, 0, 1}, {1, 1, -1}});
  const vmath::t_mat4 pt = p * t;
  // Point (3, 1, -1) is moved to (4, 2, -2): the right and top edges, halfway in depth.
  const float x = 3, y = 1, z = -1;
  const float cx = pt[0] * x + pt[4] * y + pt[8] * z + pt[12];
  const float cy = pt[1] * x + pt[5] * y + pt[9] * z + pt[13];
  const float cz = pt[2] * x + pt[6] * y + pt[10] * z + pt[14];
  EXPECT_NEAR(cx, 1.0f, 1e-6f);
  EXPECT_NEAR(cy, 1.0f, 1e-6f);
  EXPECT_NEAR(cz, 0.0f, 1e-6f);  // eye z -2 is halfway between near 1 and far 3
}

}  // namespace
