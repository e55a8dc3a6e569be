/*
 * Moves user presets from one folder tree to another by renaming them, then removes the folders
 * this emptied. The public entry runs once per process and hands the two preset roots to
 * move_presets, which calls the recursive move_tree before it cleans up the source side.
 * Filesystem errors are dropped: an entry that cannot be moved stays put, and the folders holding
 * it stay with it.
 */
#include "presets/folder.hpp"

#include <sys/stat.h>

#include <mutex>
#include <system_error>

#include "build_settings.hpp"
#include "norve/utils/files.hpp"
#include "norve/utils/preset_store.hpp"

namespace presets {

namespace {

// Reads the type without following links, so a link to a folder counts as an entry to rename. A
// missing or unreadable path gives false.
bool is_real_folder(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() == fs::file_type::directory;
}

void remove_if_empty(const fs::path& folder, std::error_code& ec) { fs::remove(folder, ec); }

}  // namespace

void adopt_framework_folder() {
    static std::once_flag once;
    std::call_once(once, [] { adopt_framework_folder(norve_utils::user_folders::Sources::current()); });
}

void adopt_framework_folder(const norve_utils::user_folders::Sources& sources) {
    using norve_utils::preset_store::user_preset_root;
    const auto data = norve_utils::user_folders::data_folder(sources);
    const auto source = user_preset_root(data, build_settings::VENDOR, build_settings::PRODUCT, std::nullopt);
    const auto target =
        user_preset_root(data, build_settings::VENDOR, build_settings::PRODUCT, build_settings::PRESET_FOLDER);
    // With equal roots the cleanup in move_presets would delete the target itself whenever it was
    // empty.
    if (!source || !target || norve_utils::files::same_components(*source, *target)) return;
    move_presets(*source, *target);
}

void move_presets(const fs::path& source, const fs::path& target) {
    if (!is_real_folder(source)) return;
    move_tree(source, target);

    // Remove the emptied source and its parents up to the nearest "norve" folder; without
    // one, only the source. fs::remove refuses folders that are not empty.
    std::optional<fs::path> norve;
    for (fs::path at = source; !at.empty(); at = at.parent_path()) {
        if (at.filename() == "norve") {
            norve = at;
            break;
        }
        // The parent of "/" is "/" again, so an absolute path would otherwise loop forever.
        if (at == at.parent_path()) break;
    }
    std::error_code ec;
    if (!norve) {
        remove_if_empty(source, ec);
        return;
    }
    for (fs::path at = source;; at = at.parent_path()) {
        // Goes from the innermost folder outwards and stops at the first one that is missing or
        // still holds something.
        if (!fs::remove(at, ec) || ec) return;
        if (at == *norve) return;
    }
}

void move_tree(const fs::path& source, const fs::path& target) {
    std::error_code ec;
    fs::directory_iterator it(source, ec);
    if (ec) return;
    // The listing is finished before anything is renamed, since changing a folder during iteration
    // leaves it unspecified which entries are seen.
    std::vector<fs::path> entries;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        entries.push_back(it->path());
    }
    for (const auto& entry : entries) {
        const fs::path destination = target / entry.filename();
        if (is_real_folder(entry)) {
            // The destination folder is created only when a file inside is about to move, so an
            // empty source folder vanishes without a twin.
            move_tree(entry, destination);
            std::error_code ignored;
            remove_if_empty(entry, ignored);
            continue;
        }
        // Files and links alike: a link is renamed as the link itself.
        struct stat existing {};
        // lstat also finds a dangling link at the destination, which a check that follows links
        // would report as missing.
        if (::lstat(destination.c_str(), &existing) == 0) continue;  // never overwrite
        if (norve_utils::files::create_folders(target)) continue;
        std::error_code rename_error;
        fs::rename(entry, destination, rename_error);
    }
}

}  // namespace presets
