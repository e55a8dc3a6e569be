#include "norve/utils/temporaries.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

namespace norve_utils::files {

namespace {

// Longest file name most file systems take; a temporary name is cut to fit it.
constexpr size_t MAX_NAME_BYTES = 255;
// Tries at a unique temporary name before giving up: a name is taken only by a leftover
// of a dead writer whose process id came round again, by a writer on another machine
// that shares the folder, or by something planted there.
constexpr int TEMPORARY_NAME_TRIES = 64;
constexpr std::string_view TEMPORARY_SUFFIX = ".saving";

// A temporary older than this belongs to no live writer and is removed. Process ids cannot
// tell: the folder may be shared with other machines (a network drive, a synced folder) or
// with containers, whose writers' ids mean nothing here, so a leftover goes by its age
// alone. A writer fills its temporary in moments (a preset or a settings file in
// milliseconds; a render touches it with every block it writes), so a day leaves room for a
// stalled writer and for clocks of machines that disagree by hours. A writer whose
// temporary went anyway fails its rename and reports it; its target is left as it was.
constexpr auto STALE_TEMPORARY_AGE = std::chrono::hours(24);

// The part of a temporary's name that stands for its target: the target's name, cut so that
// the whole name, with a suffix of suffix_bytes after it, still fits MAX_NAME_BYTES.
std::string_view temporary_stem(std::string_view target_name, size_t suffix_bytes) {
    return target_name.substr(0, MAX_NAME_BYTES - 1 - suffix_bytes);
}

// ".<target name>.<process id>-<counter>.saving", the target name cut so that a target
// whose name is already near the limit still gets a sibling.
std::string unique_temporary_name(const std::filesystem::path& target) {
    static std::atomic<uint64_t> counter{0};
    const std::string suffix =
        fmt::format(".{}-{}{}", ::getpid(), counter.fetch_add(1, std::memory_order_relaxed), TEMPORARY_SUFFIX);
    const std::string name = target.filename().string();
    return fmt::format(".{}{}", temporary_stem(name, suffix.size()), suffix);
}

bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A name unique_temporary_name gives, taken apart: the stem and the length of what follows it.
struct TemporaryName {
    std::string_view stem;
    size_t suffix_bytes;

    // Whether a writer of the named file would have made this name.
    bool of(std::string_view target_name) const { return stem == temporary_stem(target_name, suffix_bytes); }
};

std::optional<TemporaryName> parse_temporary_name(std::string_view name) {
    if (!name.starts_with('.') || !name.ends_with(TEMPORARY_SUFFIX)) return std::nullopt;
    std::string_view rest = name.substr(0, name.size() - TEMPORARY_SUFFIX.size());
    const size_t dot = rest.rfind('.');
    if (dot == 0 || dot == std::string_view::npos) return std::nullopt;
    const std::string_view serial = rest.substr(dot + 1);
    const size_t dash = serial.find('-');
    if (dash == std::string_view::npos || !all_digits(serial.substr(0, dash)) || !all_digits(serial.substr(dash + 1)))
        return std::nullopt;
    return TemporaryName{rest.substr(1, dot - 1), name.size() - dot};
}

// The names of the temporaries in the folder that `ours` claims and that are STALE_TEMPORARY_AGE
// old: only regular files of the temporaries' naming, never a link or a folder. None for a
// folder that cannot be listed.
template <class Ours>
std::vector<std::string> stale_temporaries(const std::filesystem::path& folder, const Ours& ours) {
    const auto oldest_live = std::chrono::system_clock::now() - STALE_TEMPORARY_AGE;
    std::vector<std::string> found;
    DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
    if (listing == nullptr) return found;
    const int folder_fd = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        const auto name = parse_temporary_name(entry->d_name);
        if (!name || !ours(*name)) continue;
        struct stat info {};
        if (::fstatat(folder_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
        if (std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec) < oldest_live) found.emplace_back(entry->d_name);
    }
    ::closedir(listing);
    return found;
}

// Removes a temporary that stale_temporaries found, when it still is one: what stands under
// the name now is looked at again, as it may have changed since the folder was listed.
void remove_stale_temporary(const std::filesystem::path& folder, const std::string& name) {
    const std::filesystem::path path = folder / name;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
    if (std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec) <
        std::chrono::system_clock::now() - STALE_TEMPORARY_AGE)
        ::unlink(path.c_str());
}

// A folder is listed for stale temporaries once, not at every write: writing N files into one
// folder (an import of N presets) listed it N times, which grew with the square of N. The
// listing remembers the stale temporaries of every file there by name, and each write removes
// those of its own file from that list, with no listing of its own. A folder is listed again
// once its listing is an hour old: the standalone host runs for days, and temporaries that a
// writer killed meanwhile left grow stale while it runs. Since a temporary waits a day before
// it may go, an hour more costs nothing, and one listing an hour is nothing beside a write.
// A command starts with nothing remembered (forget_folder_listings).
constexpr auto LIST_AGAIN_AFTER = std::chrono::hours(1);

struct FolderListing {
    std::chrono::steady_clock::time_point when;
    std::vector<std::string> stale;  // names of the stale temporaries found, not yet removed
};

// The listings of the last hour by folder (its absolute path), for the whole process. Never
// destroyed: a writer on another thread may still use it while the program exits.
struct FolderListings {
    std::mutex lock;
    std::map<std::string, FolderListing> by_folder;
};

FolderListings& folder_listings() {
    static FolderListings& listings = *new FolderListings;
    return listings;
}

// Takes from the listing the temporaries that a writer of the named file would have made.
std::vector<std::string> take_temporaries_of(FolderListing& listing, std::string_view target_name) {
    std::vector<std::string> taken;
    std::erase_if(listing.stale, [&](const std::string& name) {
        const auto parsed = parse_temporary_name(name);
        if (!parsed || !parsed->of(target_name)) return false;
        taken.push_back(name);
        return true;
    });
    return taken;
}

}  // namespace

void remove_stale_temporaries_of(const std::filesystem::path& target) {
    const std::filesystem::path folder = target.parent_path();
    const std::string name = target.filename().string();
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(folder.empty() ? "." : folder, ec);
    const std::string key = (ec ? folder : absolute).lexically_normal().string();
    auto& listings = folder_listings();
    std::vector<std::string> own;
    bool listed = false;
    {
        std::lock_guard hold(listings.lock);
        const auto found = listings.by_folder.find(key);
        if (found != listings.by_folder.end() &&
            std::chrono::steady_clock::now() - found->second.when < LIST_AGAIN_AFTER) {
            own = take_temporaries_of(found->second, name);
            listed = true;
        }
    }
    if (!listed) {
        // Listed without the lock: writers into other folders need not wait for this one.
        FolderListing listing{std::chrono::steady_clock::now(),
                              stale_temporaries(folder, [](const TemporaryName&) { return true; })};
        own = take_temporaries_of(listing, name);
        std::lock_guard hold(listings.lock);
        std::erase_if(listings.by_folder,
                      [&](const auto& entry) { return listing.when - entry.second.when >= LIST_AGAIN_AFTER; });
        listings.by_folder.insert_or_assign(key, std::move(listing));
    }
    for (const auto& leftover : own) remove_stale_temporary(folder, leftover);
}

std::variant<Temporary, Error> create_temporary(const std::filesystem::path& target, mode_t mode) {
    int code = EEXIST;
    for (int attempt = 0; attempt < TEMPORARY_NAME_TRIES && code == EEXIST; ++attempt) {
        auto temporary = target.parent_path() / unique_temporary_name(target);
        const auto slot = interruption::begin(interruption::Kind::File, temporary);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        code = errno;
        if (fd >= 0) {
            interruption::made(slot);
            return Temporary{std::move(temporary), fd, slot};
        }
        interruption::end(slot);
    }
    return os_error(code);
}

void remove_stale_temporaries(const std::filesystem::path& folder, std::string_view extension) {
    const auto ours = [&](const TemporaryName& leftover) { return leftover.stem.ends_with(extension); };
    for (const auto& leftover : stale_temporaries(folder, ours)) remove_stale_temporary(folder, leftover);
}

void forget_folder_listings() {
    auto& listings = folder_listings();
    std::lock_guard hold(listings.lock);
    listings.by_folder.clear();
}

}  // namespace norve_utils::files
