// Components: the named elements of a laid-out editor view.
//
// A view marks the elements the rest of the system must know by name with layout::mark; a
// widget of the editor's own may report components from its operate step instead. Walking
// the laid-out tree with layout::Collect yields one Component per marked element, in tree
// pre-order with the open overlay's after the base tree's, each with the rectangle it
// occupies on screen: moved by the scroll offsets around it and cut to the viewports of the
// scrollables around it. Every physical layout, the artwork fingerprint and the compositor's
// geometry are derived from that list (layout/manifest.hpp).
//
// Bounds a builder writes into a component are never used: the collector replaces them
// with the laid-out rectangle. Everything here runs on the editor thread.
#pragma once

#include "norve/gui/children.hpp"
#include "norve/gui/painter.hpp"
#include "norve/gui/user_interface.hpp"
#include "norve/gui/widgets/wrapper.hpp"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace layout {

using Bounds = std::array<float, 4>;  // x, y, width, height in logical points, y downwards

// [value 0..1, lit level, signed stereo spread, 1 when the spread is shown]: the numbers the
// artwork compositor keeps per control.
using ControlState = std::array<float, 4>;

struct Component {
    std::string id;          // dotted lower-case path, unique within one view
    std::string kind;        // "knob", "panel", "label", ...
    std::string appearance;  // look or material: "aluminum-ring", "graphite", "live-text", ...
    std::optional<uint32_t> parameter;  // the host parameter shown or controlled
    Bounds bounds{};
    std::optional<std::string> text;
    std::optional<ControlState> control_state;

    Component() = default;
    Component(std::string id, std::string kind, std::string appearance)
        : id(std::move(id)), kind(std::move(kind)), appearance(std::move(appearance)) {}
    bool operator==(const Component&) const = default;
};

// The editor's logical size: every view is measured at it.
inline constexpr norve_gui::Size LOGICAL_SIZE{864, 476};

// An element that reports its component before everything inside it. Apart from operate it
// is its content: same size, layout, drawing, events and overlay, the content's tree state
// as its only child.
template <class Message>
class Mark final : public norve_gui::Wrapper<Message> {
public:
    Mark(Component component, norve_gui::Element<Message> content)
        : norve_gui::Wrapper<Message>(std::move(content)), component_(std::move(component)) {}

    void operate(norve_gui::Tree& tree, norve_gui::Layout layout, norve_gui::Operation& operation) const override {
        std::any record = component_;
        operation.custom(nullptr, layout.bounds(), record);
        this->content_->operate(tree.children[0], layout, operation);
    }

private:
    Component component_;
};

template <class Message>
norve_gui::Element<Message> mark(Component component, norve_gui::Element<Message> element) {
    return Mark<Message>(std::move(component), std::move(element));
}

// The collecting operation. Scroll offsets and viewport clips are the toolkit's record
// collector's; this adds only that a component's bounds become the rectangle it was found
// at. Any custom record that is not a Component is ignored.
class Collect final : public norve_gui::Operation {
public:
    void scrollable(const norve_gui::WidgetId* id, const norve_gui::Rectangle& bounds,
                    const norve_gui::Rectangle& content_bounds, norve_gui::Vector translation,
                    norve_gui::Scrollable& state) override {
        collector_.scrollable(id, bounds, content_bounds, translation, state);
    }
    void traverse(const std::function<void(norve_gui::Operation&)>& children) override {
        collector_.traverse(children);
    }
    void custom(const norve_gui::WidgetId* id, const norve_gui::Rectangle& bounds, std::any& state) override {
        collector_.custom(id, bounds, state);
    }

    // The components in collection order, each with its collected bounds.
    std::vector<Component> take();

private:
    norve_gui::Collector<Component> collector_;
};

// The measuring renderer: the same layout and text engine as the GPU renderer (text without
// a size is "PT Sans" regular at 14), and a painter that draws nothing.
struct Measure {
    static constexpr norve_gui::text::Font DEFAULT_FONT{};
    static constexpr float DEFAULT_TEXT_SIZE = norve_gui::text::DEFAULT_SIZE;
    norve_gui::NullPainter painter;
};

// Walks a built interface, base tree then open overlay, and returns its components.
template <class Message>
std::vector<Component> collect(norve_gui::UserInterface<Message>& ui) {
    Collect walk;
    ui.operate(walk);
    return walk.take();
}

}  // namespace layout
