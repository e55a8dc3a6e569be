#include "norve/standalone/startup_state.hpp"

#include <fmt/format.h>

#include "norve/utils/escaped_text.hpp"
#include "norve/utils/files.hpp"
#include "norve/utils/preset_file.hpp"
#include "norve/utils/preset_store.hpp"
#include "norve/core/state_blob.hpp"

namespace norve_standalone {

namespace {

namespace escaped_text = norve_utils::escaped_text;
namespace files = norve_utils::files;
namespace store_ns = norve_utils::preset_store;
using Blob = std::vector<uint8_t>;

store_ns::PresetStore store_of(const norve_shell::Shell& shell, const PresetSources& sources) {
    const auto& d = shell.plugin_class().descriptor;
    store_ns::PresetStore store(d.vendor, d.name, shell.plugin_hash(),
                                d.preset_folder.empty() ? std::nullopt : std::optional<std::string_view>(d.preset_folder));
    if (sources.user_folder) store.set_user_root(sources.user_folder);
    return store;
}

std::string shown_name(const norve_utils::preset_file::PresetMeta& meta) {
    return meta.category.empty() ? meta.name : fmt::format("{}/{}", meta.category, meta.name);
}

// The key without the prefix it starts with, when it starts with a non-empty one.
std::optional<std::string_view> without(std::string_view key, std::string_view prefix) {
    if (prefix.empty() || !key.starts_with(prefix)) return std::nullopt;
    return key.substr(prefix.size());
}

// A preset's key as the listing prints it.
std::string factory_key(const PresetSources& sources, const EmbeddedPreset& embedded) {
    return escaped_text::escape(fmt::format("{}{}", sources.keys.factory_prefix, embedded.path));
}

std::string user_key(const store_ns::PresetStore& store, const PresetSources& sources, const store_ns::PresetRef& ref) {
    const auto below = store.user_root() ? files::rest_below(ref.path, *store.user_root()) : std::nullopt;
    return escaped_text::escape(below ? fmt::format("{}{}", sources.keys.user_prefix, below->string())
                                      : ref.path.string());
}

}  // namespace

std::vector<PresetListing> list_presets(const norve_shell::Shell& shell, const PresetSources& sources) {
    std::vector<PresetListing> out;
    for (const auto& embedded : sources.factory) {
        const auto file = norve_utils::preset_file::parse_preset_file(embedded.file);
        if (file)
            out.push_back({factory_key(sources, embedded), escaped_text::escape(shown_name(file->meta))});
    }
    const auto store = store_of(shell, sources);
    for (const auto& ref : store.enumerate()) {
        if (ref.scope == store_ns::Scope::Factory) continue;
        const std::string name = ref.folder ? fmt::format("{}/{}", *ref.folder, ref.name) : ref.name;
        out.push_back({user_key(store, sources, ref), escaped_text::escape(name)});
    }
    return out;
}

namespace {

// What a key (with or without its prefix), an identifier or a name finds: an embedded
// preset's blob, a user preset file, nothing, or, for a name that several presets share, the
// keys of all of them, so that the player can give one.
struct Shared {
    std::vector<std::string> keys;
};
using Found = std::variant<std::monostate, Blob, std::filesystem::path, Shared>;

Found find_preset(const norve_shell::Shell& shell, const PresetSources& sources, std::string_view key) {
    if (!sources.keys.initial.empty() && key == sources.keys.initial) {
        norve_shell::Shell fresh(shell.plugin_class());
        return fresh.save_state();
    }
    // A key or an identifier names one preset; a name names one only when no other preset
    // has it too, so the presets it names are gathered while keys are looked for.
    std::vector<std::pair<std::string, Found>> named;
    const std::string_view factory_path = without(key, sources.keys.factory_prefix).value_or(key);
    for (const auto& embedded : sources.factory) {
        const auto file = norve_utils::preset_file::parse_preset_file(embedded.file);
        if (!file) continue;
        if (embedded.path == factory_path || file->meta.uuid == key) return file->blob;
        if (file->meta.name == key || shown_name(file->meta) == key)
            named.emplace_back(factory_key(sources, embedded), file->blob);
    }
    const auto store = store_of(shell, sources);
    const std::string_view user_path = without(key, sources.keys.user_prefix).value_or(key);
    if (store.user_root() && !user_path.empty()) {
        // A key below the user folder names its file; ".." never leaves the folder.
        const auto candidate = *store.user_root() / std::filesystem::path(user_path).lexically_normal();
        if (files::rest_below(candidate, *store.user_root()) && !std::filesystem::path(user_path).is_absolute()) {
            std::error_code ec;
            if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
        }
    }
    // The store finds by identifier first; what it found by name is counted with the names.
    if (auto ref = store.find(key); ref && ref->name != key) return ref->path;
    for (const auto& ref : store.enumerate())
        if (ref.scope != store_ns::Scope::Factory && ref.name == key)
            named.emplace_back(user_key(store, sources, ref), ref.path);
    if (named.empty()) return std::monostate{};
    if (named.size() == 1) return std::move(named.front().second);
    Shared shared;
    for (const auto& n : named) shared.keys.push_back(n.first);
    return shared;
}

}  // namespace

std::variant<Blob, std::string> preset_blob(const norve_shell::Shell& shell, const PresetSources& sources,
                                            std::string_view key) {
    // The key as the listing prints it first (its escapes read back to the file name's own
    // bytes), then as typed: a name with a backslash of its own is found either way.
    const auto unescaped = escaped_text::unescape(key);
    Found found = unescaped ? find_preset(shell, sources, *unescaped) : Found{};
    if (std::holds_alternative<std::monostate>(found) && unescaped != key) found = find_preset(shell, sources, key);
    if (auto* blob = std::get_if<Blob>(&found)) return std::move(*blob);
    if (auto* shared = std::get_if<Shared>(&found)) {
        std::string keys;
        for (const auto& k : shared->keys) keys += fmt::format("{}\"{}\"", keys.empty() ? "" : ", ", k);
        return fmt::format("norve: {} presets are named {}; give one of their keys: {}", shared->keys.size(), key,
                           keys);
    }
    const auto* path = std::get_if<std::filesystem::path>(&found);
    if (!path) return fmt::format("norve: no preset {} (see --list-presets)", key);
    const auto read = files::read_regular_file(*path, store_ns::MAX_PRESET_FILE_BYTES);
    if (const auto* error = std::get_if<files::Error>(&read))
        return fmt::format("norve: the preset {} cannot be read: {}", key, error->text);
    const auto file = norve_utils::preset_file::parse_preset_file(std::get<files::Bytes>(read));
    if (!file) return fmt::format("norve: the preset {} is not a preset file", key);
    return file->blob;
}

std::optional<std::string> state_blob_problem(const norve_shell::Shell& shell, std::span<const uint8_t> bytes) {
    namespace parse = norve_core::state_blob::parse;
    const auto result = norve_core::state_blob::parse_state(bytes, shell.plugin_hash());
    return std::visit(
        [](const auto& r) -> std::optional<std::string> {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, parse::Ok>) return std::nullopt;
            else if constexpr (std::is_same_v<R, parse::NotAStateBlob>) return "is not a state file";
            else if constexpr (std::is_same_v<R, parse::OtherVersion>)
                return fmt::format("has state version {}, which this program cannot read", r.version);
            else if constexpr (std::is_same_v<R, parse::OtherPlugin>) return "holds the state of another plug-in";
            else return "is damaged";
        },
        result);
}

std::variant<Blob, std::string> state_file_blob(const norve_shell::Shell& shell, const std::filesystem::path& file) {
    const auto read = files::read_regular_file(file, MAX_STATE_BYTES);
    if (const auto* error = std::get_if<files::Error>(&read))
        return fmt::format("norve: the state file {} cannot be read: {}", file.string(), error->text);
    auto bytes = std::get<files::Bytes>(read);
    if (auto problem = state_blob_problem(shell, bytes)) return fmt::format("norve: {} {}", file.string(), *problem);
    return bytes;
}

std::optional<std::string> load_blob(norve_shell::Shell& shell, std::span<const uint8_t> blob, std::string_view what) {
    if (shell.load_state(blob)) return std::nullopt;
    return fmt::format("norve: {} could not be loaded", what);
}

}  // namespace norve_standalone
