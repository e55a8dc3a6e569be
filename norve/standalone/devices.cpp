#include "norve/standalone/devices.hpp"

#include <pthread.h>
#include <sys/stat.h>

#include <RtAudio.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "norve/standalone/jack_session.hpp"
#include "norve/standalone/rtaudio_api.hpp"

namespace norve_standalone {

namespace {

using namespace std::chrono_literals;

// The longest wait for the JACK server to publish a change of its graph: two of its longest
// cycles (8,192 frames) at the lowest rates, with room to spare; past it a stalled server is
// probed as it is.
constexpr auto GRAPH_WAIT = 2s;
// How often a session whose server has gone asks for one again.
constexpr auto SERVER_LOOK = 1s;

}  // namespace

bool pulse_server_present() {
    if (std::getenv("PULSE_SERVER") != nullptr) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr) return false;
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::path(runtime) / "pulse" / "native", ec);
}

Driver default_driver() {
    if (pulse_server_present()) return Driver::Pulse;
    return Driver::Alsa;
}

std::vector<Device> probe_devices(Driver driver, const JackSession* jack) {
    // The audio library finds JACK clients by a name pattern, which takes "tone2" for a
    // part of "tone", and opens a client per query: JACK's clients are listed from the
    // server itself, through the session.
    if (driver == Driver::Jack) return jack ? jack->devices() : std::vector<Device>{};
    std::vector<Device> out;
    try {
        RtAudio audio(rtaudio_api(driver));
        audio.showWarnings(false);
        out = probe_devices(audio);
    } catch (const std::exception&) {
        // A driver that cannot start offers no devices.
    }
    return out;
}

std::vector<Device> probe_devices(RtAudio& audio) {
    std::vector<Device> out;
    const unsigned count = audio.getDeviceCount();
    for (unsigned i = 0; i < count; ++i) {
        const RtAudio::DeviceInfo info = audio.getDeviceInfo(i);
        if (!info.probed) continue;
        out.push_back({info.name, info.inputChannels, info.outputChannels, info.preferredSampleRate,
                       info.isDefaultInput, info.isDefaultOutput, {}, {}});
    }
    return out;
}

std::optional<Device> find_device(const std::vector<Device>& devices, std::string_view name, Direction direction) {
    const auto channels = [direction](const Device& d) { return direction == Direction::Input ? d.inputs : d.outputs; };
    for (const auto& d : devices)
        if (d.name == name && channels(d) > 0) return d;
    for (const auto& d : devices) {
        const auto& ports = direction == Direction::Input ? d.input_ports : d.output_ports;
        if (std::find(ports.begin(), ports.end(), name) == ports.end()) continue;
        Device port{std::string(name), 0, 0, d.preferred_rate, false, false, {}, {}};
        (direction == Direction::Input ? port.inputs : port.outputs) = 1;
        (direction == Direction::Input ? port.input_ports : port.output_ports).emplace_back(name);
        return port;
    }
    return std::nullopt;
}

const Device* default_device(const std::vector<Device>& devices, Direction direction) {
    const Device* first = nullptr;
    for (const auto& d : devices) {
        const bool has = (direction == Direction::Input ? d.inputs : d.outputs) > 0;
        if (!has) continue;
        if (direction == Direction::Input ? d.default_input : d.default_output) return &d;
        if (!first) first = &d;
    }
    return first;
}

DeviceList::DeviceList(Driver driver, JackSession* jack, std::function<void()> followed)
    : driver_(driver), jack_(jack), devices_(probe()), followed_(std::move(followed)), generation_(1) {
    thread_ = std::thread([this] { run(); });
    pthread_setname_np(thread_.native_handle(), "norve devices");
    if (jack_) jack_->on_graph_change([this] { refresh(); });
}

DeviceList::~DeviceList() {
    if (jack_) jack_->on_graph_change({});
    stop();
}

void DeviceList::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void DeviceList::refresh() {
    {
        std::lock_guard lock(mutex_);
        wanted_ = true;
    }
    wake_.notify_all();
}

bool DeviceList::stopping_within(std::chrono::milliseconds time) {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, time, [this] { return stopping_; });
    return stopping_;
}

std::vector<Device> DeviceList::cached() const {
    std::lock_guard lock(mutex_);
    return devices_;
}

uint64_t DeviceList::generation() const {
    std::lock_guard lock(mutex_);
    return generation_;
}

void DeviceList::on_probe(std::function<void()> probed) {
    std::lock_guard lock(mutex_);
    probed_ = std::move(probed);
}

std::vector<Device> DeviceList::probe() const { return probe_devices(driver_, jack_); }

void DeviceList::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        const bool server_gone = jack_ && jack_->server_gone();
        if (server_gone) wake_.wait_for(lock, SERVER_LOOK, [this] { return wanted_ || stopping_; });
        else wake_.wait(lock, [this] { return wanted_ || stopping_; });
        if (stopping_) return;
        wanted_ = false;
        // The server tells its clients of a change of its graph before they can read it: the
        // graph they read turns over at the start of a cycle, so the second cycle the
        // session begins after the wake-up reads it with the change.
        if (jack_ && !server_gone) {
            const uint64_t begun = jack_->cycles();
            const auto give_up = std::chrono::steady_clock::now() + GRAPH_WAIT;
            while (!stopping_ && jack_->cycles() < begun + 2 && std::chrono::steady_clock::now() < give_up)
                wake_.wait_for(lock, 1ms);
            if (stopping_) return;
        }
        lock.unlock();
        auto devices = probe();  // slow: outside the lock
        lock.lock();
        devices_ = std::move(devices);
        ++generation_;
        if (followed_) {
            lock.unlock();
            followed_();
            lock.lock();
        }
        // Called under the lock, so that it is never called after on_probe({}) returned.
        if (probed_) probed_();
    }
}

}  // namespace norve_standalone
