// MIDI input over the same driver as the audio: listing the ports and opening one by name.
//
// Under JACK both go through the run's session client (jack_session.hpp): the inputs are the
// other clients' MIDI output ports, and the one opened is connected to the session's own
// "midi in", whose events reach the plug-in in the cycle they arrive in, at their frames,
// after the channel filter. Elsewhere RtMidi opens a client of its own; its messages pass
// the channel filter and are then dropped (they arrive on RtMidi's thread, outside any audio
// block), and the port is still opened so that a wrong name is reported the same way as a
// wrong audio device. Main thread; RtMidi calls the filter on its own thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "norve/standalone/options.hpp"

class RtMidiIn;

namespace norve_standalone {

class JackSession;

// The MIDI inputs' names in the driver's order; under JACK the session's (`jack`).
std::vector<std::string> list_midi_inputs(Driver driver, const JackSession* jack);

// Whether a channel message belongs to the chosen channel (0 = every channel, 1..16).
bool midi_channel_matches(uint8_t status, uint32_t channel);

class MidiInput {
public:
    // Under JACK (`jack`) the port is the session's and lives as long as it does; this
    // object then holds nothing. Elsewhere client_name names RtMidi's client.
    static std::variant<std::unique_ptr<MidiInput>, std::string> open(Driver driver, JackSession* jack,
                                                                        const std::string& client_name,
                                                                        const std::string& port, uint32_t channel);
    ~MidiInput();
    MidiInput(const MidiInput&) = delete;
    MidiInput& operator=(const MidiInput&) = delete;

private:
    MidiInput() = default;
    std::unique_ptr<RtMidiIn> in_;
    uint32_t channel_ = 0;
};

}  // namespace norve_standalone
