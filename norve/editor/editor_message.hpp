// What an editor's update receives from the framework, one value at a time: a parameter
// gesture that a widget sent (the framework has already applied it to the tree and the host
// when update sees it), one of the editor's own messages, or the poll tick that asks the
// editor to copy what other threads published. The editor's message type M must not be a
// ParamMessage or a PollTick.
#pragma once

#include "norve/editor/param_gesture.hpp"

#include <variant>

namespace norve_editor {

struct PollTick {
    bool operator==(const PollTick&) const = default;
};

template <class M>
using EditorMessage = std::variant<ParamMessage, M, PollTick>;

}  // namespace norve_editor
