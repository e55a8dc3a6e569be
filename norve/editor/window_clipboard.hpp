// The clipboard of an editor window: text put here is owned by the window's CLIPBOARD
// selection, which the window answers (TARGETS, UTF8_STRING, STRING) while it lives.
#pragma once

#include "norve/editor/editor_bridge.hpp"
#include "norve/editor/window.hpp"

namespace norve_editor {

class WindowClipboard final : public Clipboard {
public:
    explicit WindowClipboard(Window& window) : window_(window) {}
    void put(std::string text) override {
        window_.set_clipboard(std::move(text));
        window_.flush();
    }

private:
    Window& window_;
};

}  // namespace norve_editor
