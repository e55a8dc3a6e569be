// The RtAudio and RtMidi names of a driver, and the probe of an open RtAudio instance;
// kept out of the public headers so that only this folder sees the libraries' headers.
#pragma once

#include <RtAudio.h>
#include <RtMidi.h>

#include <vector>

#include "norve/standalone/devices.hpp"

namespace norve_standalone {

inline RtAudio::Api rtaudio_api(Driver driver) {
    switch (driver) {
        case Driver::Jack: return RtAudio::UNIX_JACK;
        case Driver::Pulse: return RtAudio::LINUX_PULSE;
        case Driver::Alsa: return RtAudio::LINUX_ALSA;
    }
    return RtAudio::UNSPECIFIED;
}

// MIDI has no PulseAudio side: the sound server's users take their MIDI from ALSA.
inline RtMidi::Api rtmidi_api(Driver driver) { return driver == Driver::Jack ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA; }

std::vector<Device> probe_devices(RtAudio& audio);

}  // namespace norve_standalone
