// Settings of the build: identities frozen the first time they were chosen (saved sessions
// and presets depend on them) and the names the product shows and files itself under.
// One place, so that every module and test takes them from here.
#pragma once

#include <cstdint>
#include <string_view>

#include "norve/core/state.hpp"

namespace build_settings {

// Input of the state blob's plug-in hash: never change it, or no saved state or preset loads.
inline constexpr std::string_view BUNDLE_IDENTIFIER = "com.kestrune.quorva-amp-pro-2";
inline constexpr uint64_t PLUGIN_HASH = norve_core::state::shared_plugin_state_hash(BUNDLE_IDENTIFIER);

inline constexpr std::string_view VENDOR = "Kestrune DSP";
// The product name the framework's default preset folder was derived from.
inline constexpr std::string_view PRODUCT = "Quorva Amp Pro";
inline constexpr std::string_view PLUGIN_NAME = "Quorva Amp Pro 2";
// The user preset folder, relative to the per-user "Audio/Presets" folder.
inline constexpr std::string_view PRESET_FOLDER = "Kestrune DSP/Quorva Amp Pro 2";

}  // namespace build_settings
