#include "kelvor3/scene/ao_image.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include <boost/algorithm/string/predicate.hpp>
#include <stb_image_write.h>

#include "kelvor3/scene/ao_readback.hpp"
#include "utils/replace_file.hpp"

namespace kelvor3
{
namespace
{
void append_bytes(void* context, void* data, int size)
{
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), std::size_t(size));
}

bool dimensions_ok(unsigned width, unsigned height)
{
    // stb_image_write takes ints and computes image sizes (up to 4 bytes a texel) in int.
    return width > 0 && height > 0 && width <= 32768 && height <= 32768 && uint64_t(width) * height <= (1u << 28);
}

// Writes the encoded image (encoded_ok: the encoder's result) to path; on failure says why in
// reason, when given.
bool write_encoded(const std::string& path, int encoded_ok, const std::string& encoded, std::string* reason)
{
    if (encoded_ok == 0 || encoded.empty()) {
        if (reason)
            *reason = "the image cannot be encoded";
        return false;
    }
    if (utils::replace_file(path, encoded))
        return true;
    if (reason)
        *reason = std::string("cannot write the file: ") + std::strerror(errno);
    return false;
}

bool refuse_dimensions(std::string* reason)
{
    if (reason)
        *reason = "the image is empty or too large to encode";
    return false;
}
} // namespace

ao_image_format ao_image_format_for(const std::string& path)
{
    if (boost::algorithm::iends_with(path, ".hdr"))
        return ao_image_format::hdr;
    if (boost::algorithm::iends_with(path, ".png"))
        return ao_image_format::png;
    return ao_image_format::tga;
}

bool write_ao_image(const std::string& path, ao_image_format format, unsigned width, unsigned height,
                    const unsigned char* grey, std::string* reason)
{
    if (!grey || !dimensions_ok(width, height) || format == ao_image_format::hdr)
        return refuse_dimensions(reason);
    std::string encoded;
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    const int ok = format == ao_image_format::png
                       ? stbi_write_png_to_func(append_bytes, &encoded, w, h, 1, grey, w)
                       : stbi_write_tga_to_func(append_bytes, &encoded, w, h, 1, grey);
    return write_encoded(path, ok, encoded, reason);
}

bool write_ao_image_hdr(const std::string& path, unsigned width, unsigned height, const float* grey,
                        std::string* reason)
{
    if (!grey || !dimensions_ok(width, height))
        return refuse_dimensions(reason);
    std::string encoded;
    const int ok = stbi_write_hdr_to_func(append_bytes, &encoded, static_cast<int>(width),
                                          static_cast<int>(height), 1, grey);
    return write_encoded(path, ok, encoded, reason);
}

bool save_ao_texture(const scene_part& part, const std::string& path, std::string* reason)
{
    unsigned width = 0, height = 0;
    const ao_image_format format = ao_image_format_for(path);
    if (format == ao_image_format::hdr)
    {
        const auto floats = read_ao_texture_floats(part, width, height);
        return write_ao_image_hdr(path, width, height, floats.get(), reason);
    }
    const auto bytes = read_ao_texture_bytes(part, width, height);
    return write_ao_image(path, format, width, height, bytes.get(), reason);
}
} // namespace kelvor3
