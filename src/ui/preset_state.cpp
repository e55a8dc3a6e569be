// Presets in the editor: the list, the selection that follows the host text (the preset
// key the plug-in saves with its state), the preset bar's actions, applying a preset as
// host gestures, and whether the live sound differs from the selected preset.
#include "ui.hpp"
#include "ui/visit.hpp"

#include <cmath>

#include <fmt/format.h>

#include "help.hpp"

namespace ui {

namespace {

constexpr const char* GONE = "That preset is no longer available.";
constexpr const char* SAVE_FACTORY = "Use the new preset button to save a copy of a factory preset.";
constexpr const char* LEGACY_HINT =
    "The preset folder holds 1.3 presets. Choose Import 1.3 presets at the end of this menu to convert them.";

// Returns a copy, so the result stays valid when a later list() replaces the entries.
std::optional<presets::Entry> find_key(const std::vector<presets::Entry>& entries, std::string_view key) {
    for (const presets::Entry& e : entries)
        if (e.key == key) return e;
    return std::nullopt;
}

// Null means success. The pointer refers into the outcome, which must outlive it; hence callers
// keep the outcome in a named variable.
template <class T>
const presets::Message* failure(const presets::Outcome<T>& outcome) {
    return std::get_if<presets::Message>(&outcome);
}

}  // namespace

void PresetState::list(const presets::Library& library) {
    entries = library.entries();
    // The old menu is read as the source of measured widths while the new one is built, and is
    // replaced afterwards.
    menu = preset_menu::PresetMenu(entries, menu);
    if (selected) {
        // Picks up a changed name or path for the same key. A selection that has left the library
        // stays as it was, so the editor still has something to show.
        if (std::optional<presets::Entry> again = find_key(entries, selected->key)) selected = *again;
    }
}

// Brings the selection in line with the key in the host text. It makes no gestures: the parameter
// values are the host's, and what changes here is the selection and the reference they are
// compared with.
void ProUi::sync_preset(const Cache&) {
    if (parameters == nullptr) return;
    PresetState& s = preset_state;
    const uint64_t generation = parameters->preset.generation();
    // The usual exit, which avoids touching the library while the host text is unchanged. An empty
    // list is retried on each call.
    if (s.seen_generation == generation && !s.entries.empty()) return;
    s.seen_generation = generation;
    if (s.entries.empty()) s.list(*library);
    std::string key = parameters->preset.get();
    // An empty host text stands for the initial preset.
    if (key.empty()) key = presets::INIT_KEY;
    // After remember_preset the key and the selection agree, so the sync ends here and the
    // reference tone it stored is kept.
    if (s.selected && s.selected->key == key) return;
    std::optional<presets::Entry> entry = find_key(s.entries, key);
    if (!entry) {
        // The key may belong to a preset added since the last listing, so the library is listed
        // once more before giving up.
        s.list(*library);
        entry = find_key(s.entries, key);
    }
    if (!entry) {
        if (s.entries.empty()) return;
        // An unknown key falls back to the first entry for display; the host text keeps the
        // unknown key.
        entry = s.entries.front();
    }
    s.reference = library->tone(*entry, *parameters);
    s.selected = *entry;
}

// Host text, selection and reference tone are set together. Setting the key alone would make the
// next sync load the reference again, and setting the selection alone would let that sync undo it.
void ProUi::remember_preset(const presets::Entry& entry, presets::Tone tone) {
    parameters->preset.set(entry.key);
    preset_state.selected = entry;
    preset_state.reference = std::move(tone);
}

// Returns the failure's text, or nothing on success. The state is loaded before the first gesture,
// so a preset that cannot be read leaves the sound untouched.
std::optional<std::string> ProUi::apply_preset(const presets::Entry& entry, Context& context) {
    auto state = library->state(entry);
    if (const presets::Message* failed = failure(state)) return failed->text;
    const std::optional<presets::DeserializedState>& stored = std::get<0>(state);
    presets::Tone tone = presets::Library::tone_of(stored, *parameters);
    for (const auto& [id, value] : tone.values) {
        const norve_core::ParamInfo& info = params::info(id);
        // Tone values are plain, while a gesture takes the normalised value, so each goes through
        // its parameter's range.
        gesture(context, id, norve_core::normalize(info.range, value));
    }
    // An entry without stored state has no cabinet files to restore, so both slots are cleared;
    // otherwise those of the previous preset would remain.
    if (!stored) {
        parameters->select_ir(0, "");
        parameters->select_ir(1, "");
    } else {
        parameters->load_persist(stored->persisted);
    }
    // The tone is moved here, so this must follow the loop that reads its values.
    remember_preset(entry, std::move(tone));
    return std::nullopt;
}

// Saves under the given path and selects the result; no path means nothing to save.
void ProUi::preset_named(const std::optional<std::filesystem::path>& path) {
    if (!path || parameters == nullptr) return;
    auto saved = library->save(*path, *parameters);
    if (const presets::Message* failed = failure(saved)) {
        report(failed->text);
        return;
    }
    // The reference comes from the live parameters, not from reading the file back. Selecting
    // before listing lets list() refresh the new selection with its listed entry.
    remember_preset(std::get<presets::Entry>(saved), presets::Tone::current(*parameters));
    preset_state.list(*library);
}

void ProUi::preset_action(const PresetAction& action, const Cache& cache, Context& context) {
    if (parameters == nullptr) return;
    // The host may have changed the key since the last sync, and Previous, Next and Save all work
    // from the current preset.
    sync_preset(cache);
    const preset_action::Menu* menu = std::get_if<preset_action::Menu>(&action);
    // Any action other than opening the menu closes it, including one that fails later.
    preset_menu_open = menu != nullptr && menu->open;
    PresetState& s = preset_state;
    // A copy, because the branches below call list(), which replaces the entries. With nothing
    // selected the first entry stands in, and an empty library gives a default entry.
    const presets::Entry current = s.selected ? *s.selected : s.entries.empty() ? presets::Entry{} : s.entries.front();
    const auto apply_or_report = [&](const presets::Entry& entry) {
        if (std::optional<std::string> failed = apply_preset(entry, context)) report(*failed);
    };
    using namespace preset_action;
    std::visit(
        Visit{
            [&](const Select& a) {
                // Lists again first, since the menu's rows may be older than the folder; a key
                // that has gone is reported instead of applied.
                s.list(*library);
                if (std::optional<presets::Entry> entry = find_key(s.entries, a.key)) apply_or_report(*entry);
                else report(GONE);
            },
            [&](const Previous&) {
                s.list(*library);
                // The index belongs to the list just made, so nothing may list again between step
                // and its use. Without a result the sound stays as it is.
                if (std::optional<size_t> i = step(s.entries, current, false)) apply_or_report(s.entries[*i]);
            },
            [&](const Next&) {
                s.list(*library);
                if (std::optional<size_t> i = step(s.entries, current, true)) apply_or_report(s.entries[*i]);
            },
            [&](const New&) {
                auto root = library->browse_root();
                if (const presets::Message* failed = failure(root)) {
                    report(failed->text);
                    return;
                }
                // A copy is offered under the current preset's name, except for the initial
                // preset, which gets a neutral one.
                std::string name = current.kind == presets::EntryKind::Initial ? "My preset" : current.name;
                // The value returned here is just a failure to start the picker; saving to a
                // chosen path is the work of preset_named.
                std::optional<std::string> failed =
                    services.pick ? services.pick(dialogs::SavePreset{std::get<std::filesystem::path>(root), name})
                                  : std::optional<std::string>("The file picker could not start. Try again.");
                if (failed) report(*failed);
            },
            [&](const Save&) {
                if (current.kind != presets::EntryKind::User) {
                    tell(SAVE_FACTORY);
                    return;
                }
                // Asks the library afresh instead of trusting the selection, which list() keeps
                // even after its preset has gone.
                std::optional<presets::Entry> entry = library->find(current.key);
                if (!entry || !entry->path) {
                    report(GONE);
                    return;
                }
                auto saved = library->save(*entry->path, *parameters);
                if (const presets::Message* failed = failure(saved)) {
                    report(failed->text);
                    return;
                }
                remember_preset(std::get<presets::Entry>(saved), presets::Tone::current(*parameters));
                s.list(*library);
            },
            [&](const Folder&) {
                s.list(*library);
                // A preset with a path is shown itself; any other leads to the root folder.
                std::optional<presets::Entry> listed = find_key(s.entries, current.key);
                std::filesystem::path shown;
                if (listed && listed->path) {
                    shown = *listed->path;
                } else {
                    // Creates the folder when it is missing, as saving a preset would.
                    // Its failure names the folder and the reason.
                    auto root = library->browse_root();
                    if (const presets::Message* m = failure(root)) {
                        report(m->text);
                        return;
                    }
                    shown = std::get<std::filesystem::path>(root);
                }
                if (!services.reveal) return;
                // The folder is there (made above when missing): what fails is the opener,
                // and the sentence names it.
                if (std::optional<std::string> failed = services.reveal(shown)) report(*failed);
            },
            [&](const Import&) {
                auto imported = library->import_legacy();
                // The list is refreshed before the outcome is examined, so it is up to date after
                // a failed import as well.
                s.list(*library);
                if (const presets::Message* failed = failure(imported)) report(failed->text);
                else tell(help::imported(std::get<size_t>(imported)));
            },
            [&](const Menu& m) {
                // Closing needs no more than the flag set above.
                if (!m.open) return;
                s.list(*library);
                // Makes the next sync look past its early exit. If the first entry was standing in
                // for an unknown key and the fresh list now has that key, the sync selects the
                // real preset.
                s.seen_generation.reset();
                if (library->holds_unconverted()) tell(LEGACY_HINT);
            },
        },
        action);
}

// Compares the live values with the reference tone, then the two cabinet paths. The initial preset
// does not count as modified, however far the sound has moved.
bool ProUi::preset_modified() const {
    const PresetState& s = preset_state;
    if (!s.selected || s.selected->kind == presets::EntryKind::Initial || parameters == nullptr) return false;
    // The tolerance is in plain units and absorbs rounding from the trip through normalised
    // values: against a reference of 0.5, 0.50005 is unchanged and 0.5002 is modified. A parameter
    // without a value is compared as 0.
    for (const auto& [id, value] : s.reference.values)
        if (std::fabs(parameters->get_plain(id).value_or(0.0) - value) > 0.0001) return true;
    return parameters->ir_left.path() != s.reference.ir_left.string() ||
           parameters->ir_right.path() != s.reference.ir_right.string();
}

}  // namespace ui
