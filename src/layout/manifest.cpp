/*
 * Assembles a manifest from collected components, writes it as JSON, hashes it and checks its
 * geometry. from_components derives the physical layout and its fingerprint from the same
 * component list it then stores, so the parts agree when it returns; later edits to components do
 * not update them. The compact and the indented writer share one write function and differ only in
 * the form given to json::Writer. The fingerprint hashes the compact text, so a change in key
 * order or number notation changes it.
 */
#include "layout/manifest.hpp"

#include "layout/digest.hpp"

#include <cmath>
#include <fmt/format.h>

namespace layout {

Manifest Manifest::from_components(std::string view, std::vector<Component> components) {
    Manifest m;
    m.view = std::move(view);
    auto fonts = style::font_sha256();
    m.font_sha256.assign(fonts.begin(), fonts.end());
    // This has to read components before the move below empties the vector.
    m.physical = PhysicalLayout::from_components(components);
    m.physical_sha256 = PhysicalLayout::fingerprint(m.physical);
    m.components = std::move(components);
    return m;
}

void write(json::Writer& w, const Component& c) {
    w.begin_object();
    w.field("id", c.id);
    w.field("kind", c.kind);
    w.field("appearance", c.appearance);
    w.field("parameter", c.parameter);
    w.field("bounds", c.bounds);
    w.field("text", c.text);
    w.field("control_state", c.control_state);
    w.end_object();
}

void write(json::Writer& w, const Manifest& m) {
    w.begin_object();
    w.field("schema", m.schema);
    w.field("view", m.view);
    w.field("logical_size", m.logical_size);
    w.field("font_sha256", m.font_sha256);
    // Component has no Writer::value overload, so the array is opened by hand and each element
    // goes through the write function above.
    w.key("components");
    w.begin_array();
    for (const auto& c : m.components) write(w, c);
    w.end_array();
    w.key("physical");
    write(w, m.physical);
    w.field("physical_sha256", m.physical_sha256);
    w.field("marker", m.marker);
    w.end_object();
}

std::string write_manifest(const Manifest& manifest) {
    std::string out;
    json::Writer w(out, json::Writer::Form::Compact);
    write(w, manifest);
    return out;
}

void write_manifest_pretty(std::string& out, const Manifest& manifest, int depth) {
    json::Writer w(out, json::Writer::Form::Indented, depth);
    write(w, manifest);
}

std::string Manifest::fingerprint(const Manifest& manifest) { return sha256_hex(write_manifest(manifest)); }

std::string bounds_text(const Bounds& b) {
    return fmt::format("[{}, {}, {}, {}]", json::number(b[0]), json::number(b[1]), json::number(b[2]),
                       json::number(b[3]));
}

namespace {

// In points, and applied to the interface's edges only: x = -0.05 passes, x = -0.2 does not.
constexpr float TOLERANCE = 0.1f;

bool inside_interface(const Bounds& b, const std::array<float, 2>& size) {
    auto [x, y, w, h] = b;
    bool finite = std::isfinite(x) && std::isfinite(y) && std::isfinite(w) && std::isfinite(h);
    // Zero or negative width or height fails here, which is why the message speaks of an empty
    // component.
    return finite && x >= -TOLERANCE && y >= -TOLERANCE && w > 0 && h > 0 && x + w <= size[0] + TOLERANCE &&
           y + h <= size[1] + TOLERANCE;
}

// Edges compared exactly: a control lying on its panel's edge is inside it.
bool inside(const Bounds& inner, const Bounds& outer) {
    // With a panel at x 10 and width 100, a knob at x 70 and width 40 ends at 110 as the panel
    // does, and is held.
    return outer[0] <= inner[0] && outer[1] <= inner[1] && inner[0] + inner[2] <= outer[0] + outer[2] &&
           inner[1] + inner[3] <= outer[1] + outer[3];
}

struct PanelBound {
    std::string_view kind;
    std::string_view name;
};
constexpr PanelBound PANEL_BOUND[] = {{"knob", "Knob"}, {"slider", "Slider"}};

}  // namespace

std::optional<std::string> Manifest::validate(const Manifest& m) {
    const auto& cs = m.components;
    for (size_t i = 0; i < cs.size(); ++i) {
        const Component& c = cs[i];
        // Compares with earlier components only, so the second holder of an id is the one
        // reported.
        for (size_t j = 0; j < i; ++j)
            if (cs[j].id == c.id) return fmt::format("Duplicate component {}", c.id);
        if (!inside_interface(c.bounds, m.logical_size))
            return fmt::format("Component {} is empty or exceeds the interface: {}", c.id, bounds_text(c.bounds));
        for (const auto& rule : PANEL_BOUND) {
            if (c.kind != rule.kind) continue;
            // Searches the whole list, so a panel may come after the control it holds. One panel
            // must hold the control entirely; two that cover it jointly do not count.
            bool held = std::any_of(cs.begin(), cs.end(),
                                    [&](const Component& p) { return p.kind == "panel" && inside(c.bounds, p.bounds); });
            if (!held) return fmt::format("{} {} escapes its panel: {}", rule.name, c.id, bounds_text(c.bounds));
        }
    }
    return std::nullopt;
}

}  // namespace layout
