// Shortens arbitrary bytes (preset and device names come from files and drivers) to a width
// taken from the input, with and without a suffix: it must never crash, and the result is
// either the repaired name with its suffix or a start of it that ends on a grapheme-cluster
// boundary, followed by "…" and the suffix.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "norve/gui/unicode.hpp"
#include "ui/preset_menu/fitted.hpp"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

bool is_boundary(std::string_view text, size_t at) {
    for (size_t b : norve_gui::text::grapheme_boundaries(text))
        if (b == at) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const float width = float(data[0]) * 4 + float(data[1] & 3);  // 0 .. 1023 points
    const std::string_view suffix = data[1] & 4 ? " \u2022" : "";
    const float text_size = data[1] & 8 ? 12 : 13;
    const std::string_view name(reinterpret_cast<const char*>(data + 2), size - 2);

    const std::string shown = ui::preset_menu::fitted(name, suffix, width, text_size);
    const std::string repaired = norve_gui::text::repair_utf8(name);
    if (shown == repaired + std::string(suffix)) return 0;
    const std::string tail = "\u2026" + std::string(suffix);
    check(shown.size() >= tail.size() && shown.ends_with(tail));
    const size_t kept = shown.size() - tail.size();
    check(repaired.compare(0, kept, shown, 0, kept) == 0);
    check(is_boundary(repaired, kept));
    return 0;
}
