// What the editor does for each message: the parameter gestures it sends to the host, the
// component it calls, the state it changes. Also the previous/next preset search and the
// oversampling button's label.
#include "ui.hpp"
#include "ui/visit.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "maintenance/diagnostics.hpp"
#include "norve/log/log.hpp"
#include "ui/pieces.hpp"
#include "ui/utility.hpp"
#include "user/interface.hpp"

namespace ui {

namespace {

using params::ids::CABINET_ENABLED, params::ids::USE_IRS, params::ids::OVERSAMPLING, params::ids::CABINET_LINK;
constexpr uint32_t LEFT_PATH = 200, RIGHT_PATH = 300, PATH_PARAMS = 7;

// Rounded half away from zero, as the choices are.
int64_t rounded(double v) { return static_cast<int64_t>(std::round(v)); }

// What the pointer sends by passing over controls: no action of the user's, so an outcome
// an action left in the footer outlives it.
bool is_hover(const UiMessage& m) {
    namespace u = ui::message;
    return std::holds_alternative<u::Enter>(m) || std::holds_alternative<u::Leave>(m) ||
           std::holds_alternative<u::WidthHelp>(m) || std::holds_alternative<u::PresetHover>(m);
}

// The panels and menus over the view that are open now.
size_t overlays_open(const ProUi& e) {
    return size_t{e.settings_open} + size_t{e.tuner_session.has_value()} + size_t{e.metronome_panel_open} +
           size_t{e.preset_menu_open};
}

}  // namespace

void ProUi::gesture(Context& context, uint32_t id, double value) const {
    if (context.bridge == nullptr) return;
    norve_editor::send(norve_editor::one_shot(id, value), *context.bridge);
}

void ProUi::report(std::string failure) {
    NORVE_WARN("quorva_amp_pro::editor", "{}", failure);
    tell(footer_status(failure));
}

void ProUi::tell(std::string outcome) {
    status_text = outcome;
    told = std::move(outcome);
}

void ProUi::put_clipboard(Context& context, std::string text) {
    if (services.clipboard) services.clipboard(std::move(text));
    else if (context.clipboard != nullptr) context.clipboard->put(std::move(text));
}

void ProUi::update(Message message, const Cache& cache, Context& context) {
    if (std::holds_alternative<norve_editor::PollTick>(message)) sync(cache);
    else if (const UiMessage* m = std::get_if<UiMessage>(&message)) handle(*m, cache, context);
    // What the program around the editor has to say (the standalone host's failed save)
    // stays in the footer until another text replaces it; the host logged it already.
    else if (const auto* notice = std::get_if<norve_editor::HostNotice>(&message)) status_text = footer_status(notice->text);
    // A parameter gesture reached the host before update: nothing left to do.
}

void ProUi::handle(const UiMessage& msg, const Cache& cache, Context& context) {
    const size_t overlays_before = overlays_open(*this);
    // An error shown since an earlier action must not outlive an action that went well: a
    // message that tells nothing new clears it, unless it is only the pointer moving.
    std::optional<std::string> earlier = std::exchange(told, std::nullopt);
    handle_one(msg, cache, context);
    if (earlier && !told) {
        if (is_hover(msg)) told = std::move(earlier);
        else if (status_text == earlier) status_text.reset();
    }
    // A control that a panel opening covers, or that goes with its panel, never sends its
    // Leave: the footer would keep its hover text. The element the pointer is over now sends
    // its Enter at the next event.
    if (overlays_open(*this) != overlays_before && status_text && status_text == hovered) status_text.reset();
}

void ProUi::handle_one(const UiMessage& msg, const Cache& cache, Context& context) {
    namespace u = ui::message;
    std::visit(
        Visit{
            [&](const u::Tab& m) {
                width_help.reset();
                tab = m.tab;
                settings_open = false;
            },
            [&](const u::Window& m) { show_window(cache, static_cast<size_t>(m.slot)); },
            [&](const u::Help& m) { tell(m.text); },
            [&](const u::Enter& m) {
                status_text = m.text;
                hovered = m.text;
            },
            [&](const u::Leave& m) {
                if (status_text == m.text) status_text.reset();
            },
            [&](const u::WidthHelp& m) {
                if (m.shown) width_help = m.id;
                else if (width_help == m.id) width_help.reset();
            },
            [&](const u::Preset& m) { preset_action(m.action, cache, context); },
            [&](const u::PresetHover& m) {
                preset_hover = m.hovered;
                if (m.hovered) status_text.reset();
            },
            [&](const u::PresetNamed& m) { preset_named(m.path); },
            [&](const u::Choose& m) {
                // A list of one choice has nowhere to go: 0, never 0 / 0.
                double value = m.count > 1 ? static_cast<double>(m.index) / static_cast<double>(m.count - 1) : 0.0;
                gesture(context, m.id, value);
            },
            [&](const u::TogglePedal& m) {
                std::optional<double> choice = plain(params::ids::pedal_base(static_cast<uint32_t>(m.slot)));
                if (!choice || rounded(*choice) == 0) return;
                uint32_t id = params::ids::pedal_base(static_cast<uint32_t>(m.slot)) +
                              10 * static_cast<uint32_t>(rounded(*choice)) + 4;
                gesture(context, id, cache.value_or_zero(id) > 0.5 ? 0.0 : 1.0);
            },
            [&](const u::CabinetMode& m) {
                gesture(context, CABINET_ENABLED, m.mode == 2 ? 0.0 : 1.0);
                if (m.mode != 2) gesture(context, USE_IRS, static_cast<double>(m.mode));
            },
            [&](const u::CabinetLink&) {
                if (context.bridge == nullptr) return;
                norve_editor::ParamMessage grouped;
                std::vector<std::pair<uint32_t, double>> edits;
                for (uint32_t k = 0; k < PATH_PARAMS; ++k)
                    edits.emplace_back(RIGHT_PATH + k, cache.value_or_zero(LEFT_PATH + k));
                edits.emplace_back(CABINET_LINK, cache.value_or_zero(CABINET_LINK) > 0.5 ? 0.0 : 1.0);
                for (auto& [id, v] : edits) grouped.edits.push_back(norve_editor::ParamEdit::begin(id));
                for (auto& [id, v] : edits) grouped.edits.push_back(norve_editor::ParamEdit::set(id, v));
                for (auto& [id, v] : edits) grouped.edits.push_back(norve_editor::ParamEdit::end(id));
                norve_editor::send(grouped, *context.bridge);
            },
            [&](const u::Oversampling&) {
                int64_t k = plain(OVERSAMPLING) ? rounded(*plain(OVERSAMPLING)) : 0;
                int64_t next = ((k + 1) % 4 + 4) % 4;
                gesture(context, OVERSAMPLING, static_cast<double>(next) / 3.0);
            },
            [&](const u::Displays&) { displays_shown = !displays_shown; },
            [&](const u::Tuner& m) { open_tuner(m.open); },
            [&](const u::TunerReference& m) { change_tuning(m.step, false); },
            [&](const u::TunerMute&) { change_tuning(std::nullopt, true); },
            [&](const u::Reorder& m) {
                // Only the view's arrows keep a move inside the eight slots; a message from
                // anywhere else may not.
                if (m.from >= params::PEDAL_SLOTS || m.to >= params::PEDAL_SLOTS) return;
                const size_t to = static_cast<size_t>(m.to);
                const size_t low = to >= 2 ? to - 2 : 0, high = std::min<size_t>(to, 5);
                carousel_first = std::clamp(carousel_first, low, std::max(low, high));
                const uint32_t from_base = params::ids::pedal_base(static_cast<uint32_t>(m.from));
                const uint32_t to_base = params::ids::pedal_base(static_cast<uint32_t>(m.to));
                for (const SlotParameter& p : slot_parameters(cache, static_cast<size_t>(m.from), to)) {
                    gesture(context, from_base + p.offset, p.to);
                    gesture(context, to_base + p.offset, p.from);
                }
            },
            [&](const u::BrowseIr& m) {
                std::string current = parameters == nullptr ? std::string()
                                      : m.side == ir::Side::Left ? parameters->ir_left.path()
                                                                 : parameters->ir_right.path();
                std::optional<std::string> failed = services.pick
                                                        ? services.pick(dialogs::ChooseIr{m.side, current})
                                                        : std::optional<std::string>("The file picker could not start. Try again.");
                if (failed) report(*failed);
            },
            [&](const u::IrPicked& m) {
                if (!m.path || parameters == nullptr) return;
                if (std::optional<std::string> failed =
                        parameters->select_ir(m.side == ir::Side::Left ? 0 : 1, m.path->string()))
                    report(*failed);
            },
            [&](const u::ClearIr& m) {
                if (parameters != nullptr) parameters->select_ir(m.side == ir::Side::Left ? 0 : 1, "");
            },
            [&](const u::Settings& m) {
                width_help.reset();
                settings_open = m.open;
                copied = false;
                // Opening asks the host for fresh lists; they arrive with a later snapshot.
                if (m.open && devices) devices::running::apply(devices::action::Refresh{});
            },
            [&](const u::Browse& m) {
                if (!services.browse) return;
                if (std::optional<std::string> failed = services.browse(m.target)) report(*failed);
            },
            [&](const u::Notices&) {
                if (!services.show_notices) return;
                if (std::optional<std::string> failed = services.show_notices()) report(*failed);
            },
            [&](const u::CopyDiagnostics&) {
                if (parameters == nullptr) return;
                put_clipboard(context, diagnostics::report(*parameters));
                copied = true;
            },
            [&](const u::Metronome& m) { metronome_action(m.action); },
            [&](const u::InterfaceSize& m) {
                interface_size_percent = m.percent;
                if (!services.maker_folder) return;
                if (std::optional<std::string> failed = interface::save(*services.maker_folder, m.percent))
                    report(*failed);
            },
            // The standalone host carries device actions out; the plug-ins drop them.
            [&](const u::Devices& m) { devices::running::apply(m.action); },
        },
        msg);
}

std::optional<size_t> step(const std::vector<presets::Entry>& entries, const presets::Entry& current, bool forward) {
    const size_t n = entries.size();
    auto found = std::find_if(entries.begin(), entries.end(), [&](const presets::Entry& e) { return e.key == current.key; });
    if (found != entries.end()) {
        size_t i = static_cast<size_t>(found - entries.begin());
        if (forward) return i + 1 < n ? std::optional<size_t>(i + 1) : std::nullopt;
        return i > 0 ? std::optional<size_t>(i - 1) : std::nullopt;
    }
    if (current.kind != presets::EntryKind::User) {
        if (forward && n > 1) return 1;
        return std::nullopt;
    }
    // A user preset whose file went away: its place is before the first user entry that
    // lists after it.
    const presets::ListingOrder order = current.listing_order();
    size_t p = 0;
    while (p < n && !(entries[p].kind == presets::EntryKind::User && order < entries[p].listing_order())) ++p;
    if (forward) return p < n ? std::optional<size_t>(p) : std::nullopt;
    return p >= 1 ? std::optional<size_t>(p - 1) : std::nullopt;
}

std::string oversampling_label(bool forced, std::optional<uint32_t> running) {
    if (!running) return "Auto";
    const uint64_t factor = uint64_t{1} << std::min<uint32_t>(*running, 62);
    return forced ? fmt::format("{}×", factor) : fmt::format("Auto {}×", factor);
}

}  // namespace ui
