// The running host's device state: which input and output run, which remembered devices
// are missing, the cached device lists and the input route, and the operations that change
// them. Choosing an input (or none) or an output reopens the stream around the plug-in and
// saves the choice to standalone.cfg; a choice that cannot open leaves the devices that
// ran before running, is not saved, and is told on err and as the service's problem().
// Setting the route only changes what the callback reads and saves it.
//
// One exists per process from the moment the host's first stream opened until the host
// stops; current() finds it and never creates it, so a plug-in build (or a tool command)
// simply sees none. For that same span it is the published device service that an editor
// uses (device_service.hpp). Every operation may be called from any non-audio thread (an editor's
// UI thread included); they are serialised by one lock that the audio thread never takes.
#pragma once

#include <atomic>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "norve/shell/shell.hpp"
#include "norve/standalone/audio_path.hpp"
#include "norve/standalone/device_service.hpp"
#include "norve/standalone/devices.hpp"
#include "norve/standalone/options.hpp"

namespace norve_standalone {

class JackSession;
class Stream;

// What the devices resolve to for a set of options and a device list.
struct DeviceChoice {
    std::optional<std::string> input;           // runs when present
    std::optional<std::string> output;          // runs when present
    std::optional<std::string> missing_input;   // named or remembered, not connected
    std::optional<std::string> missing_output;
    uint32_t input_channels = 0;
    uint32_t output_channels = 0;
    bool operator==(const DeviceChoice&) const = default;
};

// The output: the named one when connected, else the default one (unless disabled). The
// input: explicitly enabled or disabled, or else (with start_input_when_known) on exactly
// when its device was named or remembered and is connected; a named input that is missing
// keeps the input off rather than starting another device.
DeviceChoice choose_devices(const Options& options, const std::vector<Device>& devices, bool start_input_when_known);

// Why a start whose choice runs no device cannot play, when the audio system has no device
// for a side that is on: "no audio system has a device: ..." when the system was only the
// fallback of a machine without sound servers, else what that system lacks. Nothing when a
// device runs, or when both sides were switched off (the stream says so itself).
std::optional<std::string> no_device_reason(const Options& options, const DeviceChoice& choice,
                                            const std::vector<Device>& devices, Driver driver);

class DeviceState final : public DeviceService {
public:
    struct Setup {
        std::string client_name;                        // the stream's name (elsewhere than JACK)
        Driver driver = Driver::Alsa;
        Options options;                                // the merged options of this run
        Options remembered;                             // what standalone.cfg holds
        std::optional<std::filesystem::path> settings_file;
        bool start_input_when_known = false;
    };

    // Opens and starts the first stream; the line to print when that fails. Warnings
    // (missing devices, a rate the JACK server overrides) go to err, which must outlive
    // the state.
    static std::variant<std::unique_ptr<DeviceState>, std::string> start(norve_shell::Shell& shell, JackSession* jack,
                                                                         Setup setup, std::ostream& err);
    ~DeviceState();  // stops and closes the stream
    DeviceState(const DeviceState&) = delete;
    DeviceState& operator=(const DeviceState&) = delete;

    // The process's device state, or null while none exists.
    static DeviceState* current();

    void choose_input(const std::optional<std::string>& name) override;  // none: no input
    void choose_output(const std::string& name) override;
    // Stores the shared route and remembers it.
    void set_route(uint32_t route);
    void refresh() override;  // a new probe on the device-list thread
    // Called on the device-list thread whenever a probe finished; empty for none.
    void on_devices_probed(std::function<void()> probed) { devices_.on_probe(std::move(probed)); }

    std::vector<std::string> input_names() const override;
    std::vector<std::string> output_names() const override;
    std::optional<std::string> missing_input() const override;
    std::optional<std::string> missing_output() const override;
    bool input_running() const override;
    std::optional<std::string> input() const override;
    uint32_t input_channels() const override;
    // Linux names no built-in microphone, so there is nothing to warn about.
    bool microphone_warning() const override { return false; }
    std::optional<std::string> output() const override;
    std::optional<DeviceProblem> problem() const override;
    // The shared input-route value (see routed_channel).
    std::atomic<uint32_t>& route() override { return path_.route; }
    void remember_route(uint32_t route) override;
    uint32_t sample_rate() const;
    uint32_t buffer() const;

    // The driver died under the stream: its own shutdown handling owns the stream now.
    // Under JACK also the end of a run: the session's client, closed next, takes the ports.
    void abandon();
    // Stops and closes the stream, in that order.
    void stop();

private:
    DeviceState(norve_shell::Shell& shell, JackSession* jack, Setup setup, std::ostream& err);
    std::optional<std::string> open_locked();  // the stream for choice_
    // The devices to choose from: under JACK the server's graph as it is now (reading it
    // asks the server nothing), elsewhere the device-list thread's last probe.
    std::vector<Device> devices_now() const;
    void remember_locked();
    // After a change of the options (from before_setup) that chose a device in the asked
    // direction: the new choice, the stream reopened when it differs, and the remembered
    // choices saved; or, when the new choice cannot open, everything as before and the
    // problem recorded.
    void rechoose_locked(const Setup& before_setup, Direction asked);

    norve_shell::Shell& shell_;
    JackSession* jack_;
    Setup setup_;
    std::ostream& err_;
    DeviceList devices_;
    std::mutex plugin_lock_;
    AudioPath path_;
    mutable std::mutex mutex_;  // choice_, stream_, setup_
    DeviceChoice choice_;
    std::unique_ptr<Stream> stream_;
    std::optional<DeviceProblem> problem_;
};

}  // namespace norve_standalone
