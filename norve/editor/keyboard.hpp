// Keyboard translation with XKB: the server's keymap (read once through xkbcommon-x11) and a
// state fed from each event's modifier mask, giving the keysym and the UTF-8 text a key
// press types under the user's layout.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct _XDisplay;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace norve_editor {

class Keyboard {
public:
    // Null when the server offers no XKB (then keys are reported by the core protocol only).
    static std::unique_ptr<Keyboard> open(_XDisplay* display);
    ~Keyboard();

    struct Key {
        uint32_t keysym = 0;
        std::string text;
    };
    // `state` is the X event's modifier and group mask.
    Key translate(uint32_t keycode, uint32_t state);

private:
    Keyboard() = default;
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
};

}  // namespace norve_editor
