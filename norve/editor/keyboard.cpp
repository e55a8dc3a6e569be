/*
 * Translates X key events into a keysym and typed text through xkbcommon. open() builds a chain on
 * the display's XCB connection: extension set-up, context, keymap of the core keyboard, then a
 * state over that keymap. Any step that fails returns null. translate() loads the event's modifier
 * mask into the one shared state and then asks that state what the key gives.
 */
#include "norve/editor/keyboard.hpp"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace norve_editor {

std::unique_ptr<Keyboard> Keyboard::open(_XDisplay* display) {
    xcb_connection_t* connection = XGetXCBConnection(display);
    if (connection == nullptr) return nullptr;
    if (!xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
        return nullptr;
    // Owned from here on, so an early return below lets the destructor release whatever was
    // already made.
    std::unique_ptr<Keyboard> keyboard(new Keyboard());
    keyboard->context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (keyboard->context_ == nullptr) return nullptr;
    int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
    if (device < 0) return nullptr;
    keyboard->keymap_ = xkb_x11_keymap_new_from_device(keyboard->context_, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keyboard->keymap_ == nullptr) return nullptr;
    keyboard->state_ = xkb_x11_state_new_from_device(keyboard->keymap_, connection, device);
    if (keyboard->state_ == nullptr) return nullptr;
    return keyboard;
}

Keyboard::~Keyboard() {
    if (state_ != nullptr) xkb_state_unref(state_);
    if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
    if (context_ != nullptr) xkb_context_unref(context_);
}

// The state is overwritten on each call, so the result depends on this event alone and not on
// earlier keys. For 0x2001 the modifier mask is 1 (Shift) and the group is 1; the pointer button
// bits 8 to 12 are dropped.
Keyboard::Key Keyboard::translate(uint32_t keycode, uint32_t state) {
    // The core event carries the modifiers and the group (bits 13-14) in effect for this key.
    xkb_state_update_mask(state_, state & 0xff, 0, 0, 0, 0, (state >> 13) & 3);
    Key key;
    key.keysym = xkb_state_key_get_one_sym(state_, keycode);
    char text[64] = {};
    // The returned length is what the whole text needs and may exceed the buffer, hence the cap at
    // 63 bytes below.
    int length = xkb_state_key_get_utf8(state_, keycode, text, sizeof text);
    // Control characters (Return, Tab, Escape, Control+letter) type nothing in a text field;
    // their keysyms say what they are.
    if (length > 0 && static_cast<unsigned char>(text[0]) >= 0x20 && text[0] != 0x7f)
        key.text.assign(text, static_cast<size_t>(length) < sizeof text ? static_cast<size_t>(length) : sizeof text - 1);
    return key;
}

}  // namespace norve_editor
