/*
 * Formats each ALSA error report into one line and logs it under a name that the installer and the
 * handler share through a mutex-guarded target.
 */
#include "norve/standalone/alsa_messages.hpp"

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "norve/log/log.hpp"

namespace norve_standalone {

namespace {

struct Target {
    std::mutex lock;
    std::string name;
};

Target& target() {
    static Target t;
    return t;
}

// ALSA's own reporter prints "ALSA lib %s:%i:(%s) " then the message, then ": " and the
// error's words when it gives one.
void to_log(const char* file, int line, const char* function, int error, const char* format, ...) {
    if (!norve_log::would_log(norve_log::Level::info)) return;
    // A longer message is cut to 1023 characters plus the terminating null.
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    // Copied out so that the lock is released before the record is formatted and logged.
    std::string name;
    {
        std::lock_guard guard(target().lock);
        name = target().name;
    }
    if (name.empty()) return;
    const std::string place = fmt::format("{}:{}:({})", file ? file : "", line, function ? function : "");
    if (error != 0)
        NORVE_INFO(name, "ALSA lib {} {}: {}", place, message, snd_strerror(error));
    else
        NORVE_INFO(name, "ALSA lib {} {}", place, message);
}

}  // namespace

void log_alsa_messages(std::string_view name) {
    {
        // The name is stored before the handler is installed, so the first report already finds
        // its target; the string keeps its own copy of the caller's view.
        std::lock_guard guard(target().lock);
        target().name = name;
    }
    snd_lib_error_set_handler(&to_log);
}

}  // namespace norve_standalone
