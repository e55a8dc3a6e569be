// A device service whose state is plain fields, for tests of the editor's device panel.
// It records what the editor asked of it; Published makes it the process's service for one
// scope (and withdraws it again), as a running standalone host would.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "norve/standalone/device_service.hpp"

namespace test_support {

struct FakeDeviceService final : norve_standalone::DeviceService {
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    std::optional<std::string> missing_in;
    std::optional<std::string> missing_out;
    std::optional<std::string> running_input;  // the input runs while this is set
    uint32_t channels = 0;
    bool warning = false;
    std::optional<std::string> running_output;
    std::optional<norve_standalone::DeviceProblem> last_problem;
    std::atomic<uint32_t> shared_route{0};

    // What the editor asked for, in order.
    std::vector<std::optional<std::string>> chosen_inputs;
    std::vector<std::string> chosen_outputs;
    std::vector<uint32_t> remembered_routes;
    int refreshes = 0;

    void choose_input(const std::optional<std::string>& name) override { chosen_inputs.push_back(name); }
    void choose_output(const std::string& name) override { chosen_outputs.push_back(name); }
    void refresh() override { ++refreshes; }
    std::vector<std::string> input_names() const override { return inputs; }
    std::vector<std::string> output_names() const override { return outputs; }
    std::optional<std::string> missing_input() const override { return missing_in; }
    std::optional<std::string> missing_output() const override { return missing_out; }
    bool input_running() const override { return running_input.has_value(); }
    std::optional<std::string> input() const override { return running_input; }
    uint32_t input_channels() const override { return running_input ? channels : 0; }
    bool microphone_warning() const override { return running_input && warning; }
    std::optional<std::string> output() const override { return running_output; }
    std::optional<norve_standalone::DeviceProblem> problem() const override { return last_problem; }
    std::atomic<uint32_t>& route() override { return shared_route; }
    void remember_route(uint32_t r) override { remembered_routes.push_back(r); }

    struct Published {
        explicit Published(FakeDeviceService& service) { norve_standalone::publish_device_service(&service); }
        ~Published() { norve_standalone::publish_device_service(nullptr); }
        Published(const Published&) = delete;
        Published& operator=(const Published&) = delete;
    };
};

}  // namespace test_support
