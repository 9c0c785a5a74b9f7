#pragma once
// GL buffer helpers: the streaming vertex buffer that immediate-mode drawing writes into.

#include "gl/objects.hpp"

#include <cstdint>

namespace geometry {

// Where one mapping of a stream buffer landed: the writable bytes (null when the mapping failed
// or asked for more than the buffer holds) and the index of the first vertex written there.
struct stream_mapping {
    void* data = nullptr;
    unsigned first_vertex = 0;
};

namespace detail {
// Creates a GL_STREAM_DRAW array buffer of `size` bytes into `owner`; throws std::runtime_error
// naming GL_OUT_OF_MEMORY when the driver cannot store it. Leaves GL_ARRAY_BUFFER unbound.
void create_stream_store(gl::buffer& owner, unsigned size);
// Maps (bytes, stride) of a stream buffer of `size` bytes whose write offset is `offset`.
stream_mapping map_stream(unsigned buffer, unsigned size, std::uint32_t& offset, unsigned bytes, unsigned stride);
} // namespace detail

// A GL_ARRAY_BUFFER of Size bytes written front to back without waiting for the GPU: every map
// continues behind the previous one and orphans the store when the rest does not fit.
template <unsigned Size>
struct stream_buffer {
    static constexpr unsigned capacity = Size;

    gl::buffer name;
    std::uint32_t offset = 0;  // byte offset where the next write starts

    // Needs the context current; throws std::runtime_error on GL_OUT_OF_MEMORY.
    stream_buffer() { detail::create_stream_store(name, Size); }

    // Maps `bytes` bytes for vertices of `stride` bytes and leaves the buffer bound to
    // GL_ARRAY_BUFFER. The caller writes exactly `bytes` bytes, binds the buffer again and calls
    // glUnmapBuffer(GL_ARRAY_BUFFER) before drawing. More than Size bytes (or 0) map nothing:
    // data is null and the offset is unchanged.
    stream_mapping map(unsigned bytes, unsigned stride)
    {
        return detail::map_stream(name.get(), Size, offset, bytes, stride);
    }
};

} // namespace geometry
