#pragma once
// An offscreen colour and depth target for the view and pick tests, and the view programs built
// once per test process.

#include <array>
#include <cstdint>

#include "gl/objects.hpp"

namespace kelvor3 {
struct scene;
struct view_resources;
}  // namespace kelvor3

namespace test_support {

// A width x height RGBA8 colour texture with a 24-bit depth buffer in a framebuffer.
struct view_target {
    unsigned width, height;
    gl::texture color;
    gl::renderbuffer depth;
    gl::framebuffer framebuffer;

    view_target(unsigned width, unsigned height);
    // Binds it with its viewport and clears colour to `clear` and depth to 1; the GL state the
    // program keeps between frames: depth test with GL_LEQUAL, back faces culled, no blending.
    void begin(const std::array<float, 4>& clear = {0, 0, 1, 1}) const;
    // The RGBA bytes of pixel (x, y), y counted from the bottom.
    std::array<std::uint8_t, 4> pixel(unsigned x, unsigned y) const;
};

// The view programs (wireframe included) with the view block bound to binding point 0 again.
const kelvor3::view_resources& view_programs();

// Sets object_count and an empty selection after objects were added with add_objects.
void finish_selection(kelvor3::scene& scene);

}  // namespace test_support
