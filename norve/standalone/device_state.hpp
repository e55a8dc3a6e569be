// The running host's device state: which input and output run, which named or remembered
// devices are missing, the cached device lists and the input route, and the operations that
// change them. Choosing an input (or none) or an output reopens the stream around the
// plug-in and saves the choice to standalone.cfg; a choice that cannot open leaves the
// devices that ran before running, is not saved, and is told on err and as the service's
// problem(). Setting the route only changes what the callback reads and saves it.
//
// Under JACK the state follows the server's graph (on the device-list thread, after every
// change the session is told of): a running device that goes away is told on err and as
// problem(), and is missing from then on; no other device takes its place. A missing
// device that was named, remembered or went away is connected as soon as it is there. The
// MIDI input it follows (follow_midi) is told and connected again the same way.
//
// A server that stops ends the run (the session's SIGTERM) unless the state outlives it
// (outlive_server, for a run in a window): then the stream goes, its devices are held as
// missing, the server's line is told, and the device-list thread asks for a server every
// second or so; once one answers, the session's new client gets the stream's ports and
// connections as chosen before. A start in a window with nothing to play through
// (wait_for_device) opens no stream and waits the same way, the reason told.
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
#include "norve/standalone/stream.hpp"

namespace norve_standalone {

class JackSession;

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

// What a named output that is not connected leaves running: the default output (for a
// remembered output that is gone at the start), or no output until it is there.
enum class MissingOutput : uint8_t { UseDefault, Wait };

// The output: the named one when connected, else (unless `missing_output` waits for it)
// the default one; none when disabled. The input: explicitly enabled or disabled, or else
// (with start_input_when_known) on exactly when its device was named or remembered and is
// connected; a named input that is missing keeps the input off rather than starting
// another device. A name is a device's or, under JACK, one port's (find_device).
DeviceChoice choose_devices(const Options& options, const std::vector<Device>& devices, bool start_input_when_known,
                            MissingOutput missing_output = MissingOutput::UseDefault);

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
        // Whether options' input and output were named for this run (on the command line or
        // in the environment) rather than remembered: a named device that is not there
        // refuses the start, since another device in its place would play where the user
        // does not listen; a remembered one that is gone is only told.
        bool input_named = false;
        bool output_named = false;
        // A start that finds nothing to play through is no failure: no stream runs, the
        // reason is the problem, and a device (under JACK a server) that comes is taken.
        bool wait_for_device = false;
    };

    // Opens and starts the first stream; the line to print when that fails (a named device
    // that is not there among them). Warnings (remembered devices that are gone, a rate the
    // JACK server overrides) go to err, which must outlive the state.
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
    // Frames a cycle; under JACK the server's buffer now, which may change while it runs.
    uint32_t buffer() const;

    // Whether a JACK server that stops leaves the state waiting for the next one (true), or
    // ends the run with the session's SIGTERM (false, the start's way). Off before the state goes.
    void outlive_server(bool outlive);
    // Under JACK, the MIDI input that the session's "midi in" takes from, connected now or
    // not (a remembered source that is not there): told when it goes, connected when it is there.
    void follow_midi(const std::string& source, uint32_t channel, bool connected);
    // Whether a stream runs: none while it waits for a device.
    bool playing_through_device() const;

    // The driver died under the stream: its own shutdown handling owns the stream now.
    // Under JACK also the end of a run: the session's client, closed next, takes the ports.
    void abandon();
    // Stops and closes the stream, in that order.
    void stop();

private:
    DeviceState(norve_shell::Shell& shell, JackSession* jack, Setup setup, std::ostream& err);
    // What the options choose among these devices, by this run's rules.
    DeviceChoice choose_locked(const std::vector<Device>& devices) const;
    StreamRequest request_for(const DeviceChoice& choice) const;
    // The plan for a request among the devices it was chosen from, or why it cannot open;
    // the running stream is left alone.
    std::variant<StreamPlan, std::string> plan_locked(const StreamRequest& request, const std::vector<Device>& devices) const;
    // Closes the running stream and opens, resets the plug-in for and starts one for the
    // request: the line that says why not. When only a connection failed, the new stream
    // runs all the same, with every other connection made.
    std::optional<std::string> reopen_locked(const StreamRequest& request, StreamPlan plan);
    // The stream for choice_, chosen among these devices.
    std::optional<std::string> open_locked(const std::vector<Device>& devices);
    // The devices to choose from: under JACK the server's graph as it is now (reading it
    // asks the server nothing), elsewhere the device-list thread's last probe.
    std::vector<Device> devices_now() const;
    void remember_locked();
    // After a change of the options (from before_setup) that chose a device in the asked
    // direction: the new choice, the stream reopened when it differs, and the remembered
    // choices saved; or, when the new choice cannot open, everything as before and the
    // problem recorded.
    void rechoose_locked(const Setup& before_setup, Direction asked);
    // Under JACK, on the device-list thread after a change of the graph: the devices that
    // went away are missing, and those that are back are connected.
    void follow_devices();
    // Each running device that is not among these is told as gone and held by its name for
    // the rest of the run (not remembered), so that its side waits for it rather than
    // taking another device in its place. Told (on err and as the problem) unless `told`.
    void hold_gone_locked(const std::vector<Device>& devices, bool told = true);
    // The server has gone: the stream goes, what ran is held and the server's line is told,
    // once for each server.
    void lose_server_locked();
    // The MIDI input told when it goes and connected when it is there again.
    void follow_midi_locked();
    void tell_locked(std::string line, DeviceProblem::Kind kind);
    // Makes choice_ the next one, chosen among these devices, as far as the stream can
    // follow now.
    void take_locked(const DeviceChoice& next, const std::vector<Device>& devices);

    norve_shell::Shell& shell_;
    JackSession* jack_;
    Setup setup_;
    std::ostream& err_;
    std::mutex plugin_lock_;
    AudioPath path_;
    mutable std::mutex mutex_;  // everything below but devices_
    MissingOutput missing_output_ = MissingOutput::UseDefault;
    DeviceChoice choice_;
    std::unique_ptr<Stream> stream_;
    std::optional<DeviceProblem> problem_;
    bool following_ = false;  // from the first stream's start until stop() or abandon()
    bool outlive_ = false;
    bool server_told_ = false;  // the gone server's line was told
    bool server_back_ = false;  // a new server's client, not yet told as playing
    bool away_[2] = {false, false};  // each side (as SIDES) went away and waits
    std::optional<std::string> midi_source_;
    uint32_t midi_channel_ = 0;
    bool midi_connected_ = false;
    // Last: its thread calls follow_devices, so it starts once everything else is there and
    // is joined before anything else goes.
    DeviceList devices_;
};

}  // namespace norve_standalone
