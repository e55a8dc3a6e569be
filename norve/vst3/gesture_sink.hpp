// The VST3 host's side of the editor's parameter gestures: begin, perform and end edit on
// the component handler the host gave the controller. It reads the controller's handler
// slot at every call, so a handler set or taken back while the editor is open is followed.
// Without a handler gestures reach only the parameter tree.
#pragma once

#include "norve/editor/param_gesture.hpp"
#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace norve_vst3 {

class HandlerGestures final : public norve_editor::GestureSink {
public:
    explicit HandlerGestures(Steinberg::Vst::IComponentHandler* const& handler) : handler_(handler) {}
    void begin_edit(uint32_t id) override {
        if (handler_) handler_->beginEdit(id);
    }
    void perform_edit(uint32_t id, double normalized) override {
        if (handler_) handler_->performEdit(id, normalized);
    }
    void end_edit(uint32_t id) override {
        if (handler_) handler_->endEdit(id);
    }

private:
    Steinberg::Vst::IComponentHandler* const& handler_;
};

}  // namespace norve_vst3
