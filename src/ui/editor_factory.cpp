// The plug-in's editor factory. It lives with the editor code (and links the GUI toolkit)
// so that the plug-in object itself, and everything that only processes sound, links no
// text shaping.
#include "lib.hpp"

#include "editor_log.hpp"
#include "user/home.hpp"
#include "pin.hpp"
#include "style.hpp"
#include "ui/editor_settings.hpp"

std::shared_ptr<editor::Editor> QuorvaAmpPro::editor(const std::shared_ptr<params::ProParams>& params) {
    (void)params;
    pin::keep_loaded();
    editor_log::install();
    // The editor's default face must be known to the text system before the editor host
    // starts measuring.
    style::load_fonts();
    // What the editor host would open with; there is no editor to hand it to yet.
    (void)editor::opening_settings(home::maker_folder());
    return nullptr;
}
