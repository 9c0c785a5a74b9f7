#include "vmath/vmath.hpp"

namespace vmath {

t_quat shortest_arc(const t_vec3& a, const t_vec3& b) {
  // For (nearly) opposite unit vectors rounding can push 1 + a·b just below zero; the square
  // root of that would be NaN, so it is held at zero and the half-turn branch takes over.
  float d = 1.0f + dot(a, b);
  if (d < 0.0f) d = 0.0f;
  const float s = std::sqrt(2.0f * d);
  if (s > 2e-6f || std::isnan(s)) {
    const t_vec3 c = cross(a, b);
    return {c.x / s, c.y / s, c.z / s, s * 0.5f};
  }
  if (std::fabs(a.z) > std::fabs(a.x)) {
    const float n = 1.0f / std::sqrt(a.y * a.y + a.z * a.z);
    return {0.0f, a.z * n, -a.y * n, 0.0f};
  }
  const float n = 1.0f / std::sqrt(a.x * a.x + a.y * a.y);
  return {a.y * n, -a.x * n, 0.0f, 0.0f};
}

}  // namespace vmath
