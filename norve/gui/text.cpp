// Placeholder layout while the shaper is written: one line per text, 0.5 em per byte.
#include "norve/gui/text.hpp"

namespace norve_gui::text {

struct Paragraph::Shaped {};

Paragraph::Paragraph(Text text) : source_(std::move(text)), text_(source_.content) {
    line_height_ = source_.line_height.points(source_.size);
    resize(source_.bounds);
}

void Paragraph::resize(Size bounds) {
    source_.bounds = bounds;
    float width = static_cast<float>(text_.size()) * source_.size * 0.5f;
    lines_ = {Line{0, text_.size(), 0, 0, 0, 0, width, line_height_ * 0.8f}};
    min_bounds_ = {width, line_height_};
}

size_t Paragraph::hit_test(Point) const { return 0; }
Point Paragraph::caret(size_t) const { return {}; }

Size measure(const Text& text) { return Paragraph(text).min_bounds(); }
std::string repair_utf8(std::string_view bytes) { return std::string(bytes); }
std::vector<size_t> grapheme_boundaries(std::string_view utf8) { return {0, utf8.size()}; }

}  // namespace norve_gui::text
