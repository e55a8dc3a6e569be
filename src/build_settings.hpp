// Settings of the build: identities frozen the first time they were chosen (saved sessions
// and presets depend on them) and the names the product shows and files itself under.
// One place, so that every module and test takes them from here.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "norve/core/plugin_state.hpp"

namespace build_settings {

// Input of the state blob's plug-in hash: never change it, or no saved state or preset loads.
inline constexpr std::string_view BUNDLE_IDENTIFIER = "com.kestrune.quorva-amp-pro-2";
inline constexpr uint64_t PLUGIN_HASH = norve_core::plugin_state::shared_plugin_state_hash(BUNDLE_IDENTIFIER);

// Texts joined at compile time, so that each name below is written once and every file and
// folder named after the product is built from it.
template <std::size_t N>
struct Literal {
    std::array<char, N> chars{};
    constexpr Literal(const char (&text)[N + 1]) { std::copy_n(text, N, chars.begin()); }
    constexpr explicit Literal(const std::array<char, N>& text) : chars(text) {}
};
template <std::size_t N>
Literal(const char (&)[N]) -> Literal<N - 1>;

template <Literal... Parts>
inline constexpr Literal joined = [] {
    constexpr std::size_t size = (Parts.chars.size() + ...);
    std::array<char, size> text{};
    auto at = text.begin();
    ((at = std::copy(Parts.chars.begin(), Parts.chars.end(), at)), ...);
    return Literal<size>(text);
}();
template <Literal... Parts>
inline constexpr std::string_view join{joined<Parts...>.chars.data(), joined<Parts...>.chars.size()};

inline constexpr Literal VENDOR_NAME = "Kestrune DSP";
inline constexpr Literal PRODUCT_NAME = "Quorva Amp Pro";
inline constexpr Literal PLUGIN_NAME_TEXT = joined<PRODUCT_NAME, " 2">;

inline constexpr std::string_view VENDOR = join<VENDOR_NAME>;
// The product name the framework's default preset folder was derived from.
inline constexpr std::string_view PRODUCT = join<PRODUCT_NAME>;
inline constexpr std::string_view PLUGIN_NAME = join<PLUGIN_NAME_TEXT>;
// The user preset folder, relative to the per-user "Audio/Presets" folder.
inline constexpr std::string_view PRESET_FOLDER = join<VENDOR_NAME, "/", PLUGIN_NAME_TEXT>;
// The 1.3 presets' folder, beside this version's user folder.
inline constexpr std::string_view LEGACY_PRESET_FOLDER = join<PRODUCT_NAME>;

// Files the product keeps for the user, and what the file dialogs call its presets.
inline constexpr std::string_view INTERFACE_FILE = join<PLUGIN_NAME_TEXT, " interface.json">;
inline constexpr std::string_view TUNER_PREFERENCES_FILE = join<PRODUCT_NAME, " tuner.json">;
inline constexpr std::string_view NOTICES_FILE = join<PRODUCT_NAME, " third-party licences.txt">;
inline constexpr std::string_view LOG_FILE = join<PLUGIN_NAME_TEXT, ".log">;
inline constexpr std::string_view PREVIOUS_LOG_FILE = join<PLUGIN_NAME_TEXT, " (previous).log">;
inline constexpr std::string_view PRESET_FILE_FILTER = join<PRODUCT_NAME, " preset | *.norvepreset">;
// The metronome's settings, below the per-user "Library" folder.
inline constexpr std::string_view METRONOME_SETTINGS = join<"Application Support/", VENDOR_NAME, "/", PRODUCT_NAME, "/metronome.cfg">;
// The product's key in the maker's release document.
inline constexpr std::string_view RELEASE_PRODUCT_ID = "QuorvaAmpPro";

// The maker's web site and the address users write to for help.
inline constexpr std::string_view WEB_ADDRESS = "https://www.kestrune.example";
// The environment variable in which a test names another address for the update document
// (a server of its own); the notice's link to the product page stays on the web site.
inline constexpr const char* RELEASE_NOTICE_ADDRESS_VARIABLE = "QUORVA_RELEASE_NOTICE_ADDRESS";
inline constexpr std::string_view SUPPORT_ADDRESS = "support@kestrune.example";
// The product's manual and support pages, linked from the settings panel.
inline constexpr std::string_view MANUAL_ADDRESS = "https://www.kestrune.example/quorva-amp-pro/manual";
inline constexpr std::string_view SUPPORT_PAGE_ADDRESS = "https://www.kestrune.example/quorva-amp-pro/support";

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
