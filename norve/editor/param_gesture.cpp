// Parameter gestures from the editor, applied in the order sent.
#include "norve/editor/param_gesture.hpp"

#include "norve/core/params.hpp"

#include <algorithm>
#include <cmath>

namespace norve_editor {

ParamEdit ParamEdit::set(uint32_t id, double normalized) {
    // 1.7 becomes 1.0. NaN and infinities skip the clamp, which would otherwise turn +infinity
    // into a valid 1.
    double v = std::isfinite(normalized) ? std::clamp(normalized, 0.0, 1.0) : normalized;
    return {Kind::Set, id, v};
}

ParamMessage one_shot(uint32_t id, double normalized) {
    return {ParamEdit::begin(id), ParamEdit::set(id, normalized), ParamEdit::end(id)};
}

void apply(const ParamMessage& message, norve_core::Params* params, GestureSink* host) {
    for (const ParamEdit& e : message.edits) {
        switch (e.kind) {
        case ParamEdit::Kind::Begin:
            if (host) host->begin_edit(e.id);
            break;
        case ParamEdit::Kind::Set: {
            // Only this set is dropped; the begin and end around it still reach the host, so the
            // gesture stays balanced.
            if (!std::isfinite(e.value)) break;
            // Clamped again because an edit can be filled in without ParamEdit::set. Tree and host
            // get the same clamped value.
            double v = std::clamp(e.value, 0.0, 1.0);
            if (params) params->set_normalized(e.id, v);
            if (host) host->perform_edit(e.id, v);
            break;
        }
        case ParamEdit::Kind::End:
            if (host) host->end_edit(e.id);
            break;
        }
    }
}

}  // namespace norve_editor
