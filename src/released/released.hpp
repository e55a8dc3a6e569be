// Comparison of this build with release 1.3.0, whose power-stage drive the preamp-level table
// is tuned to match. feed prints how strongly this build and 1.3.0 drive the power stage for
// one preset on one recording. released stages the two audition recordings for a reference
// renderer (verification/reference/released renders them into "1.3.0" beside them), recomputes
// 1.3.0's feed over the preamp-level cells, and compares this build's Init level with the
// reference renders when they are there. Only released_feed runs on several threads.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "calibrate/rig.hpp"
#include "commands.hpp"

namespace released {

// (this build's feed dB, release 1.3.0's feed dB), both relative to the file's samples.
// presets_dir, when given, holds the "user:" presets in place of the user preset folder.
std::variant<std::pair<float, float>, std::string> preset_feed(
    const std::string& key, const std::string& input, const std::vector<commands::Override>& overrides,
    const std::optional<std::filesystem::path>& presets_dir = std::nullopt);

// 1.3.0's feed of every preamp-level cell on the recordings, in cell order.
std::variant<std::vector<float>, std::string> released_feed(std::span<const calibrate::Clip> recordings, float rate);

std::optional<std::string> run(const std::filesystem::path& root, const std::filesystem::path& directory, bool stage,
                               std::ostream& out);

}  // namespace released
