#include "ui/panels.hpp"

namespace ui {

Element layered(const ProUi&, Element base, const Cache&) { return base; }

}  // namespace ui
