// The physical layout: the surfaces that give the panel its shape (panels, sections,
// grooves, knobs, sliders, meters) with the physical style they were baked with. Its
// fingerprint, the SHA-256 of its compact JSON form, is the key by which the editor finds
// the baked scene of its current layout, so any change of a surface's bounds by one float
// step, of a profile value or of the surfaces' order gives another fingerprint. Texts,
// parameters, ids and control states are not part of it.
#pragma once

#include "layout.hpp"
#include "layout/json.hpp"
#include "style.hpp"

#include <array>
#include <string>
#include <vector>

namespace layout {

struct Surface {
    std::string kind;
    std::string appearance;
    Bounds bounds{};
    bool operator==(const Surface&) const = default;
};

struct PhysicalLayout {
    std::array<float, 2> size{LOGICAL_SIZE.width, LOGICAL_SIZE.height};
    style::PhysicalStyle profile = style::PROFILE;
    std::vector<Surface> surfaces;  // in component order
    bool operator==(const PhysicalLayout&) const = default;

    // Keeps, in order, the components whose kind is physical.
    static PhysicalLayout from_components(const std::vector<Component>& components);
    static std::string fingerprint(const PhysicalLayout& layout);
};

// Whether components of this kind are surfaces of the physical layout.
bool is_physical(std::string_view kind);

// JSON objects with their fields as keys in declaration order.
void write(json::Writer& w, const style::PhysicalStyle& style);
void write(json::Writer& w, const PhysicalLayout& layout);

}  // namespace layout
