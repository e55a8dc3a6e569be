// A fresh folder under the system's temporary folder for one test, removed with everything
// in it when the object goes away.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& rest) const { return path_ / rest; }

private:
    std::filesystem::path path_;
};

// Small file helpers for fixtures built inside tests.
void write_bytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes);
void write_text(const std::filesystem::path& file, const std::string& text);
std::vector<uint8_t> read_bytes(const std::filesystem::path& file);
std::string read_text(const std::filesystem::path& file);
// The names of everything in the folder, hidden ones too, sorted; none for no folder.
std::vector<std::string> names_in(const std::filesystem::path& folder);

}  // namespace test_support
