// The manifest: the complete record of one measured view — every component, the physical
// layout and its fingerprint, the hashes of the fonts it was measured with and the marker
// constants. It is an outside format: the standalone tools write it as JSON (schema 2),
// check it and hash it, and the artwork pipeline reads it. Keys are written in the order of
// the fields below; absent optional values are written as null.
//
// resolve() is the measuring pass: build a view, lay it out at the editor's logical size,
// walk it with Collect and derive the rest from the components.
#pragma once

#include "layout.hpp"
#include "layout/physical.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace layout {

inline constexpr uint32_t MANIFEST_SCHEMA = 2;
// Knob value marker: travel radius and divot radius as fractions of the knob radius, the
// divot's depth, and the divot radius in points on a slider thumb.
inline constexpr std::array<float, 4> MARKER{0.77f, 0.1067f, 0.4f, 1.7f};

struct Manifest {
    uint32_t schema = MANIFEST_SCHEMA;
    std::string view;  // the layout key: "amp", "pedals", "cab-ir", "cab-model"
    std::array<float, 2> logical_size{LOGICAL_SIZE.width, LOGICAL_SIZE.height};
    std::vector<std::string> font_sha256;  // PT Sans Regular, PT Sans Bold
    std::vector<Component> components;     // in collection order
    PhysicalLayout physical;
    std::string physical_sha256;
    std::array<float, 4> marker = MARKER;
    bool operator==(const Manifest&) const = default;

    // Fills everything else from the view key and the collected components.
    static Manifest from_components(std::string view, std::vector<Component> components);
    // SHA-256 of the compact JSON form.
    static std::string fingerprint(const Manifest& manifest);
    // The first broken rule, as the message a tool reports; nothing when the manifest is
    // valid: ids unique, bounds finite, non-empty and inside the interface (0.1 points of
    // tolerance), every knob and slider inside some panel.
    static std::optional<std::string> validate(const Manifest& manifest);
};

void write(json::Writer& w, const Component& component);
void write(json::Writer& w, const Manifest& manifest);
// Compact JSON: no whitespace at all.
std::string write_manifest(const Manifest& manifest);
// Indented JSON, two spaces per level, no final line break. depth continues the indentation
// of an enclosing object whose value the manifest is.
void write_manifest_pretty(std::string& out, const Manifest& manifest, int depth = 0);

// Bounds as the messages write them: "[10.0, 52.5, 40.0, 40.0]".
std::string bounds_text(const Bounds& bounds);

// The measuring pass over a view (an editor's view function, or a test's): registers the
// fonts, builds the view, lays it out at the logical size with the measuring renderer and
// collects its components. A drawing renderer gives the same components (its layout is the
// same); the pass never draws.
template <class Message>
Manifest resolve(std::string view_key, const std::function<norve_gui::Element<Message>()>& view,
                 const Measure& renderer = {}) {
    (void)renderer;
    style::load_fonts();
    norve_gui::UserInterface<Message> ui(view(), LOGICAL_SIZE);
    return Manifest::from_components(std::move(view_key), collect(ui));
}

}  // namespace layout
