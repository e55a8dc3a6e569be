// What the audio-device pickers of the standalone application send: an input device (or
// none), an output device, the input channels the amplifier hears, or a request to list the
// devices again. Plain values that travel inside the editor's message (UiMessage's Devices);
// the standalone host carries them out, the plug-ins drop them.
#pragma once

#include "ui/debug_text.hpp"

#include <cstdint>
#include <string>
#include <tuple>
#include <variant>

namespace ui::devices {

// The input channels the amplifier hears; channels count from 0.
namespace route {
struct All {
    bool operator==(const All&) const = default;
};
struct Pair {  // the pair starting at `first`, which is even
    uint64_t first = 0;
    bool operator==(const Pair&) const = default;
    auto fields() const { return std::tie(first); }
};
struct Single {
    uint64_t channel = 0;
    bool operator==(const Single&) const = default;
    auto fields() const { return std::tie(channel); }
};
}  // namespace route
using Route = std::variant<route::All, route::Pair, route::Single>;

// A device, by its name.
struct Named {
    static constexpr std::string_view debug_name = "Named";
    std::string name;
    bool operator==(const Named&) const = default;
    auto fields() const { return std::tie(name); }
};

namespace input {
struct Off {
    bool operator==(const Off&) const = default;
};
struct Device {
    Named device;
    bool operator==(const Device&) const = default;
    auto fields() const { return std::tie(device); }
};
}  // namespace input
using InputChoice = std::variant<input::Off, input::Device>;

namespace action {
struct Input {
    InputChoice choice;
    bool operator==(const Input&) const = default;
    auto fields() const { return std::tie(choice); }
};
struct Output {
    Named device;
    bool operator==(const Output&) const = default;
    auto fields() const { return std::tie(device); }
};
struct Channels {
    Route route;
    bool operator==(const Channels&) const = default;
    auto fields() const { return std::tie(route); }
};
struct Refresh {
    bool operator==(const Refresh&) const = default;
};
}  // namespace action
using DeviceAction = std::variant<action::Input, action::Output, action::Channels, action::Refresh>;

}  // namespace ui::devices

template <>
struct ui::debug::VariantNames<ui::devices::Route> {
    static constexpr std::array<std::string_view, 3> names = {"All", "Pair", "Single"};
};
template <>
struct ui::debug::VariantNames<ui::devices::InputChoice> {
    static constexpr std::array<std::string_view, 2> names = {"Off", "Device"};
};
template <>
struct ui::debug::VariantNames<ui::devices::DeviceAction> {
    static constexpr std::array<std::string_view, 4> names = {"Input", "Output", "Channels", "Refresh"};
};
