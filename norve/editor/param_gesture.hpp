// Parameter gestures: how an editor asks the host to change parameters.
//
// A widget never writes a parameter itself. It sends a ParamMessage: one edit or a batch
// of edits (begin edit, set a normalised value, end edit), which the editor host applies in
// the order sent, first to the parameter tree (so the next view shows the value) and then
// to the host's gesture interface (so automation records it). A drag is begin at the press,
// one set per movement and end at the release; a one-shot change is one batch of begin,
// set and end. A set value is clamped to 0..1, and a value that is not finite never
// reaches the tree or the host.
//
// Editor thread only; nothing here allocates beyond the batch itself.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace norve_core {
class Params;
}

namespace norve_editor {

struct ParamEdit {
    enum class Kind : uint8_t { Begin, Set, End };
    Kind kind = Kind::Begin;
    uint32_t id = 0;
    double value = 0;  // Set only: normalised 0..1

    bool operator==(const ParamEdit&) const = default;
    static ParamEdit begin(uint32_t id) { return {Kind::Begin, id, 0}; }
    // Clamps into 0..1; a value that is not finite is kept as it is so that apply drops it.
    static ParamEdit set(uint32_t id, double normalized);
    static ParamEdit end(uint32_t id) { return {Kind::End, id, 0}; }
};

// One message from the editor: its edits, applied in order.
struct ParamMessage {
    std::vector<ParamEdit> edits;

    ParamMessage() = default;
    ParamMessage(ParamEdit edit) : edits{edit} {}
    ParamMessage(std::initializer_list<ParamEdit> list) : edits(list) {}
    bool operator==(const ParamMessage&) const = default;
};

// Begin, set and end for one parameter: a complete one-shot gesture.
ParamMessage one_shot(uint32_t id, double normalized);

// The host's side of a gesture (VST3 IComponentHandler and the like).
class GestureSink {
public:
    virtual ~GestureSink() = default;
    virtual void begin_edit(uint32_t id) = 0;
    virtual void perform_edit(uint32_t id, double normalized) = 0;
    virtual void end_edit(uint32_t id) = 0;
};

// Applies the edits in order: a set goes to the tree, then to the host; begin and end go
// to the host only. A set whose value is not finite is skipped entirely. Either side may
// be absent (an editor shown without a host, a test without a tree).
void apply(const ParamMessage& message, norve_core::Params* params, GestureSink* host);

}  // namespace norve_editor
