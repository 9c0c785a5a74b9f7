#include "kelvor3/scene/ao_readback.hpp"

#include <algorithm>
#include <cstddef>

#include "gl/gl_api.hpp"
#include "kelvor3/scene/scene.hpp"
#include "kelvor3/scene/vertex_grid.hpp"

namespace kelvor3
{
namespace
{
ao_transfer transfer_of(const scene_part& part)
{
    return make_ao_transfer(part.settings.o, part.settings.scale, part.settings.gamma);
}

// The texture's level-0 size as GL made it; binds it to GL_TEXTURE_2D.
void texture_size(unsigned texture, unsigned& width, unsigned& height)
{
    GLint w = 0, h = 0;
    gl::glBindTexture(GL_TEXTURE_2D, texture);
    gl::glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    gl::glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    width = w > 0 ? static_cast<unsigned>(w) : 0u;
    height = h > 0 ? static_cast<unsigned>(h) : 0u;
}

// The texture's red channel as floats, rows from v = 0 upwards, sized from the texture itself.
std::unique_ptr<float[]> read_texels(unsigned texture, unsigned& width, unsigned& height)
{
    texture_size(texture, width, height);
    auto texels = std::make_unique<float[]>(std::size_t(width) * height);
    if (width && height)
    {
        gl::glPixelStorei(GL_PACK_ALIGNMENT, 4);
        gl::glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_FLOAT, texels.get());
    }
    return texels;
}

template <class T, class Convert>
std::unique_ptr<T[]> read_image(const scene_part& part, unsigned& width, unsigned& height, Convert convert)
{
    const auto texels = read_texels(part.ao_texture.name, width, height);
    auto out = std::make_unique<T[]>(std::size_t(width) * height);
    const ao_transfer t = transfer_of(part);
    // Output row r is texture row height - 1 - r: image writers put the first row at the top.
    for (unsigned r = 0; r < height; ++r)
    {
        const float* src = texels.get() + std::size_t(height - 1 - r) * width;
        T* dst = out.get() + std::size_t(r) * width;
        for (unsigned x = 0; x < width; ++x)
            dst[x] = convert(src[x], t);
    }
    return out;
}
} // namespace

std::unique_ptr<unsigned char[]> read_ao_texture_bytes(const scene_part& part, unsigned& width, unsigned& height)
{
    return read_image<unsigned char>(part, width, height, ao_to_byte);
}

std::unique_ptr<float[]> read_ao_texture_floats(const scene_part& part, unsigned& width, unsigned& height)
{
    return read_image<float>(part, width, height, ao_to_float);
}

std::unique_ptr<float[]> read_vertex_ao(const scene_part& part)
{
    unsigned width = 0, height = 0;
    texture_size(part.vertex_ao_texture.name, width, height);
    const vertex_grid grid = vertex_grid_size(part.vertex_count);
    const std::size_t texels = std::size_t(width) * height;
    // Room for the whole texture and for every vertex, whichever is larger.
    const std::size_t size = std::max(texels, std::size_t(grid.width) * grid.height);
    auto values = std::make_unique<float[]>(size);
    std::fill(values.get(), values.get() + size, 0.0f);
    if (texels)
    {
        gl::glPixelStorei(GL_PACK_ALIGNMENT, 4);
        gl::glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_FLOAT, values.get());
    }
    // Entry i is texel i of the texture, whatever its grid; only entries the texture filled are scaled.
    const std::size_t valid = std::min<std::size_t>(part.vertex_count, texels);
    const ao_transfer t = transfer_of(part);
    for (std::size_t i = 0; i < valid; ++i)
        values[i] = ao_to_float(values[i], t);
    return values;
}
} // namespace kelvor3
