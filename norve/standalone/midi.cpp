#include "norve/standalone/midi.hpp"

#include <alsa/asoundlib.h>

#include <fmt/format.h>

#include "norve/standalone/jack_session.hpp"
#include "norve/standalone/rtaudio_api.hpp"

namespace norve_standalone {

namespace {

// Whether ALSA's sequencer, which RtMidi's ALSA side needs, can be opened. RtMidi reports
// a missing one on standard error itself before it throws: asked first, ALSA's own words
// for it go to the log with the rest of its lines (alsa_messages.hpp).
bool alsa_sequencer_there() {
    snd_seq_t* sequencer = nullptr;
    if (snd_seq_open(&sequencer, "default", SND_SEQ_OPEN_INPUT, 0) < 0) return false;
    snd_seq_close(sequencer);
    return true;
}

}  // namespace

std::vector<std::string> list_midi_inputs(Driver driver, const JackSession* jack) {
    if (driver == Driver::Jack) return jack ? jack->midi_outputs() : std::vector<std::string>{};
    std::vector<std::string> out;
    if (!alsa_sequencer_there()) return out;
    try {
        RtMidiIn in(rtmidi_api(driver), "norve-probe");
        const unsigned count = in.getPortCount();
        for (unsigned i = 0; i < count; ++i) out.push_back(in.getPortName(i));
    } catch (const std::exception&) {
        // No MIDI system: no ports.
    }
    return out;
}

bool midi_channel_matches(uint8_t status, uint32_t channel) {
    if (status < 0x80 || status >= 0xF0) return true;  // system messages belong to every channel
    return channel == 0 || (status & 0x0F) + 1u == channel;
}

std::variant<std::unique_ptr<MidiInput>, std::string> MidiInput::open(Driver driver, JackSession* jack,
                                                                       const std::string& client_name,
                                                                       const std::string& port, uint32_t channel) {
    std::unique_ptr<MidiInput> input(new MidiInput());
    if (driver == Driver::Jack) {
        if (jack == nullptr) return std::string("no JACK session is open");
        if (auto line = jack->open_midi_input(port, channel)) return *line;
        return input;
    }
    input->channel_ = channel;
    if (!alsa_sequencer_there()) return fmt::format("the MIDI input {} is not available", port);
    try {
        input->in_ = std::make_unique<RtMidiIn>(rtmidi_api(driver), client_name);
        RtMidiIn& in = *input->in_;
        std::optional<unsigned> index;
        for (unsigned i = 0; i < in.getPortCount(); ++i)
            if (in.getPortName(i) == port) index = i;
        if (!index) return fmt::format("the MIDI input {} is not available", port);
        in.setCallback(
            [](double, std::vector<unsigned char>* message, void* self) {
                const auto* me = static_cast<MidiInput*>(self);
                if (message->empty() || !midi_channel_matches(message->front(), me->channel_)) return;
                // Notes and controllers have no receiver in this host yet.
            },
            input.get());
        in.openPort(*index, "midi in");
    } catch (const std::exception& error) {
        return fmt::format("the MIDI input {} did not open: {}", port, error.what());
    }
    return input;
}

MidiInput::~MidiInput() {
    if (!in_) return;
    try {
        in_->closePort();
    } catch (const std::exception&) {
    }
}

}  // namespace norve_standalone
