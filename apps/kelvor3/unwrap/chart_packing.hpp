#pragma once

// Packing of an atlas's charts into one texture. All charts share one texel density; their
// smallest bounding rectangles are packed into the texture, each with a gutter, and the density
// is raised as far as the packing still fits. Where the charts do not fit with the whole gutter
// even as points (tens of thousands of them: flat-shaded faces, triangle soups), the gutter
// narrows, down to none. The same input gives the same placements, bit for bit.

#include <cstdint>
#include <utility>
#include <vector>

namespace kelvor3 {

// Empty texels kept between the charts and the texture's border.
inline constexpr int atlas_border_margin = 2;

// A chart's smallest bounding rectangle, in the units of the positions.
struct chart_extent {
    double x = 0, y = 0;
};

// Where a chart's rectangle lies in the bin, in texels from its corner; turned: by a quarter turn,
// x and y swapped.
struct chart_placement {
    int x = 0, y = 0;
    bool turned = false;
};

// The order in which the charts are packed: longest side first, then the longer short side, then
// the lower index.
std::vector<std::uint32_t> packing_order(const std::vector<chart_extent>& size);

// Skyline packing of rectangles of the given sizes (in texels, gutter included) into a bin of
// bin_w x bin_h, in `order`: each goes where its top ends lowest, then leftmost, lying down only
// when that ends lower (a square never turns). False when one does not fit.
bool skyline_pack(const std::vector<std::pair<int, int>>& sizes, const std::vector<std::uint32_t>& order, int bin_w,
                  int bin_h, std::vector<chart_placement>& out);

// Packs the charts' rectangles (sizes in the units of the positions, in packing_order) with a
// gutter of `gap` texels at the highest texel density from lo to hi at which they fit: hi is
// tried first, then `steps` halvings. False when they do not fit at lo.
bool pack_densest(const std::vector<chart_extent>& size, const std::vector<std::uint32_t>& order, int bin_w, int bin_h,
                  int gap, double lo, double hi, int steps, std::vector<chart_placement>& placed, double& density);

// An upper bound of the densities at which the charts can pack into a bin of bin_w x bin_h with
// a gutter of `gap` texels: where the least area their rectangles can take,
// (e_x d + 1 + gap) (e_y d + 1 + gap) each, fills the bin. Negative when even points do not fit;
// infinite when no chart has an extent.
double density_bound(const std::vector<chart_extent>& size, int bin_w, int bin_h, int gap);

// Packs the charts into a width x height texture, atlas_border_margin texels from its border, at
// the highest density that fits with the whole gutter of `gutter` texels. Only charts that do not
// fit with it even as points (tens of thousands of them: flat-shaded faces, triangle soups) get a
// narrower one: the widest that leaves them at least half the density they would have without a
// gutter, down to none. False when the charts do not fit even as points without a gutter.
bool pack_atlas(const std::vector<chart_extent>& size, const std::vector<std::uint32_t>& order, std::uint32_t width,
                std::uint32_t height, float gutter, std::vector<chart_placement>& placed, double& density);

} // namespace kelvor3
