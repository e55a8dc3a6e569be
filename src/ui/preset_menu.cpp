/*
 * Builds the preset menu's rows and width from the library's entries, and the shortened preset
 * name for the selector and the footer. The constructor makes one pass over the entries, opening a
 * heading whenever the group changes and taking label widths from the previous menu where it can.
 * The finished rows are then read by text and selected_offset, so their order and heights must
 * agree with what list_rows draws.
 */
#include "ui/preset_menu.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace ui::preset_menu {

namespace {

using norve_gui::text::Weight;

// The widest entry row: the panel's widest less a row's padding.
constexpr float MAX_LABEL_WIDTH = MAX_WIDTH - ROW_PADDING;

constexpr std::string_view HOVER_SENTENCE =
    "Select a preset. Input level and the cabinet on/off switch are not part of presets.";
constexpr float FOOTER_WIDTH = 819;
constexpr float FOOTER_TEXT_SIZE = 12;
constexpr float SELECTOR_LABEL_WIDTH = 120;

// Uses the root locale so that headings come out the same whatever the user's language; under
// Turkish rules "i" would become a dotted capital.
std::string upper(std::string_view text) {
    auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    u.toUpper(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

// The heading a factory folder is listed under.
struct FolderGroup {
    std::string_view folder;
    std::string_view group;
};
constexpr FolderGroup FACTORY_GROUPS[] = {{"HB", "Humbucker"}, {"SC", "Single coil"}};

// No value means the entry stands without a heading. A factory folder missing from FACTORY_GROUPS
// becomes its own heading, and the comparison is case-sensitive.
std::optional<std::string> group_of(const presets::Entry& entry) {
    switch (entry.kind) {
    case presets::EntryKind::Initial: return std::nullopt;
    case presets::EntryKind::User: return std::string("Your presets");
    case presets::EntryKind::Factory: break;
    }
    if (!entry.folder) return std::string("Factory");
    for (const auto& g : FACTORY_GROUPS)
        if (*entry.folder == g.folder) return std::string(g.group);
    return *entry.folder;
}

float regular_width(std::string_view text) { return text_width(text, Weight::Normal, TEXT_SIZE); }

}  // namespace

PresetMenu::PresetMenu(const std::vector<presets::Entry>& entries, const PresetMenu& previous) {
    // Starting at the minimum makes it the floor for the panel's width.
    float running = MIN_WIDTH;
    std::optional<std::string> current;
    for (const auto& entry : entries) {
        const std::optional<std::string> group = group_of(entry);
        if (!group) {
            // Forgets the group, so the next grouped entry gets a heading even if it continues the
            // group from before this one.
            current.reset();
        } else if (group != current) {
            // Just neighbouring entries are compared: a group that resumes after another one gets
            // a second heading, so the entries must arrive grouped.
            std::string heading = upper(*group);
            running = std::max(running, text_width(heading, Weight::Bold, TEXT_SIZE) + ROW_PADDING);
            rows.push_back({MenuRow::Heading{std::move(heading)}});
            current = group;
        }
        std::optional<std::string> detail =
            entry.kind == presets::EntryKind::User ? entry.folder : std::optional<std::string>();
        WidthKey key{entry.name, detail};
        Fit fit;
        if (auto found = previous.widths.find(key); found != previous.widths.end()) {
            fit = found->second;
        } else {
            // The folder and its gap come out of the name's room: a folder 100 wide leaves 834 -
            // 106 = 728 for the name.
            const float detail_width = detail ? regular_width(*detail) + DETAIL_GAP : 0;
            fit.label = fitted(entry.name, "", MAX_LABEL_WIDTH - detail_width, TEXT_SIZE);
            fit.width = detail_width + regular_width(fit.label) + ROW_PADDING;
        }
        running = std::max(running, fit.width);
        rows.push_back({MenuRow::Entry{entry.key, fit.label, std::move(detail)}});
        // Reused fits are stored too, so they survive into the next menu; pairs that left the
        // library drop out.
        widths.insert_or_assign(std::move(key), std::move(fit));
    }
    rows.push_back({MenuRow::Import{}});
    running = std::max(running, regular_width(IMPORT_LABEL) + ROW_PADDING);
    // Rounds up before capping, so 203.2 becomes 204 and text is not cut by a fraction of a point.
    width = std::min(std::ceil(running), MAX_WIDTH);
}

std::string PresetMenu::text() const {
    std::string out;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) out += '\n';
        if (auto* h = std::get_if<MenuRow::Heading>(&rows[i].row)) out += h->text;
        else if (auto* e = std::get_if<MenuRow::Entry>(&rows[i].row))
            out += e->detail ? fmt::format("{} {}", e->label, *e->detail) : e->label;
        else out += IMPORT_LABEL;
    }
    return out;
}

// Adds up heights as list_rows lays them out. For heading, two entries, heading, entry, the
// entries start at 20, 40 and 60 + 27 = 87.
std::optional<float> PresetMenu::selected_offset(std::string_view key) const {
    float offset = 0;
    for (const auto& r : rows) {
        if (auto* e = std::get_if<MenuRow::Entry>(&r.row)) {
            if (e->key == key) return offset;
            offset += ROW_HEIGHT;
        } else if (std::holds_alternative<MenuRow::Heading>(r.row)) {
            // A heading below the top has its rule above it.
            offset += offset == 0 ? ROW_HEIGHT : RULE_HEIGHT + ROW_HEIGHT;
        }
    }
    return std::nullopt;
}

std::string field_label(std::string_view name, bool modified) {
    thread_local std::optional<std::tuple<std::string, bool, std::string>> last;
    // One remembered answer is enough while the same name and mark are asked for repeatedly; a
    // change of either measures again.
    if (last && std::get<0>(*last) == name && std::get<1>(*last) == modified) return std::get<2>(*last);
    std::string label = fitted(name, modified ? " \u2022" : "", SELECTOR_LABEL_WIDTH, TEXT_SIZE);
    last.emplace(std::string(name), modified, label);
    return label;
}

std::string hover_help(std::string_view name, bool edited) {
    const std::string_view mark = edited ? " (edited)" : "";
    std::string whole = fmt::format("{}{}: {}", name, mark, HOVER_SENTENCE);
    if (text_width(whole, Weight::Normal, FOOTER_TEXT_SIZE) <= FOOTER_WIDTH) return whole;
    // The sentence is dropped whole rather than cut, and the mark counts towards the width, so a
    // long name shrinks and "(edited)" stays.
    return fitted(name, mark, FOOTER_WIDTH, FOOTER_TEXT_SIZE);
}

}  // namespace ui::preset_menu
