/*
 * Unpacks a widget's gesture into bridge calls, and turns each HostBridge call back into a single
 * edit for apply().
 */
#include "norve/editor/editor_bridge.hpp"

#include <algorithm>
#include <cmath>

namespace norve_editor {

void send(const ParamMessage& message, EditorBridge& bridge) {
    for (const ParamEdit& e : message.edits) {
        switch (e.kind) {
        case ParamEdit::Kind::Begin: bridge.begin_edit(e.id); break;
        case ParamEdit::Kind::Set:
            // The finite test comes first because clamp would pass a NaN through; 1.7 goes out as
            // 1.0, while an infinity is dropped.
            if (std::isfinite(e.value)) bridge.set_param(e.id, std::clamp(e.value, 0.0, 1.0));
            break;
        case ParamEdit::Kind::End: bridge.end_edit(e.id); break;
        }
    }
}

void HostBridge::begin_edit(uint32_t id) { apply(ParamEdit::begin(id), params_, host_); }
void HostBridge::set_param(uint32_t id, double normalized) { apply(ParamEdit::set(id, normalized), params_, host_); }
void HostBridge::end_edit(uint32_t id) { apply(ParamEdit::end(id), params_, host_); }

}  // namespace norve_editor
