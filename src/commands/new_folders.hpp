// The folders a tool is about to make for its output, remembered before it runs, so that a
// failing run can take back what it made and left empty: a failed capture into a new folder
// leaves no empty tree behind. Only empty folders that did not exist before go; a file the
// tool wrote stays, and with it the folders that hold it. Links are never followed.
#pragma once

#include <filesystem>
#include <optional>

namespace commands {

class NewFolders {
public:
    NewFolders() = default;
    // Remembers the first missing folder on the way to the output (the output itself when
    // it does not exist yet); nothing when everything is there.
    static NewFolders before(const std::filesystem::path& output);
    // Removes the empty folders under and at that first missing one, deepest first.
    void remove_empty() const;

private:
    std::optional<std::filesystem::path> first_missing_;
};

}  // namespace commands
