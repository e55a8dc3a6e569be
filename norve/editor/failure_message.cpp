/*
 * Paints the failure text with cairo directly on the X11 window: background first, then the
 * wrapped lines as a centred block.
 */
#include "norve/editor/failure_message.hpp"

#include <X11/Xlib.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include <sstream>
#include <vector>

namespace norve_editor {

namespace {

// Greedy word wrap with cairo's own measurement.
std::vector<std::string> wrap(cairo_t* cr, const std::string& text, double width) {
    // Reading word by word turns line breaks and runs of blanks in the text into single blanks; an
    // empty text gives no lines.
    std::vector<std::string> lines;
    std::istringstream words(text);
    std::string word, line;
    while (words >> word) {
        std::string candidate = line.empty() ? word : line + " " + word;
        cairo_text_extents_t extents;
        cairo_text_extents(cr, candidate.c_str(), &extents);
        // A word wider than the limit still gets a line of its own and overflows; without the
        // empty check a blank line would come before it.
        if (extents.x_advance > width && !line.empty()) {
            lines.push_back(line);
            line = word;
        } else {
            line = candidate;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

void draw_failure_message(_XDisplay* display, unsigned long window, uint32_t width, uint32_t height,
                          const std::string& message, norve_gpu::Color background) {
    int screen = DefaultScreen(display);
    cairo_surface_t* surface = cairo_xlib_surface_create(display, window, DefaultVisual(display, screen),
                                                         static_cast<int>(width), static_cast<int>(height));
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, background.r, background.g, background.b);
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 14);
    cairo_set_source_rgb(cr, 0.83, 0.86, 0.87);  // the editor's light text
    double margin = 24, line_height = 14 * 1.3;
    std::vector<std::string> lines = wrap(cr, message, width - 2 * margin);
    // Two lines in a window 400 high: 18.2 each, so top is (400 - 36.4) / 2 = 181.8 and the first
    // baseline lies 0.75 of a line lower, at 195.45.
    double top = (height - line_height * static_cast<double>(lines.size())) / 2;
    for (size_t i = 0; i < lines.size(); ++i) {
        cairo_text_extents_t extents;
        cairo_text_extents(cr, lines[i].c_str(), &extents);
        cairo_move_to(cr, (width - extents.x_advance) / 2, top + line_height * (static_cast<double>(i) + 0.75));
        cairo_show_text(cr, lines[i].c_str());
    }
    cairo_destroy(cr);
    // Cairo's pending drawing must reach Xlib before XFlush sends the requests to the server.
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    XFlush(display);
}

}  // namespace norve_editor
