// Space: an empty element of the given lengths (a spacer that fills, or a fixed gap).
#pragma once

#include "norve/gui/widgets/area.hpp"

namespace norve_gui {

template <class Message>
class Space final : public Area<Message> {
public:
    Space(Length width, Length height) : Area<Message>(width, height) {}
    static Space with_width(Length w) { return Space(w, Length::shrink()); }
    static Space with_height(Length h) { return Space(Length::shrink(), h); }

    void draw(const Tree&, Painter&, const Inherited&, Layout, Cursor, const Rectangle&) const override {}
};

}  // namespace norve_gui
