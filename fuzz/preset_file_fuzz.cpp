// Feeds arbitrary bytes to the preset file reader: nothing may crash or read past the
// input, and an accepted file's header must survive a write and a second read.
#include <cstddef>
#include <cstdint>

#include "build_settings.hpp"
#include "norve/core/state_blob.hpp"
#include "norve/utils/preset_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace pf = norve_utils::preset_file;
    auto file = pf::parse_preset_file({data, size});
    if (!file) return 0;
    (void)norve_core::state_blob::deserialize_state(file->blob, build_settings::PLUGIN_HASH);
    // Rewriting cleans the header (line breaks, commas in tags); a second round is stable.
    const auto written = pf::write_preset_file(file->meta, file->blob);
    auto reread = pf::parse_preset_file(written);
    if (!reread || reread->blob != file->blob) __builtin_trap();
    if (pf::write_preset_file(reread->meta, reread->blob) != written) __builtin_trap();
    return 0;
}
