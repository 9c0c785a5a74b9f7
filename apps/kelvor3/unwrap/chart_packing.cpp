#include "kelvor3/unwrap/chart_packing.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace kelvor3 {

std::vector<std::uint32_t> packing_order(const std::vector<chart_extent>& size)
{
    std::vector<std::uint32_t> order(size.size());
    for (std::uint32_t c = 0; c < order.size(); ++c)
        order[c] = c;
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const double la = std::max(size[a].x, size[a].y), lb = std::max(size[b].x, size[b].y);
        if (la != lb)
            return la > lb;
        const double sa = std::min(size[a].x, size[a].y), sb = std::min(size[b].x, size[b].y);
        if (sa != sb)
            return sa > sb;
        return a < b;
    });
    return order;
}

// The skyline is kept as runs of equal height: the leftmost best place always starts where a run
// starts (moving a start left within its run raises no part of the rectangle's span).
bool skyline_pack(const std::vector<std::pair<int, int>>& sizes, const std::vector<std::uint32_t>& order, int bin_w,
                  int bin_h, std::vector<chart_placement>& out)
{
    struct run {
        int x, y; // from x up to the next run's x (or the bin's width) the skyline is at height y
    };
    std::vector<run> line{{0, 0}}, spare;
    out.assign(sizes.size(), {});
    for (std::uint32_t id : order) {
        int best_top = std::numeric_limits<int>::max(), best_y = 0;
        std::size_t best_run = 0;
        bool best_turned = false;
        for (int turn = 0; turn < 2; ++turn) {
            const int w = turn ? sizes[id].second : sizes[id].first;
            const int h = turn ? sizes[id].first : sizes[id].second;
            if (w > bin_w || h > bin_h || (turn && w == h))
                continue;
            for (std::size_t i = 0; i < line.size() && line[i].x + w <= bin_w; ++i) {
                int y = line[i].y;
                for (std::size_t j = i + 1; j < line.size() && line[j].x < line[i].x + w && y + h < best_top; ++j)
                    y = std::max(y, line[j].y);
                if (y + h <= bin_h && y + h < best_top)
                    best_top = y + h, best_run = i, best_y = y, best_turned = turn != 0;
            }
        }
        if (best_top == std::numeric_limits<int>::max())
            return false;
        const int w = best_turned ? sizes[id].second : sizes[id].first;
        const int x0 = line[best_run].x, x1 = x0 + w;
        // The runs that start inside [x0, x1) give way to one run at the new top; the skyline
        // right of it keeps the height of the last of them.
        std::size_t end = best_run;
        while (end < line.size() && line[end].x < x1)
            ++end;
        const int tail = line[end - 1].y;
        spare.assign(line.begin(), line.begin() + std::ptrdiff_t(best_run));
        if (spare.empty() || spare.back().y != best_top)
            spare.push_back({x0, best_top});
        if (x1 < bin_w && (end == line.size() || line[end].x > x1))
            spare.push_back({x1, tail});
        for (std::size_t i = end; i < line.size(); ++i)
            if (spare.back().y != line[i].y)
                spare.push_back(line[i]);
        line.swap(spare);
        out[id] = {x0, best_y, best_turned};
    }
    return true;
}

bool pack_densest(const std::vector<chart_extent>& size, const std::vector<std::uint32_t>& order, int bin_w, int bin_h,
                  int gap, double lo, double hi, int steps, std::vector<chart_placement>& placed, double& density)
{
    // A chart of extent e at density d covers the texels from its start to ceil(e d) further on,
    // because it starts half a texel into its first one; the gutter follows.
    auto footprint = [&](double e, double d) { return static_cast<int>(std::ceil(e * d)) + 1 + gap; };
    std::vector<std::pair<int, int>> sizes(size.size());
    auto try_density = [&](double d, std::vector<chart_placement>& out) {
        // Rectangles whose areas add up to more than the bin's cannot fit.
        std::int64_t area = 0;
        for (std::size_t c = 0; c < size.size(); ++c) {
            sizes[c] = {footprint(size[c].x, d), footprint(size[c].y, d)};
            area += std::int64_t(sizes[c].first) * sizes[c].second;
        }
        return area <= std::int64_t(bin_w) * bin_h && skyline_pack(sizes, order, bin_w, bin_h, out);
    };
    if (!try_density(lo, placed))
        return false;
    if (hi > lo) {
        std::vector<chart_placement> attempt;
        if (try_density(hi, attempt)) {
            lo = hi, placed = attempt;
        } else {
            for (int step = 0; step < steps; ++step) {
                const double mid = 0.5 * (lo + hi);
                if (try_density(mid, attempt))
                    lo = mid, placed = attempt;
                else
                    hi = mid;
            }
        }
    }
    density = lo;
    return true;
}

double density_bound(const std::vector<chart_extent>& size, int bin_w, int bin_h, int gap)
{
    const double side = 1.0 + gap;
    double a = 0.0, b = 0.0;
    for (const chart_extent& s : size) {
        a += s.x * s.y;
        b += side * (s.x + s.y);
    }
    const double c = double(size.size()) * side * side - double(bin_w) * double(bin_h);
    if (c > 0.0)
        return -1.0;
    if (a > 0.0)
        return (-b + std::sqrt(b * b - 4.0 * a * c)) / (2.0 * a);
    return b > 0.0 ? -c / b : std::numeric_limits<double>::infinity();
}

bool pack_atlas(const std::vector<chart_extent>& size, const std::vector<std::uint32_t>& order, std::uint32_t width,
                std::uint32_t height, float gutter, std::vector<chart_placement>& placed, double& density)
{
    double total_area = 0.0, longest = 0.0;
    for (const chart_extent& s : size) {
        total_area += s.x * s.y;
        longest = std::max({longest, s.x, s.y});
    }
    auto bin = [&](std::uint32_t side, int gap) { return int(side) - 2 * atlas_border_margin + gap; };
    // Above this density the charts' rectangles outgrow the bin, whatever the gutter.
    auto ceiling = [&](int gap) {
        const int bin_w = bin(width, gap), bin_h = bin(height, gap);
        return total_area > 0.0 ? std::min(std::sqrt(double(bin_w) * double(bin_h) / total_area),
                                           double(std::max(bin_w, bin_h)) / longest)
                                : 0.0;
    };
    const int full = static_cast<int>(std::ceil(gutter));
    const bool fits_full = bin(width, full) > full && bin(height, full) > full &&
                           pack_densest(size, order, bin(width, full), bin(height, full), full, 0.0, ceiling(full), 24,
                                        placed, density);
    if (full == 0 || fits_full)
        return fits_full;
    const double room = density_bound(size, bin(width, 0), bin(height, 0), 0);

    // Narrower gutters are searched until a halving moves the longest chart by under a quarter texel.
    auto halvings = [&](double lo, double hi) {
        int steps = 0;
        for (double span = (hi - lo) * longest; steps < 24 && span > 0.25; span *= 0.5)
            ++steps;
        return steps;
    };
    std::vector<chart_placement> tight;
    double best = 0.0;
    const double hi0 = std::min(ceiling(0), room);
    if (!pack_densest(size, order, bin(width, 0), bin(height, 0), 0, 0.0, hi0, halvings(0.0, hi0), tight, best))
        return false;
    for (int gap = full - 1; gap > 0; --gap) {
        const int bin_w = bin(width, gap), bin_h = bin(height, gap);
        const double lo = 0.5 * best, hi = std::min(ceiling(gap), density_bound(size, bin_w, bin_h, gap));
        if (hi >= lo && pack_densest(size, order, bin_w, bin_h, gap, lo, hi, halvings(lo, hi), placed, density))
            return true;
    }
    placed = std::move(tight);
    density = best;
    return true;
}

} // namespace kelvor3
