// How the tools find a preset's sound by key: the seam between the offline tools and the
// preset library.
#pragma once

#include <optional>
#include <string>

#include "params.hpp"

namespace render {

// Sets every parameter value of the preset with this key on params; the error text
// ("Unknown preset {}" followed by the available keys) when no preset has the key.
std::optional<std::string> apply_preset(const std::string& key, params::ProParams& params);

}  // namespace render
