/*
 * Thin wrappers over the shared file utilities: success is an empty optional and failure is text
 * naming the path concerned, so callers can chain steps with one if each.
 */
#include "verification/files.hpp"

#include <span>
#include <system_error>

#include "norve/utils/files.hpp"

namespace verification {

std::optional<std::string> make_directory(const std::filesystem::path& dir) {
    if (auto error = norve_utils::files::create_folders(dir)) return error->about(dir);
    return std::nullopt;
}

std::optional<std::string> write_text(const std::filesystem::path& path, const std::string& text) {
    const auto bytes = std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (auto error = norve_utils::files::replace_file(path, bytes)) return error->about(path);
    return std::nullopt;
}

}  // namespace verification
