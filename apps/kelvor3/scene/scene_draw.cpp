// Drawing objects as index ranges of their buffer sets.

#include "kelvor3/scene/scene.hpp"

#include <cstdint>

#include "gl/gl_api.hpp"

namespace kelvor3 {

void draw_part(const scene_part& part)
{
    gl::glDrawRangeElements(GL_TRIANGLES, 0, part.base_vertex + part.max_index, GLsizei(part.index_count),
                            GL_UNSIGNED_INT, reinterpret_cast<const void*>(std::uintptr_t(part.index_offset)));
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

}  // namespace kelvor3
