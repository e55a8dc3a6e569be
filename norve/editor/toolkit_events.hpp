// Window input as the toolkit's events. Positions stay in the window's physical pixels (the
// toolkit's runtime divides them by the zoom). A press or release carries its own position,
// so it is preceded by a cursor move when the pointer is elsewhere than last reported; a key
// or button whose modifiers differ from the last ones is preceded by a modifiers change.
// Entering gives an enter and a move; a wheel step stays in lines.
#pragma once

#include <vector>

#include "norve/editor/app.hpp"
#include "norve/editor/window_event.hpp"
#include "norve/gui/event.hpp"

namespace norve_editor {

// Remembers what the toolkit was last told (pointer position, modifiers) so that each
// window event turns into the toolkit events that bring it up to date.
class ToolkitEvents {
public:
    std::vector<norve_gui::Event> translate(const WindowEvent& event);

private:
    void move_to(float x, float y, std::vector<norve_gui::Event>& out);
    void modifiers(const Modifiers& m, std::vector<norve_gui::Event>& out);

    bool placed_ = false;
    float x_ = 0, y_ = 0;
    norve_gui::Modifiers modifiers_;
};

// The toolkit's key for an XKB keysym and the text it types: a named key, else the
// character typed, else the character on the key's cap, else unidentified.
norve_gui::Key toolkit_key(uint32_t keysym, const std::string& text);

// The cursor a toolkit pointer interaction asks the window for.
PointerShape pointer_shape(norve_gui::Interaction interaction);

}  // namespace norve_editor
