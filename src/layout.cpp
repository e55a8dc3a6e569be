/*
 * Turns the collector's records into components, moving each record out and overwriting its bounds
 * with the rectangle collected beside it.
 */
#include "layout.hpp"

namespace layout {

std::vector<Component> Collect::take() {
    std::vector<Component> out;
    auto items = collector_.take();
    out.reserve(items.size());
    for (auto& item : items) {
        Component c = std::move(item.record);
        const auto& b = item.bounds;
        c.bounds = {b.x, b.y, b.width, b.height};
        out.push_back(std::move(c));
    }
    return out;
}

}  // namespace layout
