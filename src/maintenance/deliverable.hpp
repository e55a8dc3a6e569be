// Which deliverable this process runs as: the VST3 plug-in, the plug-in library (standing
// in for the Audio Unit) or the standalone application. The log's tag and header and the
// diagnostics report name it by its format word.
//
// Each deliverable's entry point sets it once while the module loads (the standalone
// program at the start of main); until then it reads as VST3. Any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace deliverable {

enum class Format : uint8_t { vst3, au, standalone };

// "VST3", "AU", "Standalone".
std::string_view format_word(Format format);

Format current();
void set_current(Format format);

}  // namespace deliverable
