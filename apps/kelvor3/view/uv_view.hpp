#pragma once
// The UV view: the UV squares of all objects with UVs laid out in one column (object k at u 0..1,
// v -(1 + 1.25 k) .. -1.25 k), panned and zoomed with the mouse.

#include <array>
#include <cstdint>

namespace kelvor3 {

struct uv_view_state {
    float aspect = 1.0f;      // width / height
    float zoom = 1.0f;        // visible width in layout units
    float pixel_size = 0.0f;  // layout units per pixel: zoom / width
    float pan[2] = {0.5f, -0.5f};  // the layout point at the window centre
    float scale[2] = {2.0f, 2.0f};   // clip = layout * scale + offset
    float offset[2] = {-1.0f, 1.0f};
    float extent = 1.0f;  // height of the layout column

    // Scale and offset from zoom, aspect and pan.
    void update_derived();

    // Mouse motion of dx, dy pixels (y up): left, middle or both pan, right zooms (at most 50
    // pixels' worth per event); the view centre stays within 0.45 of a view of the layout.
    void drag(std::int16_t dx, std::int16_t dy, unsigned buttons);

    // A new client size.
    void resize(unsigned width, unsigned height);

    // Lays out n objects with UVs and fits the whole column into the window's height.
    void reset_layout(unsigned n);

    // (scale x, scale y, offset x, offset y) mapping the UVs of the k-th object with UVs, whose UV
    // box is (min u, min v, max u, max v), to clip coordinates. UVs outside the unit square are
    // shrunk uniformly into the object's square.
    std::array<float, 4> placement(unsigned k, const float (&uv_bounds)[4]) const;
};

}  // namespace kelvor3
