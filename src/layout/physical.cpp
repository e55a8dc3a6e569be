/*
 * Picks the components that shape the panel, writes them with the style profile as JSON, and
 * hashes that text. Only kind, appearance and bounds are copied into a surface, so whatever else a
 * component carries cannot affect the fingerprint. The size and profile keep their defaults unless
 * a caller changes them.
 */
#include "layout/physical.hpp"

#include "layout/digest.hpp"

#include <algorithm>

namespace layout {

namespace {
// Adding or removing a kind changes which surfaces are kept, and so the fingerprint of layouts
// that contain that kind.
constexpr std::string_view PHYSICAL_KINDS[] = {"knob", "panel", "meter", "slider", "groove", "section"};
}

bool is_physical(std::string_view kind) {
    return std::find(std::begin(PHYSICAL_KINDS), std::end(PHYSICAL_KINDS), kind) != std::end(PHYSICAL_KINDS);
}

PhysicalLayout PhysicalLayout::from_components(const std::vector<Component>& components) {
    PhysicalLayout layout;
    for (const auto& c : components)
        if (is_physical(c.kind)) layout.surfaces.push_back({c.kind, c.appearance, c.bounds});
    return layout;
}

void write(json::Writer& w, const style::PhysicalStyle& style) {
    w.begin_object();
    // The visitor supplies names and values, so its order is the key order and becomes part of the
    // hashed text.
    style::for_each_field(style, [&w](std::string_view name, const auto& value) { w.field(name, value); });
    w.end_object();
}

void write(json::Writer& w, const PhysicalLayout& layout) {
    w.begin_object();
    w.field("size", layout.size);
    w.key("profile");
    write(w, layout.profile);
    w.key("surfaces");
    w.begin_array();
    for (const auto& s : layout.surfaces) {
        w.begin_object();
        w.field("kind", s.kind);
        w.field("appearance", s.appearance);
        w.field("bounds", s.bounds);
        w.end_object();
    }
    w.end_array();
    w.end_object();
}

std::string PhysicalLayout::fingerprint(const PhysicalLayout& layout) {
    std::string text;
    text.reserve(128);
    json::Writer w(text, json::Writer::Form::Compact);
    write(w, layout);
    return sha256_hex(text);
}

}  // namespace layout
