// Flex layout: children placed one after another along a main axis (a row or a column),
// sized by their lengths, aligned on the cross axis.
//
// The arithmetic is fixed, because measured layouts are fingerprinted bit for bit:
// - Only present children take part. An absent child (an element that a view chose not to
//   build) is not a child at all, so it leaves no spacing gap; a child that is present but
//   empty still has spacing on both sides.
// - Available main space = max main - spacing x (children - 1), then each child that does
//   not fill the main axis is laid out in child order and its main size subtracted from the
//   available space, one subtraction per child, in f32.
// - The rest (never negative; 0 when the container shrinks on its main axis) is shared by
//   the filling children: share = (rest x factor) / (sum of factors), multiplied first and
//   divided second, each share computed from the same rest (never from what earlier shares
//   left). A share is exact where the rest and the factors allow it (610 - 376.75 gives
//   233.25 exactly).
// - Positions: main starts at the padding; before every child but the first main += spacing,
//   then the child is placed at main and main += its main size.
// - Cross axis: when the container shrinks on it, the children that do not fill it are
//   measured first and the fillers then stretch to the largest of them (a Shrink column of
//   texts makes a Fill row inside it exactly as wide as the widest text). Otherwise every
//   filler gets the container's full cross size.
// - The container's size: its lengths resolved against the children's extent (main = last
//   main - padding start, cross = the largest cross size), plus padding.
#pragma once

#include "norve/gui/widget.hpp"

#include <span>

namespace norve_gui::flex {

enum class Axis { Horizontal, Vertical };

struct Settings {
    Axis axis = Axis::Horizontal;
    Length width = Length::shrink();
    Length height = Length::shrink();
    Padding padding;
    float spacing = 0;
    Alignment align = Alignment::Start;  // on the cross axis
};

Node resolve(const Settings& s, const Limits& limits, std::span<const WidgetCore* const> items,
             std::span<Tree> trees);

}  // namespace norve_gui::flex
