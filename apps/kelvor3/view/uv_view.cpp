/*
 * Holds the UV view's 2D transform. drag, resize and reset_layout change zoom, pan and aspect,
 * then update_derived turns them into a layout-to-clip scale and offset; placement adds each
 * object's row.
 */
#include "kelvor3/view/uv_view.hpp"

#include <algorithm>

namespace kelvor3 {

void uv_view_state::update_derived()
{
    // With zoom 1 and pan u 0.5, scale is 2 and offset -1, so u 0 and u 1 land on clip -1 and 1.
    scale[0] = 2.0f / zoom;
    scale[1] = scale[0] * aspect;
    offset[0] = -pan[0] * scale[0];
    offset[1] = -pan[1] * scale[1];
}

void uv_view_state::drag(std::int16_t dx, std::int16_t dy, unsigned buttons)
{
    if (buttons == 0)
        return;
    if (buttons == 1 || buttons == 2 || buttons == 5) {
        pan[0] -= dx * pixel_size;
        pan[1] -= dy * pixel_size;
    } else if (buttons == 4) {
        const int d = std::clamp(int(dy), -50, 50);
        // dy 50 halves the zoom and dy -50 multiplies it by 1.5; pixel_size follows by the same
        // ratio.
        const float new_zoom = (1.0f - d * 0.01f) * zoom;
        pixel_size = pixel_size * new_zoom / zoom;
        zoom = new_zoom;
    }
    const float e = 0.45f * zoom;
    pan[0] = std::clamp(pan[0], -e, 1.0f + e);
    const float e2 = e / aspect;
    pan[1] = std::clamp(pan[1], -(extent + e2), e2);
    update_derived();
}

void uv_view_state::resize(unsigned width, unsigned height)
{
    aspect = float(width) / float(height);
    pixel_size = zoom / float(width);
    update_derived();
}

void uv_view_state::reset_layout(unsigned n)
{
    // Squares of side 1 with gaps of 0.25: 3 objects give 3.5. The zoom leaves 0.25 above and
    // below the column.
    extent = n > 0 ? float(n) + 0.25f * float(n - 1) : 1.0f;
    pan[0] = 0.5f;
    pan[1] = -extent / 2.0f;
    const float new_zoom = (extent + 0.5f) * aspect;
    pixel_size = pixel_size * new_zoom / zoom;
    zoom = new_zoom;
    update_derived();
}

std::array<float, 4> uv_view_state::placement(unsigned k, const float (&uv_bounds)[4]) const
{
    const float row_offset = (-1.0f - 1.25f * float(k)) * scale[1] + offset[1];
    std::array<float, 4> result{scale[0], scale[1], offset[0], row_offset};
    const float min_u = uv_bounds[0], min_v = uv_bounds[1];
    const float max_u = uv_bounds[2], max_v = uv_bounds[3];
    if (min_u < 0.0f || min_v < 0.0f || max_u > 1.0f || max_v > 1.0f) {
        // Moves the box's minimum to the square's corner and scales its longer side to 1: bounds
        // (-1, 0, 1, 1) give s 0.5, mapping u -1..1 to 0..1.
        const float s = 1.0f / std::max(max_v - min_v, max_u - min_u);
        result = {scale[0] * s, scale[1] * s, scale[0] * (-s * min_u) + offset[0],
                  scale[1] * (-s * min_v) + row_offset};
    }
    return result;
}

}  // namespace kelvor3
