#include "presets.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <cerrno>
#include <numeric>
#include <system_error>

#include <fmt/format.h>

#include "build_settings.hpp"
#include "dialogs.hpp"
#include "dialogs/spawn.hpp"
#include "norve/utils/escaped_text.hpp"
#include "norve/utils/files.hpp"
#include "norve/utils/preset_file.hpp"
#include "presets/factory.hpp"
#include "presets/legacy.hpp"

namespace presets {

namespace fs = std::filesystem;
namespace store = norve_utils::preset_store;
namespace files = norve_utils::files;
using norve_utils::preset_file::PresetMeta;

namespace {

constexpr std::string_view NO_PRESET_DIRECTORY = "No preset directory is available on this system.";
constexpr std::string_view CHOOSE_A_NAME = "Choose a preset name.";
constexpr std::string_view NAME_TAKEN = "A preset of that name is already in the preset folder. Choose another name.";
constexpr std::string_view NOT_READ_BACK = "The saved preset could not be read back.";
constexpr std::string_view NOT_SHIPPED = "Factory preset {} is not shipped.";
constexpr std::string_view UNREADABLE_FACTORY = "Factory preset {} is unreadable.";
constexpr std::string_view NOT_LOADED = "Preset {} could not be loaded.";
constexpr std::string_view UNKNOWN_PRESET = "Unknown preset {}";

bool stored(uint32_t id) {
    return id != params::ids::INPUT && id != params::ids::CABINET_ENABLED && id != params::ids::OVERSAMPLING;
}

// A file-system failure as the user reads it, in the editor's footer as on a command line:
// the path it happened to and the system's reason ("<path>: Read-only file system").
Message failure_at(const fs::path& path, const files::Error& error) { return Message{error.about(path)}; }

std::optional<double> first_value(const Pairs& pairs, uint32_t id) {
    for (const auto& [i, v] : pairs)
        if (i == id) return v;
    return std::nullopt;
}

// The two impulse-response paths a stored state carries, read by the same persisted fields
// (and keys) as a detached tree reads them. Reducing a state to its tone needs nothing else,
// and building a whole tree for it would cost its 304 parameters and its tuner ring.
class StoredPaths final : public norve_core::ParamSet {
public:
    StoredPaths() {
        persist(params::IR_LEFT_KEY, left);
        persist(params::IR_RIGHT_KEY, right);
        seal();
    }
    ir::IrPath left{ir::Decoding::PathsOnly};
    ir::IrPath right{ir::Decoding::PathsOnly};
};

// The list entry of factory row i; none when its embedded file does not parse (the list
// leaves it out).
std::optional<Entry> factory_entry(size_t i) {
    const auto parsed = norve_utils::preset_file::parse_sections(factory_file(i));
    if (!parsed) return std::nullopt;
    const fs::path embedded(FACTORY_PATHS[i]);
    std::optional<std::string> folder;
    if (!parsed->meta.category.empty()) folder = parsed->meta.category;
    else if (embedded.has_parent_path()) folder = embedded.parent_path().filename().string();
    return Entry{std::string(FACTORY_PREFIX) + std::string(FACTORY_PATHS[i]), parsed->meta.name, folder, std::nullopt,
                 EntryKind::Factory};
}

// The stored state of a factory entry.
Outcome<std::optional<DeserializedState>> factory_state(const Entry& entry, uint64_t state_hash) {
    std::string_view path = entry.key;
    while (path.starts_with(FACTORY_PREFIX)) path.remove_prefix(FACTORY_PREFIX.size());
    const size_t index = factory_index(path);
    if (index == FACTORY_COUNT) return Message{fmt::format(fmt::runtime(NOT_SHIPPED), entry.name)};
    const auto parsed = norve_utils::preset_file::parse_sections(factory_file(index));
    auto state = parsed ? norve_core::state_blob::deserialize_state(parsed->blob, state_hash) : std::nullopt;
    if (!state) return Message{fmt::format(fmt::runtime(UNREADABLE_FACTORY), entry.name)};
    return std::optional<DeserializedState>(std::move(state));
}

// Sets a loaded entry's values on a tree; a preset that cannot be loaded must not turn into
// the default sound: it is reported and the tree left as it is.
Outcome<Entry> apply_loaded(const Entry& entry, const Outcome<std::optional<DeserializedState>>& loaded,
                            params::ProParams& tree) {
    if (auto* message = std::get_if<Message>(&loaded)) return *message;
    for (const auto& [id, v] : Library::tone_of(std::get<std::optional<DeserializedState>>(loaded), tree).values)
        tree.set_plain(id, v);
    return entry;
}

bool exists_no_follow(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

// The name under which an existing file sits in its folder: the same bytes when present,
// else the first name equal ignoring case (a case-insensitive volume), else the path.
fs::path existing_name(const fs::path& path) {
    if (!path.has_parent_path() || !path.has_filename() || !exists_no_follow(path)) return path;
    const fs::path parent = path.parent_path();
    const std::string wanted = lower(utf8_lossy(path.filename().native()));
    std::optional<fs::path> folded;
    std::error_code ec;
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path name = it->path().filename();
        if (name == path.filename()) return path;
        if (!folded && lower(utf8_lossy(name.native())) == wanted) folded = parent / name;
    }
    return folded.value_or(path);
}

// The uuid in the header of an existing preset file, when it has one.
std::optional<std::string> existing_uuid(const fs::path& path) {
    auto bytes = files::read_regular_file(path, store::MAX_PRESET_FILE_BYTES);
    const auto* content = std::get_if<files::Bytes>(&bytes);
    if (!content) return std::nullopt;
    auto parsed = norve_utils::preset_file::parse_sections(*content);
    if (!parsed || parsed->meta.uuid.empty()) return std::nullopt;
    return parsed->meta.uuid;
}

// Every component is a root or a plain name: no "." and no "..".
bool plain_components(const fs::path& path) {
    for (const auto& part : components(path))
        if (part == "." || part == "..") return false;
    return true;
}

}  // namespace

Tone Tone::current(const params::ProParams& tree) {
    return Tone{Library::snapshot(tree), tree.ir_left.path(), tree.ir_right.path()};
}

Library::Library()
    : store(std::string(build_settings::VENDOR), std::string(build_settings::PRODUCT), build_settings::PLUGIN_HASH, build_settings::PRESET_FOLDER),
      state_hash(build_settings::PLUGIN_HASH) {
    user_folder = store.user_root();
}

std::vector<Entry> Library::entries() const {
    std::vector<Entry> out{Entry{std::string(INIT_KEY), "Init", std::nullopt, std::nullopt, EntryKind::Initial}};
    for (size_t i = 0; i < FACTORY_COUNT; ++i)
        if (auto entry = factory_entry(i)) out.push_back(std::move(*entry));
    if (!user_folder) return out;

    std::vector<Entry> users;
    for (const auto& ref : store::enumerate_scope(*user_folder, store::Scope::User, maker, product, state_hash))
        users.push_back(user_entry(*user_folder, ref));
    std::vector<std::pair<ListingOrder, size_t>> order;
    order.reserve(users.size());
    for (size_t i = 0; i < users.size(); ++i) order.emplace_back(users[i].listing_order(), i);
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [key, i] : order) out.push_back(std::move(users[i]));
    return out;
}

std::string full_key(std::string_view key) {
    if (key == INIT_KEY || key.starts_with(FACTORY_PREFIX) || key.starts_with(USER_PREFIX)) return std::string(key);
    if (factory_index(key) != FACTORY_COUNT) return fmt::format("{}{}", FACTORY_PREFIX, key);
    return fmt::format("{}{}", USER_PREFIX, key);
}

std::optional<Entry> Library::find(std::string_view key) const {
    const std::string full = full_key(key);
    for (auto& entry : entries())
        if (entry.key == full) return entry;
    return std::nullopt;
}

namespace {

// The key with a user preset's own file-name bytes; every other key as it is.
std::string key_bytes(const Entry& entry, const std::optional<fs::path>& user_folder) {
    if (entry.kind != EntryKind::User || !entry.path || !user_folder) return entry.key;
    return user_key_bytes(*user_folder, *entry.path);
}

}  // namespace

std::string Library::listed_key(const Entry& entry) const {
    return norve_utils::escaped_text::escape(key_bytes(entry, user_folder));
}

std::optional<Entry> Library::find_listed(std::string_view typed) const {
    if (const auto bytes = norve_utils::escaped_text::unescape(typed)) {
        const std::string full = full_key(*bytes);
        for (auto& entry : entries())
            if (key_bytes(entry, user_folder) == full) return entry;
    }
    return find(typed);
}

Outcome<fs::path> Library::browse_root() const {
    if (!user_folder) return Message{std::string(NO_PRESET_DIRECTORY)};
    if (auto error = files::create_folders(*user_folder)) return failure_at(*user_folder, *error);
    return *user_folder;
}

Outcome<std::optional<DeserializedState>> Library::state(const Entry& entry) const {
    switch (entry.kind) {
        case EntryKind::Initial:
            return std::optional<DeserializedState>{};
        case EntryKind::Factory:
            return factory_state(entry, state_hash);
        case EntryKind::User: {
            auto state = entry.path ? store::load_preset_file(*entry.path, state_hash) : std::nullopt;
            if (!state) return Message{fmt::format(fmt::runtime(NOT_LOADED), entry.name)};
            return std::optional<DeserializedState>(std::move(state));
        }
    }
    return std::optional<DeserializedState>{};
}

Tone Library::tone_of(const std::optional<DeserializedState>& state, const params::ProParams& tree) {
    Tone tone;
    // The ids in the tree's order and the defaults from its parameters: listing the tree's
    // descriptions instead would copy 304 records with their names.
    for (const uint32_t id : tree.collect_values().ids) {
        if (!stored(id)) continue;
        const auto v = state ? first_value(state->parameters, id) : std::nullopt;
        tone.values.emplace_back(id, v.value_or(tree.find(id)->info().default_value));
    }
    if (state) {
        StoredPaths paths;
        paths.load_persist(state->persisted);
        tone.ir_left = paths.left.path();
        tone.ir_right = paths.right.path();
    }
    return tone;
}

Tone Library::tone(const Entry& entry, const params::ProParams& tree) const {
    auto loaded = state(entry);
    auto* found = std::get_if<std::optional<DeserializedState>>(&loaded);
    return tone_of(found ? *found : std::nullopt, tree);
}

Pairs Library::snapshot(const params::ProParams& tree) {
    Pairs out;
    for (const auto& info : tree.param_infos())
        if (stored(info.id)) out.emplace_back(info.id, tree.get_plain(info.id).value_or(info.default_value));
    return out;
}

Library Library::with_user_root(Library library, fs::path folder) {
    library.user_folder = std::move(folder);
    return library;
}

Outcome<fs::path> save_destination(const fs::path& chosen, const fs::path& user_folder) {
    const fs::path name = chosen.filename();
    if (name.empty() || name == "." || name == "..") return Message{std::string(CHOOSE_A_NAME)};

    fs::path target;
    std::error_code parent_ec, root_ec;
    if (plain_components(chosen) && strip_folder(chosen, user_folder)) {
        target = chosen;  // inside the user folder: subfolders kept, an existing file replaced
    } else if (const fs::path parent = fs::canonical(chosen.parent_path(), parent_ec),
               root = fs::canonical(user_folder, root_ec);
               !parent_ec && !root_ec && strip_folder(parent, root)) {
        target = user_folder / *strip_folder(parent, root) / name;
    } else {
        // Chosen elsewhere: saved directly in the user folder, never over an existing preset.
        target = user_folder / name;
        if (exists_no_follow(preset_file(target))) return Message{std::string(NAME_TAKEN)};
    }
    return existing_name(preset_file(target));
}

bool preset_exists(const fs::path& file) {
    std::error_code ec;
    return fs::exists(file, ec);
}

Outcome<Entry> Library::save(const fs::path& chosen, const params::ProParams& tree) const {
    if (!user_folder) return Message{std::string(NO_PRESET_DIRECTORY)};
    auto destination = save_destination(chosen, *user_folder);
    if (auto* message = std::get_if<Message>(&destination)) return *message;
    const fs::path& target = std::get<fs::path>(destination);

    auto written = write(state_hash, *user_folder, target, tree);
    if (auto* message = std::get_if<Message>(&written)) return *message;
    const auto ref = store::read_preset_ref(*user_folder, std::get<fs::path>(written), store::Scope::User, maker,
                                            product, state_hash);
    if (!ref) return Message{std::string(NOT_READ_BACK)};
    return user_entry(*user_folder, *ref);
}

namespace {

// A preset file for the tree's current values: the path it goes to (with its folders made)
// and its bytes.
struct Encoded {
    fs::path path;
    norve_utils::preset_file::Bytes bytes;
};

Outcome<Encoded> encoded(uint64_t state_hash, const fs::path& user_folder, const fs::path& target,
                         const params::ProParams& tree) {
    const fs::path final_path = existing_name(preset_file(target));
    if (!final_path.has_stem() || is_blank(utf8_lossy(final_path.stem().native())))
        return Message{std::string(CHOOSE_A_NAME)};

    PresetMeta meta;
    meta.name = utf8_lossy(final_path.stem().native());
    meta.uuid = existing_uuid(final_path).value_or(store::mint_uuid());

    // The file carries the live persisted fields, with "preset" naming the file itself.
    const auto detached = params::ProParams::detached();
    detached->load_persist(tree.serialize_persist());
    detached->preset.set(user_key(user_folder, final_path));
    const auto persisted = detached->serialize_persist();

    const Pairs values = Library::snapshot(tree);
    std::vector<uint32_t> ids;
    std::vector<double> plain;
    for (const auto& [id, v] : values) {
        ids.push_back(id);
        plain.push_back(v);
    }
    const auto blob = norve_core::state_blob::serialize_state(state_hash, ids, plain, {}, persisted);

    if (!final_path.has_parent_path()) return Message{std::string(CHOOSE_A_NAME)};
    if (auto error = files::create_folders(final_path.parent_path()))
        return failure_at(final_path.parent_path(), *error);
    if (!final_path.has_filename()) return Message{std::string(CHOOSE_A_NAME)};

    return Encoded{final_path, norve_utils::preset_file::write_preset_file(meta, blob)};
}

}  // namespace

Outcome<fs::path> Library::write(uint64_t state_hash, const fs::path& user_folder, const fs::path& target,
                                 const params::ProParams& tree) {
    auto made = encoded(state_hash, user_folder, target, tree);
    if (auto* message = std::get_if<Message>(&made)) return *message;
    const auto& file = std::get<Encoded>(made);
    if (auto error = files::replace_file(file.path, file.bytes)) return failure_at(file.path, *error);
    return file.path;
}

Outcome<std::optional<fs::path>> Library::write_new(uint64_t state_hash, const fs::path& user_folder,
                                                    const fs::path& target, const params::ProParams& tree) {
    auto made = encoded(state_hash, user_folder, target, tree);
    if (auto* message = std::get_if<Message>(&made)) return *message;
    const auto& file = std::get<Encoded>(made);
    if (auto error = files::create_new_file(file.path, file.bytes)) {
        if (error->code == EEXIST) return std::optional<fs::path>();
        return failure_at(file.path, *error);
    }
    return std::optional(file.path);
}

Outcome<Entry> Library::apply(std::string_view key, params::ProParams& tree) const {
    const auto entry = find_listed(key);
    if (!entry) return Message{fmt::format(fmt::runtime(UNKNOWN_PRESET), key)};
    return apply_entry(*entry, tree);
}

Outcome<Entry> Library::apply_entry(const Entry& entry, params::ProParams& tree) const {
    return apply_loaded(entry, state(entry), tree);
}

std::optional<Outcome<Entry>> Library::apply_factory(std::string_view key, params::ProParams& tree) {
    // The entry find() would give: entries() lists factory row i under exactly this key.
    const std::string full = full_key(key);
    if (!std::string_view(full).starts_with(FACTORY_PREFIX)) return std::nullopt;
    const size_t index = factory_index(std::string_view(full).substr(FACTORY_PREFIX.size()));
    if (index == FACTORY_COUNT) return std::nullopt;
    const auto entry = factory_entry(index);
    if (!entry) return std::nullopt;
    return apply_loaded(*entry, factory_state(*entry, build_settings::PLUGIN_HASH), tree);
}

Outcome<size_t> Library::import_legacy() const {
    if (!user_folder) return size_t{0};
    size_t count = 0;
    if (user_folder->has_parent_path()) {
        auto old = import_from(user_folder->parent_path() / build_settings::LEGACY_PRESET_FOLDER);
        if (auto* message = std::get_if<Message>(&old)) return *message;
        count += std::get<size_t>(old);
    }
    auto own = import_from(*user_folder);
    if (auto* message = std::get_if<Message>(&own)) return *message;
    return count + std::get<size_t>(own);
}

Outcome<size_t> Library::import_from(const fs::path& folder, ImportReport* report) const {
    auto root = browse_root();
    if (auto* message = std::get_if<Message>(&root)) return *message;
    // The 1.3 file each target was written from in this import: two files whose names differ
    // only in the extension's case (a.XML, a.xml) convert to one preset, and the second was
    // not converted before, but a moment ago from the first.
    std::map<fs::path, fs::path> written_from;
    size_t written = 0;
    for (const auto& conversion : legacy::pending(folder, *user_folder, report ? &report->skipped : nullptr)) {
        const auto tree = params::ProParams::detached();
        for (const auto& [id, v] : conversion.values) tree->set_plain(id, v);
        // Created only where nothing is yet: of imports of one folder running at once, the
        // one whose file appears first counts it, and the others find it converted before.
        auto result = write_new(state_hash, *user_folder, conversion.target, *tree);
        if (auto* message = std::get_if<Message>(&result)) return *message;
        if (!std::get<std::optional<fs::path>>(result)) {
            const auto first = written_from.find(conversion.target);
            if (report)
                report->skipped.push_back({conversion.source, first != written_from.end()
                                                                  ? legacy::converted_in_this_import(first->second, conversion.target)
                                                                  : legacy::converted_before(conversion.target)});
            continue;
        }
        written_from.emplace(conversion.target, conversion.source);
        ++written;
        if (report) {
            report->ignored.insert(report->ignored.end(), conversion.ignored.begin(), conversion.ignored.end());
            report->written = written;
        }
    }
    return written;
}

bool Library::holds_unconverted() const {
    return user_folder && !legacy::pending(*user_folder, *user_folder).empty();
}

Entry user_entry(const fs::path& user_folder, const store::PresetRef& ref) {
    Entry entry;
    entry.kind = EntryKind::User;
    entry.name = ref.path.has_stem() ? listed(utf8_lossy(ref.path.stem().native())) : std::string();
    if (entry.name.empty()) entry.name = "Untitled";
    entry.key = user_key(user_folder, ref.path);
    if (ref.folder) {
        std::string folder = listed(*ref.folder);
        if (!folder.empty()) entry.folder = std::move(folder);
    }
    entry.path = ref.path;
    return entry;
}

std::optional<std::string> reveal(const fs::path& path) {
    // xdg-open cannot select a file in the file manager: a file shows its folder instead.
    std::error_code ec;
    const fs::path shown = fs::is_regular_file(path, ec) ? path.parent_path() : path;
    return dialogs::spawn_detached(dialogs::OPEN_PROGRAM, {dialogs::as_argument(shown.string())});
}

}  // namespace presets
