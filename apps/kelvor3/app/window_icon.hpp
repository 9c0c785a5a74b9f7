#pragma once
// The icon of kelvor's main window: a ball on a floor shaded by its ambient occlusion, on a
// rounded tile. Square, R G B A of 8 bits each (not premultiplied), the top row first; the
// corners outside the tile are transparent. The pixels (window_icon_image.cpp) are made by
// scripts/make_window_icon.sh.

namespace kelvor3 {

inline constexpr unsigned window_icon_size = 48;
extern const unsigned char window_icon_image[window_icon_size * window_icon_size * 4];

} // namespace kelvor3
