// Audio devices as the chosen audio system (driver) presents them, found by name. Under
// JACK a device is another client, found by its whole name, and its channels are that
// client's own ports, listed through the program's JACK session; one port named in full
// ("system:capture_2") is a device too, of that one channel. Under ALSA and PulseAudio a
// device is a sound card's PCM or the sound server, whose names may hold ':' as well
// ("hw:0"), and has no ports. What a list offers is what can be chosen: the listing, the
// device-list thread and the stream all take their devices here.
//
// Probing can be slow (ALSA opens every card), so the host keeps a cached list that a
// device-list thread refreshes on request, and under JACK whenever a client or a port comes
// or goes; readers copy the cache under a short lock. While the JACK session's server is
// gone the thread probes, and its owner follows, every second or so, so that the owner can
// ask for a server again. Nothing here runs on the audio thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "norve/standalone/options.hpp"

namespace norve_standalone {

class JackSession;

struct Device {
    std::string name;
    uint32_t inputs = 0;   // channels the device records
    uint32_t outputs = 0;  // channels the device plays
    uint32_t preferred_rate = 0;
    bool default_input = false;
    bool default_output = false;
    // Under JACK the client's ports by full name, in the server's order: those the device
    // records from (the client's output ports) and those it plays to. Empty elsewhere.
    std::vector<std::string> input_ports;
    std::vector<std::string> output_ports;
    bool operator==(const Device&) const = default;
};

// The driver when none is named and no JACK server took the run's client (the host asks
// JACK first, with the client it keeps): PulseAudio when its server socket is there, else
// ALSA. Telling opens nothing.
Driver default_driver();
// Whether a PulseAudio server's socket is where its clients look for it.
bool pulse_server_present();

// Every device of the driver, in the driver's order; empty when it offers none. Under JACK
// the session's (every client but the program's own), and none without a session.
std::vector<Device> probe_devices(Driver driver, const JackSession* jack);

enum class Direction : uint8_t { Input, Output };
// The device of that name with channels in that direction: the device of that whole name
// first, else (under JACK, where devices list their ports) the port of that full name,
// as a device of its own named after it, with that port as its one channel.
std::optional<Device> find_device(const std::vector<Device>& devices, std::string_view name, Direction direction);
// The driver's default device for that direction, else the first with channels in it.
const Device* default_device(const std::vector<Device>& devices, Direction direction);

// The device-list thread: probes on request and keeps the last list.
class DeviceList {
public:
    // Probes once before returning, so the first cached() is already a list. Under JACK
    // (`jack`, which must outlive the list) a client or port that comes or goes asks for a
    // new probe by itself, taken once the server has published the change. `followed` (may
    // be empty) is the owner's own follow-up of every later probe: called on the probing
    // thread outside the list's lock, so it may read the list, before on_probe's callback,
    // so that whoever that wakes sees what it did.
    DeviceList(Driver driver, JackSession* jack, std::function<void()> followed = {});
    ~DeviceList();
    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;

    // Asks for a new probe and returns at once.
    void refresh();
    // Ends the thread (a follow-up under way ends its waits first); nothing is probed or
    // followed from then on. Not on the list's own thread.
    void stop();
    // Waits at most that long for the list to stop; true when it is stopping (its owner's
    // follow-up ends what it waits for).
    bool stopping_within(std::chrono::milliseconds time);
    std::vector<Device> cached() const;
    // Rises after every finished probe.
    uint64_t generation() const;
    // Called on the probing thread after every finished probe (a window loop's wake-up);
    // empty for none. Must not call back into the list.
    void on_probe(std::function<void()> probed);

private:
    void run();

    std::vector<Device> probe() const;

    Driver driver_;
    JackSession* jack_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Device> devices_;
    std::function<void()> followed_;
    std::function<void()> probed_;
    uint64_t generation_ = 0;
    bool wanted_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace norve_standalone
