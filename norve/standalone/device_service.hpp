// The standalone host's device service as an editor reaches it: the operations a settings
// panel needs to show and change the audio devices and the input route, and nothing else.
//
// The host publishes its service once its device state exists and withdraws it before that
// state goes; device_service() only reads the published pointer, so asking never creates
// anything. In the plug-ins nobody publishes, and the pointer stays null for the life of
// the process. The pointer lives in an inline function of this header so that the editor
// code, which the plug-ins link too, reaches it without linking the host's audio libraries.
//
// Threads: every operation may be called from any non-audio thread; the host serialises
// them itself. The editor must be closed before the host withdraws its service.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace norve_standalone {

// What went wrong with the devices, and the line that says it: a choice that could not be
// made (what ran before goes on running), a running device or MIDI input that went away (it
// is waited for, and connected again when it comes back), or nothing to play through at all
// (no device at the start, or the JACK server stopped: the host plays again once a device
// is there), and then the playing again that ends it. Numbered, so that the same line a
// second time is still news.
struct DeviceProblem {
    enum class Kind : uint8_t { Refused, WentAway, NothingPlays, PlaysAgain };
    uint64_t number = 0;
    std::string line;
    Kind kind = Kind::Refused;
    bool operator==(const DeviceProblem&) const = default;
};

class DeviceService {
public:
    // Choosing reopens the stream around the plug-in and remembers the choice.
    virtual void choose_input(const std::optional<std::string>& name) = 0;  // none: no input
    virtual void choose_output(const std::string& name) = 0;
    // Starts a new probe of the device lists in the background and returns at once.
    virtual void refresh() = 0;

    // The device names of the last finished probe.
    virtual std::vector<std::string> input_names() const = 0;
    virtual std::vector<std::string> output_names() const = 0;
    // The named or remembered devices that are not connected, and those that went away
    // while they ran.
    virtual std::optional<std::string> missing_input() const = 0;
    virtual std::optional<std::string> missing_output() const = 0;

    virtual bool input_running() const = 0;
    virtual std::optional<std::string> input() const = 0;
    virtual uint32_t input_channels() const = 0;
    // Whether the running input would feed the speakers back into itself.
    virtual bool microphone_warning() const = 0;
    virtual std::optional<std::string> output() const = 0;
    // The last choice that could not be made, or device that went away; none before the first.
    virtual std::optional<DeviceProblem> problem() const { return std::nullopt; }

    // The route the audio callback reads: 0 all channels, 2k + 1 the pair starting at
    // channel k, 2k + 2 the single channel k.
    virtual std::atomic<uint32_t>& route() = 0;
    // Records the route in the host's settings and saves the settings file.
    virtual void remember_route(uint32_t route) = 0;

protected:
    ~DeviceService() = default;  // owned by the host, never deleted through this interface
};

namespace detail {
inline std::atomic<DeviceService*>& published_device_service() {
    static std::atomic<DeviceService*> service{nullptr};
    return service;
}
}  // namespace detail

// The running host's service, or null (a plug-in, or a host whose devices are not open yet).
inline DeviceService* device_service() { return detail::published_device_service().load(std::memory_order_acquire); }

// The host (or a test) publishes its service, and withdraws it with null.
inline void publish_device_service(DeviceService* service) {
    detail::published_device_service().store(service, std::memory_order_release);
}

}  // namespace norve_standalone
