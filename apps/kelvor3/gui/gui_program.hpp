#pragma once
// The GUI's GL program: atlas texels times the vertex colour, positions scaled from client pixels.

#include "shader/program.hpp"

#include <array>
#include <cstdint>

namespace shader {
class program_cache;
}

namespace gui {

// Stage texts of the GUI program.
extern const char* const vertex_text;
extern const char* const fragment_text;

struct program {
    shader::program name;
    // Uploaded to "u_pos_uv_scale": (2 / client width, 2 / client height, 1/256, 1/256) once the
    // application has set them; all 1 after construction.
    std::array<float, 4> scale{1.0f, 1.0f, 1.0f, 1.0f};
    int scale_location = -1;
    int offset_location = -1;

    // Gets the program from the cache, leaves it in use with "tex_gui" on texture unit 0. Throws
    // what the cache throws; nothing is left behind then.
    explicit program(shader::program_cache& cache);

    // Sets "u_pos_offset" so that (x, y) client pixels become the origin; the program must be in use.
    void set_offset(std::int16_t x, std::int16_t y) const;
    // Uploads scale to "u_pos_uv_scale"; the program must be in use.
    void upload_scale() const;
};

} // namespace gui
