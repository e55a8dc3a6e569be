/*
 * Lays out layers so that the first one decides the size and the others follow it, yielding one
 * child node per layer in the same order.
 */
#include "norve/gui/widgets/stack.hpp"

namespace norve_gui {

Node StackSettings::layout(std::span<const WidgetCore* const> layers, std::span<Tree> trees, const Limits& outer) const {
    if (layers.empty()) return Node(outer.resolve(width, height, {}));
    Limits limits = outer.width(width).height(height);
    std::vector<Node> nodes;
    nodes.reserve(layers.size());
    nodes.push_back(layers[0]->layout(trees[0], limits));
    Size size = limits.resolve(width, height, nodes[0].size());
    // Later layers cannot enlarge the stack: its size is already settled here.
    Limits above{{}, size, false, false};
    for (size_t i = 1; i < layers.size(); ++i) nodes.push_back(layers[i]->layout(trees[i], above));
    return Node(size, std::move(nodes));
}

}  // namespace norve_gui
