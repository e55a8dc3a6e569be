// The editor's way to the host: parameter gestures (begin, set normalised, end) and a
// request for a new editor frame size. The editor object reaches it through the
// PluginContext it is given with every message; the frame driver uses the same bridge for
// the gestures widgets send and for following the interface size.
//
// HostBridge is the bridge of a real host: a set goes to the parameter tree (so the next
// cache refresh shows it) and then to the host's gesture interface, in the order sent;
// resizes go to a function the view supplies. Editor thread only.
//
// The context also carries the editor window's clipboard.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "norve/editor/param_gesture.hpp"

namespace norve_editor {

class EditorBridge {
public:
    virtual ~EditorBridge() = default;
    virtual void begin_edit(uint32_t id) = 0;
    virtual void set_param(uint32_t id, double normalized) = 0;
    virtual void end_edit(uint32_t id) = 0;
    // Asks the host to give the editor this size in physical pixels; false when it refuses.
    virtual bool request_resize(uint32_t width, uint32_t height) = 0;
};

// Passes a gesture to the bridge in the order sent; a set that is not a finite value is
// dropped, any other is clamped to 0..1 (the rule apply() follows).
void send(const ParamMessage& message, EditorBridge& bridge);

// The system clipboard as the editor's window offers it (the window owns the selection
// and answers other clients while it holds the text).
class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void put(std::string text) = 0;
};

// What update() is given besides the message: the host's bridge, shared with the driver,
// and the window's clipboard (absent without a window).
struct PluginContext {
    std::shared_ptr<EditorBridge> bridge;
    std::shared_ptr<Clipboard> clipboard;
};

class HostBridge final : public EditorBridge {
public:
    // Either side may be absent; without a resize function every resize is refused.
    HostBridge(norve_core::Params* params, GestureSink* host, std::function<bool(uint32_t, uint32_t)> resize)
        : params_(params), host_(host), resize_(std::move(resize)) {}
    void begin_edit(uint32_t id) override;
    void set_param(uint32_t id, double normalized) override;
    void end_edit(uint32_t id) override;
    bool request_resize(uint32_t width, uint32_t height) override { return resize_ && resize_(width, height); }

private:
    norve_core::Params* params_;
    GestureSink* host_;
    std::function<bool(uint32_t, uint32_t)> resize_;
};

}  // namespace norve_editor
