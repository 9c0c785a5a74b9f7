// Drawing objects as index ranges of their buffer sets.

#include "kelvor3/scene/scene.hpp"

#include <algorithm>
#include <cstdint>

#include "gl/gl_api.hpp"

namespace kelvor3 {

void draw_part(const scene_part& part)
{
    gl::glDrawRangeElements(GL_TRIANGLES, 0, part.base_vertex + part.max_index, GLsizei(part.index_count),
                            GL_UNSIGNED_INT, reinterpret_cast<const void*>(std::uintptr_t(part.index_offset)));
}

bool reaches(const float bounds[6], const view_box& box)
{
    for (int k = 0; k < 6; ++k)
        if (!(bounds[k] == bounds[k]))
            return true;
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    for (int corner = 0; corner < 8; ++corner) {
        const vmath::t_vec3 p{bounds[(corner & 1) ? 3 : 0], bounds[(corner & 2) ? 4 : 1],
                              bounds[(corner & 4) ? 5 : 2]};
        const vmath::t_vec3 t = vmath::quat_transform(box.rotation, p);
        const float v[3] = {t.x, t.y, t.z};
        for (int k = 0; k < 3; ++k) {
            lo[k] = corner ? std::min(lo[k], v[k]) : v[k];
            hi[k] = corner ? std::max(hi[k], v[k]) : v[k];
        }
    }
    // Written as "not outside" so that a NaN from the turn keeps the object.
    const bool outside = hi[0] < box.min[0] || lo[0] > box.max[0] || hi[1] < box.min[1] ||
                         lo[1] > box.max[1] || hi[2] < box.min[2];
    return !outside;
}

void scene::draw() const
{
    unsigned bound = 0;
    for (const scene_object& object : objects) {
        if (object.first != bound) {
            gl::glBindVertexArray(object.first);
            bound = object.first;
        }
        draw_part(object.second);
    }
    gl::glBindVertexArray(0);
}

void scene::draw(const view_box& box) const
{
    unsigned bound = 0;
    for (const scene_object& object : objects) {
        if (!reaches(object.second.bounds, box))
            continue;
        if (object.first != bound) {
            gl::glBindVertexArray(object.first);
            bound = object.first;
        }
        draw_part(object.second);
    }
    gl::glBindVertexArray(0);
}

}  // namespace kelvor3
