// ALSA's library reports its own troubles itself, as "ALSA lib file.c:line:(function) ..."
// lines on standard error: a machine without a sound card gets eight of them from a
// single probe, mixed into the host's own lines. log_alsa_messages sends them to the log
// instead, one info record each under the host's log target, worded as the library would
// have printed them; with no target they are dropped. The handler is the process's (the
// library has one), so the call belongs to the host's start, before the first device or
// MIDI query; calling it again only changes the target.
//
// Threads: the handler runs on whichever thread the library reports from; on the audio
// thread it formats nothing (the log drops records there anyway).
#pragma once

#include <string_view>

namespace norve_standalone {

void log_alsa_messages(std::string_view target);

}  // namespace norve_standalone
