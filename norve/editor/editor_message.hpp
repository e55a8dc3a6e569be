// What an editor's update receives from the framework, one value at a time: a parameter
// gesture that a widget sent (the framework has already applied it to the tree and the host
// when update sees it), one of the editor's own messages, the poll tick that asks the
// editor to copy what other threads published, or a notice from the program that runs the
// editor. The editor's message type M must not be a ParamMessage, a PollTick or a
// HostNotice.
#pragma once

#include "norve/editor/param_gesture.hpp"

#include <string>
#include <variant>

namespace norve_editor {

struct PollTick {
    bool operator==(const PollTick&) const = default;
};

// A sentence the program running the editor wants the user to read, such as the standalone
// host's report that the plug-in's state could not be saved: the editor shows it where it
// shows its own messages. The framework itself never makes one; it only carries it from
// the host's notify() (host.hpp) to update.
struct HostNotice {
    std::string text;
    bool operator==(const HostNotice&) const = default;
};

template <class M>
using EditorMessage = std::variant<ParamMessage, M, PollTick, HostNotice>;

}  // namespace norve_editor
