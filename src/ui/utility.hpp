// The parts of the editor frame that do not change with the tab: the utility strip on the
// right (live scope, input and output meters with their level knobs, gate knobs) and the
// footer line (info badge, help or status text, maker mark). The footer text follows a fixed
// priority so that an error never hides behind a hover text.
#pragma once

#include <string>

#include "ui.hpp"
#include "ui/kit.hpp"

namespace ui {

// `plain`: no artwork scene, so the scope widget draws its own trace.
Element utility_strip(const ProUi& editor, const Cache& cache, bool hidden, bool plain);

// Width help, then status, then preset hover help, then the default text.
std::string footer_text(const ProUi& editor, const Cache& cache);
// A failure as the footer's one line shows it: every word (a run without blanks) longer
// than 64 bytes keeps its first and last 30 with "…" between, so that a long file name
// still leaves room on the line for what went wrong with it.
std::string footer_status(std::string_view failure);
Element footer(const ProUi& editor, const Cache& cache);

}  // namespace ui
