// The preset library: the product's one view of all presets. Its list starts with the
// initial settings ("init"), continues with the 16 factory presets compiled into the
// program ("factory:" + embedded path) and ends with the preset files below the user
// preset folder ("user:" + relative path), ordered by folder, name and path.
//
// The library loads an entry's stored state, reduces states and live parameters to a
// `Tone` (what a preset sets: every parameter except Input, Cabinet Enabled and
// Oversampling, plus both impulse-response paths), saves the live sound as a user preset
// and imports version 1.3 presets. It keeps no cache and no lock: every listing reads the
// folder again. Every call runs on the caller's (editor or tool) thread, never the audio
// thread. Failures come back as sentences for the editor's status line; a file-system
// failure names the path and the system's reason ("<path>: Read-only file system").
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "build_settings.hpp"
#include "norve/core/state_blob.hpp"
#include "norve/utils/preset_store.hpp"
#include "params.hpp"
#include "presets/legacy.hpp"
#include "presets/names.hpp"

namespace presets {

using norve_core::state_blob::DeserializedState;
using Pairs = std::vector<std::pair<uint32_t, double>>;


// A failure, worded for the user.
struct Message {
    std::string text;
    bool operator==(const Message&) const = default;
};
template <class T>
using Outcome = std::variant<T, Message>;

// What an import of 1.3 presets tells the person who ran it besides its count: every 1.3
// candidate left out and every value left out of a written preset, each with its reason,
// and how many presets were written, which a failure that stops the import leaves on disk.
struct ImportReport {
    std::vector<legacy::Skipped> skipped, ignored;
    size_t written = 0;
};

// What a preset sets.
struct Tone {
    Pairs values;  // every parameter except 0, 4 and 11, in the tree's order
    std::filesystem::path ir_left;
    std::filesystem::path ir_right;

    // The live tone of a tree.
    static Tone current(const params::ProParams& tree);
    bool operator==(const Tone&) const = default;
};

class Library {
public:
    // The store of this product's user preset folder (in the per-user data folder) and the
    // plug-in hash every preset read or written must carry. Never fails.
    Library();

    norve_utils::preset_store::PresetStore store;
    // The user preset folder; absent without a home folder. with_user_root points it
    // elsewhere (the import tool's destination, the verification states' private folder).
    std::optional<std::filesystem::path> user_folder;
    std::string maker{build_settings::VENDOR};
    std::string product{build_settings::PRODUCT};
    uint64_t state_hash;

    // The same library listing and saving its user presets in `folder`.
    static Library with_user_root(Library library, std::filesystem::path folder);

    std::vector<Entry> entries() const;
    std::optional<Entry> find(std::string_view key) const;
    // An entry's key as a command line shows it and takes it back (the listing's escaped
    // form, norve/utils/escaped_text.hpp): a user preset's file name with its own bytes, so
    // that a name that is not UTF-8 names its one file.
    std::string listed_key(const Entry& entry) const;
    // The entry of a key typed on a command line: as listed_key writes it, else as find()
    // takes it (the library's own keys, as preset fields and timelines hold them).
    std::optional<Entry> find_listed(std::string_view typed) const;
    // The user folder, created with its parents when missing.
    Outcome<std::filesystem::path> browse_root() const;

    // The stored state of an entry; none for the initial settings.
    Outcome<std::optional<DeserializedState>> state(const Entry& entry) const;
    static Tone tone_of(const std::optional<DeserializedState>& state, const params::ProParams& tree);
    // The tone of an entry; the default tone when it cannot be loaded.
    Tone tone(const Entry& entry, const params::ProParams& tree) const;
    // (id, plain value) of every parameter except 0, 4 and 11, in the tree's order.
    static Pairs snapshot(const params::ProParams& tree);

    // Saves the live sound under a chosen path; the new entry.
    Outcome<Entry> save(const std::filesystem::path& chosen, const params::ProParams& tree) const;
    // Writes one preset file for the tree's current values through a temporary sibling;
    // the path written.
    static Outcome<std::filesystem::path> write(uint64_t state_hash, const std::filesystem::path& user_folder,
                                                const std::filesystem::path& target, const params::ProParams& tree);
    // The same for a file that must be new: none, and nothing written, when a file is already
    // there or another writer's appears there first (the import's "converted before").
    static Outcome<std::optional<std::filesystem::path>> write_new(uint64_t state_hash,
                                                                   const std::filesystem::path& user_folder,
                                                                   const std::filesystem::path& target,
                                                                   const params::ProParams& tree);
    // Sets the values of the entry find_listed() gives on a tree (standalone tools). A preset
    // that cannot be loaded is reported and changes nothing.
    Outcome<Entry> apply(std::string_view key, params::ProParams& tree) const;
    // The same for an entry already in hand (it may name a file that is gone by now).
    Outcome<Entry> apply_entry(const Entry& entry, params::ProParams& tree) const;
    // apply() for a key of a shipped factory preset (prefixed or bare), with no library
    // built: a factory key never names a user preset, so the user folder is not needed.
    // None when no listed factory preset has the key; the caller then asks a library.
    static std::optional<Outcome<Entry>> apply_factory(std::string_view key, params::ProParams& tree);

    // Converts the 1.3 presets of the old product folder and of the user folder.
    Outcome<size_t> import_legacy() const;
    // The number of presets written; the report, when one is given, is filled as the import
    // goes (the import tool names each entry with its reason, and how many presets a
    // failure left written).
    Outcome<size_t> import_from(const std::filesystem::path& folder, ImportReport* report = nullptr) const;
    bool holds_unconverted() const;
};

// The preset file Library::save writes for a path chosen in the save dialog: the extension
// added, an existing file's own letter case kept, a path through a link into the user folder
// taken to its place there; a path elsewhere lands directly in the user folder, where it is
// refused ("Choose another name") when that name is taken. Nothing is written here, so the
// dialog can ask before a file is replaced.
Outcome<std::filesystem::path> save_destination(const std::filesystem::path& chosen,
                                                const std::filesystem::path& user_folder);
// Whether a file is there for a save to replace. Links are followed: a link that names
// nothing has nothing to replace (saving over it fails, naming the file and the reason).
bool preset_exists(const std::filesystem::path& file);

// A key as the list writes it: "init" and prefixed keys as they are; a bare path (the form
// the standalone host also reads) becomes the factory key of a shipped factory preset's
// path, else the user key of a path below the user folder.
std::string full_key(std::string_view key);

// A user preset record as a list row: name from the file's stem, folder from the record.
Entry user_entry(const std::filesystem::path& user_folder, const norve_utils::preset_store::PresetRef& ref);

// Shows a preset file's folder, or opens a folder, in the file manager; nothing, or the
// sentence naming the opener that could not be started.
std::optional<std::string> reveal(const std::filesystem::path& path);

}  // namespace presets
