// The preset store: where preset files live, how they are named, listed, found, loaded and
// saved. It works on up to three folders: an optional factory folder, the user folder
// (<data folder>/Audio/Presets/<relative folder>, the data folder of user_folders.hpp) and
// the packs folder inside it.
//
// Scans never report: unreadable folders, refused files and presets of another plug-in
// are left out. A scan of the user folder also removes what killed writers of preset files
// left there long ago, and nothing else (norve_utils::files::remove_stale_temporaries).
// Whole-store operations report through PresetError. Files are written by
// norve_utils::files' rule (a temporary sibling renamed over the target). No locks and no
// shared state: a store is used from one thread at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "norve/core/state_blob.hpp"
#include "norve/utils/preset_file.hpp"

namespace norve_utils::preset_store {

namespace fs = std::filesystem;
namespace state_blob = norve_core::state_blob;

enum class Scope : uint8_t { Factory = 0, User = 1, Pack = 2 };

// Preset files larger than this are not read.
inline constexpr uint64_t MAX_PRESET_FILE_BYTES = 16u << 20;

struct PresetRef {
    std::string id;
    std::string uri;
    std::string name;
    std::vector<std::string> tags;
    fs::path path;
    std::optional<std::string> folder;
    std::optional<std::string> author;
    std::optional<std::string> comment;
    bool is_default = false;
    Scope scope = Scope::User;
    bool operator==(const PresetRef&) const = default;
};

struct PresetError {
    enum class Kind { NotFound, ReadOnly, NoUserDir, Malformed, EmptyName, Io };
    Kind kind;
    std::string io;  // the operating system's error text for Io

    std::string text() const;
    bool operator==(const PresetError&) const = default;
};

// The per-user presets folder below the user's data folder (norve/utils/user_folders.hpp),
// which stands where the design says "Library"; everything below it keeps the designed names.
inline constexpr std::string_view USER_PRESETS_BELOW_DATA = "Audio/Presets";

std::optional<fs::path> sanitize_preset_user_dir(std::string_view text);
// The data folder (the process's, or the one given) joined with the presets folder and the
// relative folder:
// the sanitised preset folder when one is given and usable, else norve/<vendor>/<product>.
std::optional<fs::path> user_preset_root(const std::optional<fs::path>& data_folder, std::string_view vendor,
                                         std::string_view product, std::optional<std::string_view> preset_folder);
std::optional<fs::path> user_preset_root(std::string_view vendor, std::string_view product,
                                         std::optional<std::string_view> preset_folder);

std::string preset_uri(std::string_view vendor, std::string_view product, std::string_view id);
struct PresetAddress {
    std::string vendor, product, id;
    bool operator==(const PresetAddress&) const = default;
};
std::optional<PresetAddress> parse_preset_uri(std::string_view text);

std::string mint_uuid();

struct WalkContext {
    Scope scope;
    std::string vendor;
    std::string product;
    uint64_t plugin_hash;
};

std::optional<PresetRef> read_preset_ref(const std::optional<fs::path>& scope_root, const fs::path& file, Scope scope,
                                         std::string_view vendor, std::string_view product, uint64_t plugin_hash);
// Depth-first in file-name order, down to six folder levels below the scope root. Links to
// folders are followed wherever they point, and every real folder (by device and inode) is
// read once, so links to "." or to a parent cannot blow the scan up.
void walk(const fs::path& scope_root, const fs::path& folder, const WalkContext& context, std::vector<PresetRef>& out,
          int depth);
std::vector<PresetRef> enumerate_scope(const fs::path& scope_root, Scope scope, std::string_view vendor,
                                       std::string_view product, uint64_t plugin_hash);
std::optional<state_blob::DeserializedState> load_preset_file(const fs::path& file, uint64_t plugin_hash);

class PresetStore {
public:
    PresetStore(std::string vendor, std::string product, uint64_t plugin_hash,
                std::optional<std::string_view> preset_folder);

    std::vector<PresetRef> enumerate() const;
    std::optional<PresetRef> find(std::string_view key) const;
    std::variant<state_blob::DeserializedState, PresetError> load(std::string_view key) const;
    std::variant<PresetRef, PresetError> save(preset_file::PresetMeta meta,
                                              std::span<const std::pair<uint32_t, double>> parameters,
                                              std::span<const uint8_t> extra) const;

    const std::optional<fs::path>& user_root() const { return user_root_; }
    const std::optional<fs::path>& factory_root() const { return factory_root_; }
    void set_factory_root(std::optional<fs::path> root) { factory_root_ = std::move(root); }
    void set_user_root(std::optional<fs::path> root) { user_root_ = std::move(root); }

private:
    std::string vendor_;
    std::string product_;
    std::optional<fs::path> factory_root_;
    std::optional<fs::path> user_root_;
    uint64_t plugin_hash_;
};

// Why a folder named for the user presets (--presets-dir, or its environment variable)
// cannot serve: "the presets folder <folder>: <system's reason>" when it cannot be listed
// (missing, no folder, not readable); none when it can, an empty folder too. Every program
// word that takes such a folder asks this before using it, so that a mistyped folder is
// refused alike everywhere instead of listing only the factory presets.
std::optional<std::string> user_root_refusal(const fs::path& folder);

}  // namespace norve_utils::preset_store
