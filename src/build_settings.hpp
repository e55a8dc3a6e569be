// Settings of the build: identities frozen the first time they were chosen (saved sessions
// and presets depend on them) and the names the product shows and files itself under.
// One place, so that every module and test takes them from here.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "norve/core/plugin_state.hpp"

namespace build_settings {

// Input of the state blob's plug-in hash: never change it, or no saved state or preset loads.
inline constexpr std::string_view BUNDLE_IDENTIFIER = "com.kestrune.quorva-amp-pro-2";
inline constexpr uint64_t PLUGIN_HASH = norve_core::plugin_state::shared_plugin_state_hash(BUNDLE_IDENTIFIER);

inline constexpr std::string_view VENDOR = "Kestrune DSP";
// The product name the framework's default preset folder was derived from.
inline constexpr std::string_view PRODUCT = "Quorva Amp Pro";
inline constexpr std::string_view PLUGIN_NAME = "Quorva Amp Pro 2";
// The user preset folder, relative to the per-user "Audio/Presets" folder.
inline constexpr std::string_view PRESET_FOLDER = "Kestrune DSP/Quorva Amp Pro 2";

// The maker's web site and the address users write to for help.
inline constexpr std::string_view WEB_ADDRESS = "https://www.kestrune.example";
inline constexpr std::string_view SUPPORT_ADDRESS = "support@kestrune.example";

// This build's release; the update notice compares the maker's current release with it.
inline constexpr std::string_view VERSION = "2.0.0";
inline constexpr uint32_t BUILD_NUMBER = 559;
// The processor architecture the log header and the diagnostics report name.
#if defined(__x86_64__)
inline constexpr std::string_view ARCHITECTURE = "x86_64";
#elif defined(__aarch64__)
inline constexpr std::string_view ARCHITECTURE = "aarch64";
#else
inline constexpr std::string_view ARCHITECTURE = "unknown";
#endif
// The seven hexadecimal digits of the source revision, read from git when the build was
// configured ("0000000" when it was configured outside a checkout).
std::string_view source_revision();
// "Quorva Amp Pro 2.0.0 (build 559, 1a2b3c4)": the first line of the diagnostics report
// and of every process's part of the log.
std::string product_line();

// The VST3 class id: hosts store it in their projects to find the plug-in again.
inline constexpr std::array<uint8_t, 16> VST3_CLASS_ID = {0xF0, 0x1C, 0x88, 0x2E, 0x1D, 0xD5, 0x70, 0x8C,
                                                          0xB5, 0x45, 0x12, 0x2F, 0x60, 0x56, 0xF9, 0x16};

}  // namespace build_settings
