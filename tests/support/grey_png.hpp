#pragma once
// Reading saved or pasted AO images back as grey values.

#include <stb_image.h>

#include <string>
#include <vector>

namespace test_support {

struct grey_image {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;  // rows from the top
};

// An encoded image (PNG, TGA, ... as the bytes of a file) as grey values; empty when it does not
// decode. Colour images become grey by stb_image's weights (equal channels stay as they are).
inline grey_image decode_grey(const std::string& encoded)
{
    grey_image image;
    int channels = 0;
    unsigned char* data = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(encoded.data()),
                                                int(encoded.size()), &image.width, &image.height, &channels, 1);
    if (data) {
        image.pixels.assign(data, data + std::size_t(image.width) * std::size_t(image.height));
        stbi_image_free(data);
    }
    return image;
}

}  // namespace test_support
