/*
 * Turns preset files on disk into a listing, and finds, loads and saves single presets through
 * that listing. A scan walks a folder tree, reads each file with the preset extension, and keeps
 * it only if both its header and its state blob decode for the given plug-in. The store joins the
 * user, pack and factory scans, drops repeated ids and sorts the rest. Lookup, loading and saving
 * each run a fresh enumeration, so nothing is cached between calls and changes on disk show at
 * once. Listing is not purely a read: it can clear stale temporaries and write ids into user files
 * that have none.
 */
#include "norve/utils/preset_store.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <random>
#include <set>

#include <sys/stat.h>

#include <fmt/format.h>

#include "norve/core/custom_state.hpp"
#include "norve/utils/files.hpp"
#include "norve/utils/safe_filename.hpp"
#include "norve/utils/user_folders.hpp"

namespace norve_utils::preset_store {

namespace {

// preset_uri spells this prefix again in its format string; the two must change together, or
// parse_preset_uri refuses the addresses made here.
constexpr std::string_view URI_PREFIX = "norve-preset://";
// The scope root and six levels of subfolders below it are scanned, no deeper.
constexpr int MAX_SCAN_DEPTH = 7;

struct ErrorText {
    PresetError::Kind kind;
    std::string_view text;
};
// Looked up by kind, so the order is free, but a kind without an entry yields an empty message.
// Only the Io text is used as a format string; its braces take the system's error text.
constexpr std::array<ErrorText, 6> ERROR_TEXTS = {{
    {PresetError::Kind::NotFound, "preset not found"},
    {PresetError::Kind::ReadOnly, "factory / pack presets are read-only"},
    {PresetError::Kind::NoUserDir, "user preset directory could not be resolved"},
    {PresetError::Kind::Malformed, "preset state is malformed or from another plugin"},
    {PresetError::Kind::EmptyName, "preset name is empty"},
    {PresetError::Kind::Io, "preset io: {}"},
}};

// Drops the reason for a failed read, as scans leave such files out without reporting. Files over
// the size limit end up here as absence too.
std::optional<files::Bytes> read_preset_bytes(const fs::path& file) {
    auto bytes = files::read_regular_file(file, MAX_PRESET_FILE_BYTES);
    if (auto* ok = std::get_if<files::Bytes>(&bytes)) return std::move(*ok);
    return std::nullopt;
}

std::optional<std::string> non_empty(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return text;
}

// The header's category, else the holding folder's name unless that is the scope root.
std::optional<std::string> folder_of(const preset_file::PresetMeta& meta, const std::optional<fs::path>& scope_root,
                                     const fs::path& file) {
    // A category in the header wins over the place on disk, so moving such a file to another
    // folder does not change the folder it is listed under.
    if (!meta.category.empty()) return meta.category;
    const fs::path parent = file.parent_path();
    if (scope_root && files::same_components(parent, *scope_root)) return std::nullopt;
    std::string name = parent.filename().string();
    // A folder name on disk can hold any bytes; one that is not valid UTF-8 is treated as no
    // folder instead of being passed on as text.
    if (name.empty() || !norve_core::custom_state::is_valid_utf8(name)) return std::nullopt;
    return name;
}

}  // namespace

std::string PresetError::text() const {
    for (const auto& entry : ERROR_TEXTS) {
        if (entry.kind == kind) return kind == Kind::Io ? fmt::format(fmt::runtime(entry.text), io) : std::string(entry.text);
    }
    return {};
}

// Builds a relative path piece by piece, splitting at both kinds of slash. Empty and "." pieces
// vanish, so "Keys//Bass/" gives the pieces Keys and Bass, each passed through safe_filename. A
// single ".." refuses the whole text rather than being skipped, which keeps the result below the
// folder it is joined to. None also when no piece is left.
std::optional<fs::path> sanitize_preset_user_dir(std::string_view text) {
    fs::path relative;
    bool any = false;
    size_t start = 0;
    // The bound is inclusive so that text ending in a slash yields one last empty piece; start
    // then becomes size + 1 and the loop ends.
    while (start <= text.size()) {
        size_t end = text.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view piece = trim_white_space(text.substr(start, end - start));
        start = end + 1;
        if (piece.empty() || piece == ".") continue;
        if (piece == "..") return std::nullopt;
        const std::string safe = safe_filename(piece);
        if (safe.empty()) continue;
        relative /= safe;
        any = true;
    }
    if (!any) return std::nullopt;
    return relative;
}

std::optional<fs::path> user_preset_root(const std::optional<fs::path>& data_folder, std::string_view vendor,
                                         std::string_view product, std::optional<std::string_view> preset_folder) {
    if (!data_folder) return std::nullopt;
    std::optional<fs::path> relative;
    if (preset_folder) relative = sanitize_preset_user_dir(*preset_folder);
    // Reached both when no preset folder was given and when the given one was refused, so an
    // unusable folder falls back to the default instead of failing.
    if (!relative) relative = fs::path("norve") / safe_filename(vendor) / safe_filename(product);
    return *data_folder / USER_PRESETS_BELOW_DATA / *relative;
}

std::optional<fs::path> user_preset_root(std::string_view vendor, std::string_view product,
                                         std::optional<std::string_view> preset_folder) {
    return user_preset_root(user_folders::data_folder(), vendor, product, preset_folder);
}

// Vendor and product appear in their file-name form, which is why find compares an address with
// safe_filename of its own names. The id is put in unchanged.
std::string preset_uri(std::string_view vendor, std::string_view product, std::string_view id) {
    return fmt::format("norve-preset://{}/{}/{}", safe_filename(vendor), safe_filename(product), id);
}

std::optional<PresetAddress> parse_preset_uri(std::string_view text) {
    if (!text.starts_with(URI_PREFIX)) return std::nullopt;
    text.remove_prefix(URI_PREFIX.size());
    const size_t first = text.find('/');
    if (first == std::string_view::npos) return std::nullopt;
    const size_t second = text.find('/', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    PresetAddress address{std::string(text.substr(0, first)), std::string(text.substr(first + 1, second - first - 1)),
                          std::string(text.substr(second + 1))};
    if (address.vendor.empty() || address.product.empty() || address.id.empty()) return std::nullopt;
    return address;
}

// Fills 16 bytes from four 32-bit random words, then prints them as lower-case hex. The dashes
// before bytes 4, 6, 8 and 10 give the usual groups of 8, 4, 4, 4 and 12 digits.
std::string mint_uuid() {
    static thread_local std::random_device source;
    std::array<uint8_t, 16> bytes{};
    for (size_t i = 0; i < bytes.size(); i += 4) {
        const uint32_t word = source();
        for (size_t k = 0; k < 4; ++k) bytes[i + k] = uint8_t(word >> (8 * k));
    }
    // Only the high half of the byte is fixed: 0xAB becomes 0x4B. The next line fixes just the top
    // two bits, so 0xFF becomes 0xBF.
    bytes[6] = uint8_t((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = uint8_t((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text += fmt::format("{:02x}", bytes[i]);
    }
    return text;
}

std::optional<PresetRef> read_preset_ref(const std::optional<fs::path>& scope_root, const fs::path& file, Scope scope,
                                         std::string_view vendor, std::string_view product, uint64_t plugin_hash) {
    const auto bytes = read_preset_bytes(file);
    if (!bytes) return std::nullopt;
    // The blob in sections is a view into bytes, so bytes must live until the state check below is
    // done.
    auto sections = preset_file::parse_sections(*bytes);
    if (!sections) return std::nullopt;
    // The decoded state is thrown away; decoding serves only to keep files of another plug-in, or
    // with a damaged blob, out of the listing.
    if (!state_blob::deserialize_state(sections->blob, plugin_hash)) return std::nullopt;
    auto& meta = sections->meta;
    PresetRef ref;
    // May be empty when the header has no uuid line; enumerate gives user and pack presets an id
    // afterwards.
    ref.id = meta.uuid;
    ref.uri = preset_uri(vendor, product, meta.uuid);
    ref.name = meta.name;
    ref.tags = meta.tags;
    ref.path = file;
    ref.folder = folder_of(meta, scope_root, file);
    ref.author = non_empty(meta.author);
    ref.comment = non_empty(meta.comment);
    ref.is_default = meta.is_default;
    ref.scope = scope;
    return ref;
}

namespace {

// What one scan has seen: every real folder (device and inode) is read at most once. Links
// are followed wherever they point (a shared or synced preset folder linked into the user
// folder is listed), and this with the depth limit keeps links to "." or to a parent from
// making the scan exponential in the number of links or endless.
struct Visited {
    std::set<std::pair<dev_t, ino_t>> folders;

    bool first_visit(const fs::path& folder) {
        // stat follows links, so a folder and a link to it count as one. A folder that cannot be
        // examined is reported as already seen and is thereby skipped.
        struct stat info {};
        if (::stat(folder.c_str(), &info) != 0) return false;
        return folders.emplace(info.st_dev, info.st_ino).second;
    }
};

void walk_folder(const fs::path& scope_root, const fs::path& folder, const WalkContext& context,
                 std::vector<PresetRef>& out, int depth, Visited& visited) {
    // Depth is tested first so that a folder met too deep is not marked as visited and can still
    // be read when a shorter path reaches it. With the root at depth 0, folders at depths 0 to 6
    // are read.
    if (depth >= MAX_SCAN_DEPTH || !visited.first_visit(folder)) return;
    // What killed writers of presets left in a user or pack folder goes here too: such a
    // folder may never be written again. Other files there are the user's, and the factory
    // folder is the program's: neither is ours to clean.
    if (context.scope != Scope::Factory) files::remove_stale_temporaries(folder, ".norvepreset");
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    std::vector<fs::path> entries;
    // If reading the folder fails partway, the entries gathered so far are still used.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        entries.push_back(it->path());
    }
    // The system lists entries in no particular order. Sorting makes repeated scans agree,
    // including on which of several links to one folder is followed and which of two files with
    // the same id comes first.
    std::sort(entries.begin(), entries.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().native() < b.filename().native(); });
    for (const auto& entry : entries) {
        std::error_code status_error;
        // Follows links, and is asked before the extension, so a folder whose name ends in
        // .norvepreset is walked and not read as a file.
        if (fs::is_directory(entry, status_error)) {
            walk_folder(scope_root, entry, context, out, depth + 1, visited);
        } else if (entry.extension() == ".norvepreset") {
            if (auto ref = read_preset_ref(scope_root, entry, context.scope, context.vendor, context.product,
                                           context.plugin_hash))
                out.push_back(std::move(*ref));
        }
    }
}

}  // namespace

void walk(const fs::path& scope_root, const fs::path& folder, const WalkContext& context, std::vector<PresetRef>& out,
          int depth) {
    // Fresh for each call, so a later scan reads every folder again.
    Visited visited;
    walk_folder(scope_root, folder, context, out, depth, visited);
}

std::vector<PresetRef> enumerate_scope(const fs::path& scope_root, Scope scope, std::string_view vendor,
                                       std::string_view product, uint64_t plugin_hash) {
    std::vector<PresetRef> out;
    walk(scope_root, scope_root, WalkContext{scope, std::string(vendor), std::string(product), plugin_hash}, out, 0);
    return out;
}

// Absence covers an unreadable file, a bad header and a state of another plug-in alike;
// PresetStore::load reports them all as Malformed.
std::optional<state_blob::DeserializedState> load_preset_file(const fs::path& file, uint64_t plugin_hash) {
    const auto bytes = read_preset_bytes(file);
    if (!bytes) return std::nullopt;
    const auto sections = preset_file::parse_sections(*bytes);
    if (!sections) return std::nullopt;
    return state_blob::deserialize_state(sections->blob, plugin_hash);
}

// user_root_ is computed from vendor_ and product_, not from the parameters, which have been moved
// from by then. This relies on the class declaring those two members before user_root_. The
// factory folder stays unset until set_factory_root is called.
PresetStore::PresetStore(std::string vendor, std::string product, uint64_t plugin_hash,
                         std::optional<std::string_view> preset_folder)
    : vendor_(std::move(vendor)),
      product_(std::move(product)),
      user_root_(user_preset_root(vendor_, product_, preset_folder)),
      plugin_hash_(plugin_hash) {}

namespace {

// Identifiers given to presets whose files could not take them (a read-only shared folder),
// by real file: they hold for the rest of the process, so that every listing of this run
// finds such a preset under one id.
std::string run_only_id(const fs::path& file) {
    // The map is shared by all stores in the process, so it needs a lock even though each store is
    // used from one thread.
    static std::mutex lock;
    static std::map<fs::path, std::string> minted;
    std::error_code ec;
    fs::path real = fs::canonical(file, ec);
    // Resolving links lets two paths to one file share an id; when that fails, the path as given
    // is the key.
    if (ec) real = file;
    std::lock_guard guard(lock);
    auto [at, added] = minted.try_emplace(real);
    if (added) at->second = mint_uuid();
    return at->second;
}

// Gives a user preset without an identifier one, written into its file as an edit of that
// file: through a link to the file it names, with the file's own permissions. A file that
// cannot be rewritten keeps its bytes, and the preset an id for this run only; one that
// cannot be read keeps its empty id.
void mint_missing_id(PresetRef& ref, std::string_view vendor, std::string_view product) {
    // The listing keeps no blob, so the file is read again in full to write it back with only its
    // header changed.
    const auto bytes = read_preset_bytes(ref.path);
    if (!bytes) return;
    auto file = preset_file::parse_preset_file(*bytes);
    if (!file) return;
    file->meta.uuid = mint_uuid();
    // replace_file returns an error or nothing, so this branch is the failed write; the id just
    // minted never reached the disk and is replaced by the one remembered for this run.
    if (files::replace_file(ref.path, preset_file::write_preset_file(file->meta, file->blob)))
        file->meta.uuid = run_only_id(ref.path);
    ref.id = file->meta.uuid;
    ref.uri = preset_uri(vendor, product, ref.id);
}

}  // namespace

std::vector<PresetRef> PresetStore::enumerate() const {
    std::vector<PresetRef> user, pack, factory;
    if (user_root_) {
        const fs::path packs = *user_root_ / "packs";
        // The packs folder lies inside the user folder, so one scan covers both and pack presets
        // are told apart afterwards by their path. They too are given missing ids, since that
        // happens before the split.
        for (auto& ref : enumerate_scope(*user_root_, Scope::User, vendor_, product_, plugin_hash_)) {
            if (ref.id.empty()) mint_missing_id(ref, vendor_, product_);
            if (files::rest_below(ref.path, packs)) {
                ref.scope = Scope::Pack;
                pack.push_back(std::move(ref));
            } else {
                user.push_back(std::move(ref));
            }
        }
    }
    if (factory_root_) factory = enumerate_scope(*factory_root_, Scope::Factory, vendor_, product_, plugin_hash_);

    std::vector<PresetRef> all;
    std::vector<std::string> taken;
    // This order decides who keeps a repeated id: user before pack before factory, so a user's
    // copy hides the factory preset with the same id. It differs from the display order sorted
    // below. Presets without an id are never treated as repeats.
    for (auto* list : {&user, &pack, &factory}) {
        for (auto& ref : *list) {
            if (!ref.id.empty()) {
                if (std::find(taken.begin(), taken.end(), ref.id) != taken.end()) continue;
                taken.push_back(ref.id);
            }
            all.push_back(std::move(ref));
        }
    }
    // Factory, user, pack; then folder (absent first), then name, byte by byte.
    std::stable_sort(all.begin(), all.end(), [](const PresetRef& a, const PresetRef& b) {
        if (a.scope != b.scope) return a.scope < b.scope;
        if (a.folder != b.folder) return a.folder < b.folder;  // nullopt orders first
        return a.name < b.name;
    });
    return all;
}

std::optional<PresetRef> PresetStore::find(std::string_view key) const {
    std::string term(key);
    if (auto address = parse_preset_uri(key)) {
        // An address of another vendor or product ends the search here, without trying it as an id
        // or a name.
        if (address->vendor != safe_filename(vendor_) || address->product != safe_filename(product_)) return std::nullopt;
        term = address->id;
    }
    if (term.empty()) return std::nullopt;
    auto all = enumerate();
    // Ids are tried over the whole list before any name, so a preset named like another's id
    // cannot hide it. Among equal names the first in listing order wins, factory before user
    // before pack.
    for (auto& ref : all) {
        if (ref.id == term) return std::move(ref);
    }
    for (auto& ref : all) {
        // Compares the key as given, not the id taken out of an address, so an address with an
        // unknown id does not fall back to a preset that happens to bear that id as its name.
        if (ref.name == key) return std::move(ref);
    }
    return std::nullopt;
}

std::variant<state_blob::DeserializedState, PresetError> PresetStore::load(std::string_view key) const {
    const auto ref = find(key);
    if (!ref) return PresetError{PresetError::Kind::NotFound, {}};
    auto loaded = load_preset_file(ref->path, plugin_hash_);
    if (!loaded) return PresetError{PresetError::Kind::Malformed, {}};
    return std::move(*loaded);
}

std::variant<PresetRef, PresetError> PresetStore::save(preset_file::PresetMeta meta,
                                                       std::span<const std::pair<uint32_t, double>> parameters,
                                                       std::span<const uint8_t> extra) const {
    if (!user_root_) return PresetError{PresetError::Kind::NoUserDir, {}};
    const std::string safe_name = safe_filename(meta.name);
    if (safe_name.empty()) return PresetError{PresetError::Kind::EmptyName, {}};

    std::optional<fs::path> target;
    // Saving under the name and category of an existing user preset overwrites its file where it
    // lies and keeps its id, whatever uuid the caller passed. An absent folder matches an empty
    // category. Factory and pack presets are passed over, so saving under their name makes a
    // separate user file.
    for (const auto& ref : enumerate()) {
        if (ref.scope == Scope::User && ref.name == meta.name && ref.folder.value_or("") == meta.category) {
            meta.uuid = ref.id;
            target = ref.path;
            break;
        }
    }
    if (!target) {
        // A uuid supplied by the caller is kept for a new file.
        if (meta.uuid.empty()) meta.uuid = mint_uuid();
        fs::path folder = *user_root_;
        if (!meta.category.empty()) folder /= safe_filename(meta.category);
        target = folder / (safe_name + ".norvepreset");
    }

    // serialize_state takes ids and values as separate lists; equal positions belong together.
    std::vector<uint32_t> ids;
    std::vector<double> values;
    ids.reserve(parameters.size());
    values.reserve(parameters.size());
    for (const auto& [id, value] : parameters) {
        ids.push_back(id);
        values.push_back(value);
    }
    const auto blob = state_blob::serialize_state(plugin_hash_, ids, values, extra, {});

    // The folder must exist first, because the new file is written as a temporary beside the
    // target and then renamed.
    if (auto error = files::create_folders(target->parent_path())) return PresetError{PresetError::Kind::Io, error->text};
    if (auto error = files::replace_file(*target, preset_file::write_preset_file(meta, blob)))
        return PresetError{PresetError::Kind::Io, error->text};

    // Read back from disk so that the caller gets what a listing would show, such as a name
    // without the line breaks the writer drops. A file that does not read back is reported as
    // Malformed although it has been written.
    auto ref = read_preset_ref(*user_root_, *target, Scope::User, vendor_, product_, plugin_hash_);
    if (!ref) return PresetError{PresetError::Kind::Malformed, {}};
    return std::move(*ref);
}

std::optional<std::string> user_root_refusal(const fs::path& folder) {
    if (auto error = files::folder_unlistable(folder)) return "the presets folder " + error->about(folder);
    return std::nullopt;
}

}  // namespace norve_utils::preset_store
