/*
 * Carries widget state across rebuilds: diff keeps a node or replaces it whole, and a container's
 * widget can call back into diff_children to go one level down.
 */
#include "norve/gui/widget.hpp"

namespace norve_gui {

Tree::Tree(const WidgetCore& widget) : tag(widget.tag()), state(widget.state()), children(widget.children()) {}

void Tree::diff(const WidgetCore& widget) {
    if (tag == widget.tag()) {
        widget.diff(*this);
    } else {
        *this = Tree(widget);
    }
}

void Tree::diff_children(std::span<const WidgetCore* const> widgets) {
    // Trimming first keeps widgets[i] in range below: 5 children against 3 widgets diffs 3 and
    // builds none.
    if (children.size() > widgets.size()) children.resize(widgets.size());
    for (size_t i = 0; i < children.size(); ++i) children[i].diff(*widgets[i]);
    for (size_t i = children.size(); i < widgets.size(); ++i) children.emplace_back(*widgets[i]);
}

}  // namespace norve_gui
