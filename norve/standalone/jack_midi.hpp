// MIDI under JACK, through the program's session client (jack_session.hpp): the other
// clients' MIDI output ports as the MIDI inputs a user can name, and the reading of one
// cycle's events off a MIDI input port's buffer.
//
// A MIDI input is named by its full port name ("keys:out"), as the listing shows it. The
// program's own ports are never listed: connecting them would loop its output back.
// Listing asks the server for its port list (main thread); reading runs on JACK's audio
// thread inside the cycle and allocates nothing, locks nothing and makes no system call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "norve/core/audio.hpp"

typedef struct _jack_client jack_client_t;

namespace norve_standalone {

// Every MIDI output port of the clients other than `own`, by full name, in the server's order.
std::vector<std::string> list_jack_midi_outputs(jack_client_t* client, std::string_view own);

// The events of a MIDI port's buffer for this cycle (jack_port_get_buffer's) that belong to
// the channel (0 every channel, 1..16 one; see midi_channel_matches), in the buffer's time
// order, with their frames in the cycle as offsets: as many as out holds. Messages longer
// than three bytes (system exclusive) and empty ones are passed over.
size_t read_jack_midi(void* port_buffer, uint32_t channel, std::span<norve_core::MidiEvent> out);

}  // namespace norve_standalone
