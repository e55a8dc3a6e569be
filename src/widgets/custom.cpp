// Shared steps of the editor's own widgets.
#include "widgets/custom.hpp"

namespace widgets {

norve_gui::Node leaf(const norve_gui::Limits& limits, norve_gui::SizeLengths lengths, norve_gui::Size intrinsic) {
    return norve_gui::Node(limits.resolve(lengths.width, lengths.height, intrinsic));
}

void report(norve_gui::Operation& operation, std::vector<layout::Component> components) {
    for (auto& c : components) {
        // Takes the bounds before the component is moved from on the next line; `c` must not be
        // read after that.
        norve_gui::Rectangle bounds{c.bounds[0], c.bounds[1], c.bounds[2], c.bounds[3]};
        std::any record = std::move(c);
        // The record holds a layout::Component, so a receiver must cast to exactly that type.
        operation.custom(nullptr, bounds, record);
    }
}

}  // namespace widgets
