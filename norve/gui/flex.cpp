/*
 * Lays out a row or a column with one algorithm: sizes are split into main and cross parts and
 * joined back, so the measuring passes are written once for both axes. Children that do not fill
 * the main axis are measured first, the fillers share what is left, and then all are placed in
 * child order. The passes are linked by two running values, the main space still available and the
 * largest cross size so far, so their order affects the result.
 */
#include "norve/gui/flex.hpp"

#include <cmath>

namespace norve_gui::flex {

namespace {

struct Pair {
    float main;
    float cross;
};

Pair split(Axis a, Size s) { return a == Axis::Horizontal ? Pair{s.width, s.height} : Pair{s.height, s.width}; }
Size join(Axis a, float main, float cross) { return a == Axis::Horizontal ? Size{main, cross} : Size{cross, main}; }

// Swaps the compress flags along with the sizes: for a column, compress_main becomes
// compressed_height.
Limits child_limits(Axis a, Pair min, Pair max, bool compress_main, bool compress_cross) {
    Limits l;
    l.min = join(a, min.main, min.cross);
    l.max = join(a, max.main, max.cross);
    l.compressed_width = a == Axis::Horizontal ? compress_main : compress_cross;
    l.compressed_height = a == Axis::Horizontal ? compress_cross : compress_main;
    return l;
}

struct Factors {
    uint16_t main;
    uint16_t cross;
};

// A factor of 0 marks a length that does not fill its axis.
Factors factors(Axis a, const WidgetCore& w) {
    SizeLengths s = w.size();
    return a == Axis::Horizontal ? Factors{s.width.fill_factor(), s.height.fill_factor()}
                                 : Factors{s.height.fill_factor(), s.width.fill_factor()};
}

}  // namespace

// items and trees run in parallel, so trees needs an entry for every item. Padding is taken off
// the limits here and added back to the final size.
Node resolve(const Settings& s, const Limits& outer, std::span<const WidgetCore* const> items, std::span<Tree> trees) {
    const Axis a = s.axis;
    const Limits limits = outer.width(s.width).height(s.height).shrink(s.padding);
    const bool main_compress = a == Axis::Horizontal ? limits.compressed_width : limits.compressed_height;
    const bool cross_compress = a == Axis::Horizontal ? limits.compressed_height : limits.compressed_width;
    const Pair max = split(a, limits.max);
    const size_t n = items.size();

    // Under a shrinking cross axis this grows from 0 to the largest child; otherwise it starts at
    // the full cross size.
    float cross = cross_compress ? 0.0f : max.cross;
    float available = max.main - (n > 1 ? s.spacing * float(n - 1) : 0.0f);
    uint32_t fill_sum = 0;
    std::vector<Node> nodes(n);

    // Children that do not fill the main axis (all of them when the main axis shrinks);
    // when the cross axis shrinks, those that fill it wait until it is measured.
    for (size_t i = 0; i < n; ++i) {
        Factors f = factors(a, *items[i]);
        bool fixed_main = main_compress || f.main == 0;
        if (fixed_main && (!cross_compress || f.cross == 0)) {
            // Each child is offered only what the earlier ones left, so child order matters when
            // space is short.
            nodes[i] = items[i]->layout(trees[i], child_limits(a, {0, 0}, {available, max.cross}, main_compress, cross_compress));
            Pair got = split(a, nodes[i].size());
            available -= got.main;
            cross = std::max(cross, got.cross);
        } else if (!fixed_main) {
            fill_sum += f.main;
        }
    }
    if (cross_compress) {
        for (size_t i = 0; i < n; ++i) {
            Factors f = factors(a, *items[i]);
            if ((main_compress || f.main == 0) && f.cross != 0) {
                // cross now holds the largest size measured above, and compression is off on that
                // axis so that the child can fill up to it.
                nodes[i] = items[i]->layout(trees[i], child_limits(a, {0, 0}, {available, cross}, main_compress, false));
                Pair got = split(a, nodes[i].size());
                available -= got.main;
                cross = std::max(cross, got.cross);
            }
        }
    }

    // Fixed children may overrun the space and leave available negative; the fillers then get 0.
    const float rest = main_compress ? 0.0f : std::max(available, 0.0f);
    if (!main_compress) {
        for (size_t i = 0; i < n; ++i) {
            Factors f = factors(a, *items[i]);
            if (f.main == 0) continue;
            // With 310 of main space, spacing 10, a fixed child of 80 and fillers of factor 1 and
            // 2: 310 - 20 - 80 leaves 210, shared as 70 and 140.
            float share = rest * float(f.main) / float(fill_sum);
            // An infinite share cannot be a minimum size, so in unbounded space the filler may be
            // as small as it likes. A NaN share, as from infinity minus infinity, counts as
            // unbounded.
            float min_main = std::isfinite(share) ? share : 0.0f;
            float max_main = std::isnan(share) ? unbounded : share;
            bool wait_for_cross = cross_compress && f.cross != 0;
            nodes[i] = items[i]->layout(trees[i], child_limits(a, {min_main, 0}, {max_main, wait_for_cross ? cross : max.cross},
                                                               false, wait_for_cross ? false : cross_compress));
            cross = std::max(cross, split(a, nodes[i].size()).cross);
        }
        // Fillers of both axes under a shrinking cross axis: again at the final cross size.
        if (cross_compress) {
            // Minimum and maximum main are both the size already obtained, so this second layout
            // changes only the cross size and leaves the shares intact.
            for (size_t i = 0; i < n; ++i) {
                Factors f = factors(a, *items[i]);
                if (f.main == 0 || f.cross == 0) continue;
                float main_size = split(a, nodes[i].size()).main;
                nodes[i] = items[i]->layout(trees[i], child_limits(a, {main_size, 0}, {main_size, cross}, false, false));
            }
        }
    }

    const Pair pad = a == Axis::Horizontal ? Pair{s.padding.left, s.padding.top} : Pair{s.padding.top, s.padding.left};
    float main = pad.main;
    for (size_t i = 0; i < n; ++i) {
        if (i > 0) main += s.spacing;
        Size at = join(a, main, pad.cross);
        nodes[i].move_to({at.width, at.height});
        if (a == Axis::Horizontal) {
            // The main extent is 0 with Start, so only the cross position is adjusted.
            nodes[i].align(Alignment::Start, s.align, {0, cross});
        } else {
            nodes[i].align(s.align, Alignment::Start, {cross, 0});
        }
        main += split(a, nodes[i].size()).main;
    }

    Size intrinsic = join(a, main - pad.main, cross);
    Size size = limits.resolve(s.width, s.height, intrinsic);
    return Node(expand(size, s.padding), std::move(nodes));
}

}  // namespace norve_gui::flex
