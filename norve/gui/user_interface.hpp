// UserInterface: one built view — the root element, its state tree and its layout — and the
// steps the loop runs on it: deliver events, operate, draw. Build it from a fresh view and
// the previous tree (so widget state survives rebuilds), and take the tree back with
// into_tree() before the next build.
//
// Event delivery, for each event in order:
// 1. An open overlay (the first one the tree offers) gets the event first, laid out in the
//    whole window if it has no layout yet.
// 2. Then the base tree, every widget in tree order (pre-order, children in order; a stack
//    visits its top layer first). A widget sees the event even when an overlay or an
//    earlier widget captured it: the shell says so, and a widget that would start
//    something checks it. While the pointer is over the overlay, or the overlay captured
//    the event, the base tree gets the cursor as unavailable.
// 3. A widget that invalidates the layout makes the interface lay the tree out again
//    before the next event.
//
// Everything is in logical points: bounds never depend on the zoom, which only the painter
// applies.
#pragma once

#include "norve/gui/widget.hpp"

#include <optional>
#include <span>

namespace norve_gui {

struct UpdateResult {
    std::vector<Status> statuses;  // one per event
    bool redraw = false;           // some widget asked for a new frame
};

template <class Message>
class UserInterface {
public:
    UserInterface(Element<Message> root, Size bounds, Tree cache = {})
        : root_(std::move(root)), tree_(std::move(cache)), bounds_(bounds) {
        tree_.diff(root_.widget());
        lay_out();
    }

    Size bounds() const { return bounds_; }
    const Node& layout() const { return base_; }
    Tree& tree() { return tree_; }
    Tree into_tree() && { return std::move(tree_); }

    void resize(Size bounds) {
        bounds_ = bounds;
        lay_out();
    }

    UpdateResult update(std::span<const Event> events, Cursor cursor, std::vector<Message>& messages) {
        UpdateResult result;
        for (const Event& event : events) {
            Shell<Message> shell(messages);
            Cursor base_cursor = cursor;
            if (auto overlay = root_.widget().overlay(tree_, Layout(base_), {})) {
                const Node& node = overlay_node(*overlay);
                Status s = shell.nested([&](Shell<Message>& inner) { overlay->update(event, Layout(node), cursor, inner); });
                shell.merge_status(s);
                if (s == Status::Captured || (cursor.point && overlay->is_over(Layout(node), *cursor.point)))
                    base_cursor = Cursor::unavailable();
            } else {
                overlay_.reset();
            }
            root_.widget().update(tree_, event, Layout(base_), base_cursor, shell, viewport());
            result.statuses.push_back(shell.status());
            result.redraw = result.redraw || shell.redraw_requested();
            if (shell.is_layout_invalid()) lay_out();
        }
        return result;
    }

    // Draws the base tree, then the overlay in a layer above it. Returns the pointer shape.
    Interaction draw(Painter& painter, const Inherited& inherited, Cursor cursor) {
        auto overlay = root_.widget().overlay(tree_, Layout(base_), {});
        Cursor base_cursor = cursor;
        const Node* node = nullptr;
        if (overlay) {
            node = &overlay_node(*overlay);
            if (cursor.point && overlay->is_over(Layout(*node), *cursor.point)) base_cursor = Cursor::unavailable();
        } else {
            overlay_.reset();
        }
        root_.widget().draw(tree_, painter, inherited, Layout(base_), base_cursor, viewport());
        Interaction interaction = Interaction::None;
        if (overlay) {
            LayerScope scope(painter);
            overlay->draw(painter, inherited, Layout(*node), cursor);
            interaction = overlay->mouse_interaction(Layout(*node), cursor);
        }
        if (interaction == Interaction::None)
            interaction = root_.widget().mouse_interaction(tree_, Layout(base_), base_cursor, viewport());
        return interaction;
    }

    // The whole-tree walk: the base tree, then the open overlay (laid out first if needed).
    void operate(Operation& operation) {
        root_.widget().operate(tree_, Layout(base_), operation);
        if (auto overlay = root_.widget().overlay(tree_, Layout(base_), {})) {
            overlay->operate(Layout(overlay_node(*overlay)), operation);
        } else {
            overlay_.reset();
        }
        operation.finish();
    }

private:
    Rectangle viewport() const { return {0, 0, bounds_.width, bounds_.height}; }

    void lay_out() {
        base_ = root_.widget().layout(tree_, Limits{{}, bounds_, false, false});
        overlay_.reset();
    }

    const Node& overlay_node(Overlay<Message>& overlay) {
        if (!overlay_) overlay_ = overlay.layout(bounds_);
        return *overlay_;
    }

    Element<Message> root_;
    Tree tree_;
    Size bounds_;
    Node base_;
    std::optional<Node> overlay_;
};

}  // namespace norve_gui
