// MIDI input over the same driver as the audio: listing the ports and opening one by name.
// Incoming messages pass the channel filter and are then dropped: the plug-ins this host
// runs take no notes yet, and the port is still opened so that a wrong name is reported
// the same way as a wrong audio device. Main thread; RtMidi calls the filter on its own
// thread.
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

std::vector<std::string> list_midi_inputs(Driver driver);

// Whether a channel message belongs to the chosen channel (0 = every channel, 1..16).
bool midi_channel_matches(uint8_t status, uint32_t channel);

class MidiInput {
public:
    static std::variant<std::unique_ptr<MidiInput>, std::string> open(Driver driver, const std::string& client_name,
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
