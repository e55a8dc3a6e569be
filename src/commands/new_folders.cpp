#include "commands/new_folders.hpp"

#include <algorithm>
#include <vector>

namespace commands {

namespace fs = std::filesystem;

NewFolders NewFolders::before(const fs::path& output) {
    std::error_code ec;
    fs::path path = fs::absolute(output, ec).lexically_normal();
    if (ec) return {};
    if (!path.has_filename()) path = path.parent_path();
    NewFolders made;
    // Walks up while nothing is there: the topmost missing one is where the new tree starts.
    while (!fs::exists(fs::symlink_status(path, ec))) {
        made.first_missing_ = path;
        if (!path.has_relative_path()) break;
        path = path.parent_path();
    }
    return made;
}

void NewFolders::remove_empty() const {
    if (!first_missing_) return;
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(*first_missing_, ec))) return;
    std::vector<fs::path> folders{*first_missing_};
    for (fs::recursive_directory_iterator it(*first_missing_, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec)) folders.push_back(it->path());
    // Deepest first, so that a folder whose only content was empty folders empties in turn.
    std::sort(folders.begin(), folders.end(),
              [](const fs::path& a, const fs::path& b) { return a.native().size() > b.native().size(); });
    for (const auto& folder : folders)
        if (fs::is_empty(folder, ec) && !ec) fs::remove(folder, ec);
}

}  // namespace commands
