/*
 * Builds the amplifier page from a fixed table: each entry becomes a section holding its faded
 * knob row, is wrapped in a container that sets its width, and is then placed in one of two
 * equally filling rows. The page keeps no state of its own; the editor and the cache are handed on
 * to the knobs at each call.
 */
#include "ui/amp.hpp"

#include <array>
#include <optional>

#include "norve/gui/widgets/container.hpp"
#include "norve/gui/widgets/linear.hpp"
#include "ui/knobs.hpp"

namespace ui {

namespace {

using norve_gui::Length;

struct AmpSection {
    std::string_view id;
    std::string_view title;
    std::optional<float> width;  // none: fills the row
    std::vector<KnobSpec> knobs;
};

// Table order is screen position: entries 0 and 1 form the upper row, 2 and 3 the lower. The
// numbers are the parameter ids of the knobs.
const std::array<AmpSection, 4>& sections() {
    static const std::array<AmpSection, 4> table = {{
        {"amp.pre", "Pre amp", 376.75f, {{"Drive", 100, true}, {"Tight", 101}, {"Grit", 102}, {"Stage", 103}, {"Filter", 104}}},
        {"amp.power", "Power amp", std::nullopt, {{"Drive", 105, true}, {"Tight", 106}, {"Sag", 107}}},
        {"amp.tone", "Tone stack", 428.0f,
         {{"Low", 108, true}, {"Mid", 109, true}, {"High", 110, true}, {"Presence", 111}, {"Mode", 112}}},
        {"amp.reverb", "Reverb", std::nullopt, {{"Mix", 113}, {"Time", 114}}},
    }};
    return table;
}

}  // namespace

Element amp_view(const ProUi& editor, const Cache& cache, bool hidden) {
    std::array<Element, 4> boxes;
    for (size_t i = 0; i < 4; ++i) {
        const AmpSection& s = sections()[i];
        Element sec = section(std::string(s.id), std::string(s.title), hidden, knobs_faded(editor, cache, hidden, s.knobs, 1));
        // Pre amp gets exactly 376.75 here, while Power amp has no width and fills the row.
        boxes[i] = norve_gui::Container<Message>(std::move(sec))
                       .width(s.width ? Length::fixed(*s.width) : Length::fill());
    }
        return norve_gui::Column<Message>()
        .spacing(0)
        .push(Row().spacing(0).height(Length::fill()).push(std::move(boxes[0])).push(std::move(boxes[1])))
        .push(Row().spacing(0).height(Length::fill()).push(std::move(boxes[2])).push(std::move(boxes[3])));
}

}  // namespace ui
