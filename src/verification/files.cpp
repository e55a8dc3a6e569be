#include "verification/files.hpp"

#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <fstream>

#include "norve/utils/files.hpp"

namespace verification {

std::optional<std::string> make_directory(const std::filesystem::path& dir) {
    if (auto error = norve_utils::files::create_folders(dir)) return error->about(dir);
    return std::nullopt;
}

std::optional<std::string> write_text(const std::filesystem::path& path, const std::string& text) {
    errno = 0;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file) return fmt::format("{}: {}", path.string(), errno != 0 ? std::strerror(errno) : "could not be written");
    return std::nullopt;
}

}  // namespace verification
