#include "geometry/geometry_buffers.hpp"

#include <boost/throw_exception.hpp>

#include <stdexcept>
#include <string>

namespace geometry::detail {

void create_stream_store(gl::buffer& owner, unsigned size)
{
    using namespace gl;
    glGenBuffers(1, &owner.name);
    glBindBuffer(GL_ARRAY_BUFFER, owner.name);
    glBufferData(GL_ARRAY_BUFFER, size, nullptr, GL_STREAM_DRAW);
    const bool out_of_memory = glGetError() == GL_OUT_OF_MEMORY;
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (out_of_memory) {
        owner.reset();
        BOOST_THROW_EXCEPTION(std::runtime_error("GL_OUT_OF_MEMORY in geometry::stream_buffer<" +
                                                 std::to_string(size) + ">::stream_buffer()"));
    }
}

stream_mapping map_stream(unsigned buffer, unsigned size, std::uint32_t& offset, unsigned bytes, unsigned stride)
{
    using namespace gl;
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    if (bytes == 0 || bytes > size || stride == 0)
        return {};
    std::uint64_t start = (std::uint64_t(offset) + stride - 1) / stride * stride;
    GLbitfield access = GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
    if (start + bytes > size) {
        start = 0;  // orphan the store and begin again at its front
        access |= GL_MAP_INVALIDATE_BUFFER_BIT;
    } else {
        access |= GL_MAP_INVALIDATE_RANGE_BIT;
    }
    void* data = glMapBufferRange(GL_ARRAY_BUFFER, GLintptr(start), GLsizeiptr(bytes), access);
    if (!data)
        return {};
    offset = std::uint32_t(start + bytes);
    return {data, unsigned(start / stride)};
}

} // namespace geometry::detail
