/*
 * Copies other clients' port names out of JACK's list, and filters a cycle's events into the
 * caller's span, where only the returned count of leading entries counts.
 */
#include "norve/standalone/jack_midi.hpp"

#include <jack/jack.h>
#include <jack/midiport.h>

#include "norve/standalone/midi.hpp"

namespace norve_standalone {

std::vector<std::string> list_jack_midi_outputs(jack_client_t* client, std::string_view own) {
    std::vector<std::string> out;
    const char** names = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
    if (names == nullptr) return out;
    for (const char** p = names; *p != nullptr; ++p) {
        const std::string_view port = *p;
        // The whole client name before the first colon is compared, so with own "keys", "keys:out"
        // is dropped but "keys-01:out" stays.
        if (port.substr(0, port.find(':')) != own) out.emplace_back(port);
    }
    jack_free(names);
    return out;
}

size_t read_jack_midi(void* port_buffer, uint32_t channel, std::span<norve_core::MidiEvent> out) {
    const uint32_t count = jack_midi_get_event_count(port_buffer);
    size_t kept = 0;
    for (uint32_t i = 0; i < count && kept < out.size(); ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, port_buffer, i) != 0) continue;
        if (event.size == 0 || event.size > 3) continue;
        norve_core::MidiEvent& e = out[kept];
        e = {event.time, static_cast<uint8_t>(event.size), {}};
        for (size_t b = 0; b < event.size; ++b) e.bytes[b] = event.buffer[b];
        // The event already sits in out[kept]; on a mismatch kept stays put, so the next event
        // overwrites it.
        if (midi_channel_matches(e.bytes[0], channel)) ++kept;
    }
    return kept;
}

}  // namespace norve_standalone
