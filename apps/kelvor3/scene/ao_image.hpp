#pragma once
// AO image files: 8-bit grey PNG or TGA, or Radiance HDR floats, chosen by the path's extension.

#include <string>

namespace kelvor3
{
struct scene_part;

enum class ao_image_format
{
    tga, // anything that is not .png or .hdr
    png,
    hdr,
};

// The format for a path by a case-insensitive match of its end: ".hdr", ".png", else TGA.
ao_image_format ao_image_format_for(const std::string& path);

// Encodes width x height grey bytes (first row at the top) as PNG or TGA (format must not be hdr)
// and writes them to path. The file is written beside path and renamed over it once complete, so a
// failure never leaves a damaged or partial file at path. Returns false when width or height is 0,
// the encoder fails, or the file cannot be created, written or renamed; reason, when given, then
// says why ("cannot write the file: " and the system's reason, such as "File too large").
bool write_ao_image(const std::string& path, ao_image_format format, unsigned width, unsigned height,
                    const unsigned char* grey, std::string* reason = nullptr);

// As above, for width x height floats written as a one-channel Radiance HDR file.
bool write_ao_image_hdr(const std::string& path, unsigned width, unsigned height, const float* grey,
                        std::string* reason = nullptr);

// Writes the part's AO texture (part.ao_texture must be non-zero) to path, in the format of
// ao_image_format_for(path). Needs the GL context. Returns false when nothing was written;
// reason, when given, then says why.
bool save_ao_texture(const scene_part& part, const std::string& path, std::string* reason = nullptr);
} // namespace kelvor3
