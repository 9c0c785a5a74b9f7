#pragma once
// Small fixed-size float types and the operations on them that the program needs.
// Matrices are column-major (OpenGL order) so they load into GL uniforms as they are.

#include <cmath>

namespace vmath {

struct t_vec3 {
  float x, y, z;
};

// Four components of type T; the program uses t_vec4 (floats).
template <class T>
struct basic_vec4 {
  T x, y, z, w;
};
using t_vec4 = basic_vec4<float>;

// Rotation quaternion: vector part first, w last. Unit length where used as a rotation.
struct t_quat {
  float x, y, z, w;
};

// An object's placement: a point p goes to quat_transform(rotation, p) + translation.
struct transform {
  t_quat rotation;
  t_vec3 translation;
};

// 3 x 3 matrix, column-major: element (row r, column c) at index 3c + r.
struct t_mat3 {
  float m[9];
  float& operator[](unsigned i) { return m[i]; }
  float operator[](unsigned i) const { return m[i]; }
  const float* data() const { return m; }
};

// 4 x 4 matrix, column-major: element (row r, column c) at index 4c + r; translation in 12, 13, 14.
struct t_mat4 {
  float m[16];
  float& operator[](unsigned i) { return m[i]; }
  float operator[](unsigned i) const { return m[i]; }
  const float* data() const { return m; }
};

struct bsphere {
  t_vec3 center;
  float radius;
};

struct t_dvec3 {
  double x, y, z;
};

// A sphere whose centre is kept in double precision, for work relative to it far from the
// world's origin, where single precision cannot place the centre finely enough.
struct dsphere {
  t_dvec3 center;
  float radius;
};

// ---- vector helpers ----

inline t_vec3 operator+(const t_vec3& a, const t_vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline t_vec3 operator-(const t_vec3& a, const t_vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline t_vec3 operator-(const t_vec3& a) { return {-a.x, -a.y, -a.z}; }
inline t_vec3 operator*(const t_vec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline t_vec3 operator*(float s, const t_vec3& a) { return {a.x * s, a.y * s, a.z * s}; }
inline bool operator==(const t_vec3& a, const t_vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

inline float dot(const t_vec3& a, const t_vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

inline t_vec3 cross(const t_vec3& a, const t_vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline float length(const t_vec3& a) { return std::sqrt(dot(a, a)); }

// a scaled to unit length; a zero vector stays zero.
inline t_vec3 normalize(const t_vec3& a) {
  float len = length(a);
  return len > 0.0f ? a * (1.0f / len) : a;
}

// ---- rotations and placements ----

// The rotation matrix of q.
inline t_mat3 to_mat3(const t_quat& q) {
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  return {{1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y),
           2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x),
           2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)}};
}

// The 4 x 4 matrix of a placement: rotation in the upper 3 x 3, translation in column 3.
inline t_mat4 to_mat4(const transform& t) {
  const t_mat3 r = to_mat3(t.rotation);
  return {{r[0], r[1], r[2], 0,
           r[3], r[4], r[5], 0,
           r[6], r[7], r[8], 0,
           t.translation.x, t.translation.y, t.translation.z, 1}};
}

// v rotated by the unit quaternion q (equals to_mat3(q) applied to v).
inline t_vec3 quat_transform(const t_quat& q, const t_vec3& v) {
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  return {v.x + 2 * ((x * y - w * z) * v.y + (x * z + w * y) * v.z - (y * y + z * z) * v.x),
          v.y + 2 * ((x * y + w * z) * v.x + (y * z - w * x) * v.z - (x * x + z * z) * v.y),
          v.z + 2 * ((x * z - w * y) * v.x + (y * z + w * x) * v.y - (x * x + y * y) * v.z)};
}

// The Hamilton product a·b: rotating by it applies b first, then a.
inline t_quat quat_mul(const t_quat& a, const t_quat& b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
          a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
          a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// The conjugate of q: for a unit quaternion, the opposite rotation.
inline t_quat conj(const t_quat& q) { return {-q.x, -q.y, -q.z, q.w}; }

// The inverse of a rigid placement: rotation conj(q), translation -(conj(q) applied to t).
inline transform inverse(const transform& t) {
  const t_quat c = conj(t.rotation);
  return {c, -quat_transform(c, t.translation)};
}

// t turned by q about the origin (rotation and translation both turn).
inline transform rotate_transform(const t_quat& q, const transform& t) {
  return {quat_mul(q, t.rotation), quat_transform(q, t.translation)};
}

// The unit quaternion that turns unit vector a onto unit vector b; for opposite vectors a half
// turn about an axis perpendicular to a.
t_quat shortest_arc(const t_vec3& a, const t_vec3& b);

// The matrix product A·B.
inline t_mat4 operator*(const t_mat4& a, const t_mat4& b) {
  t_mat4 r{};
  for (unsigned j = 0; j < 4; ++j)
    for (unsigned i = 0; i < 4; ++i) {
      float s = 0;
      for (unsigned k = 0; k < 4; ++k) s += a[4 * k + i] * b[4 * j + k];
      r[4 * j + i] = s;
    }
  return r;
}

// The orthographic projection matrix glOrtho builds.
inline t_mat4 ortho(float left, float right, float bottom, float top, float near_plane, float far_plane) {
  const float rl = 1.0f / (right - left), tb = 1.0f / (top - bottom), fn = 1.0f / (far_plane - near_plane);
  t_mat4 r{};
  r[0] = 2 * rl;
  r[5] = 2 * tb;
  r[10] = -2 * fn;
  r[12] = -(left + right) * rl;
  r[13] = -(bottom + top) * tb;
  r[14] = -(near_plane + far_plane) * fn;
  r[15] = 1;
  return r;
}

}  // namespace vmath
