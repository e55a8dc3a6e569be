// One instance's host-state exchange as the shell drives it, shared by the host-state tests
// and their real-time checks: the shared tree, a plug-in object that holds its own
// reference to it, and a log of what reached the plug-in object and from where.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "build_settings.hpp"
#include "norve/core/host_state.hpp"
#include "params.hpp"

namespace host_state_fixture {

namespace hs = norve_core::host_state;
namespace st = norve_core::state_blob;
using st::Bytes;

inline constexpr uint64_t HASH = build_settings::PLUGIN_HASH;
inline constexpr uint32_t GAIN = params::ids::OUTPUT;
inline constexpr uint32_t GATE = params::ids::GATE_LEVEL;

inline Bytes blob_with(double output, const std::string& key = "") {
    params::ProParams tree;
    tree.set_plain(GAIN, output);
    tree.preset.set(key);
    return hs::save(tree, HASH);
}

struct Instance {
    std::shared_ptr<params::ProParams> tree = params::ProParams::create();
    std::vector<double> applied_now;    // output values applied on the main thread
    std::vector<double> applied_audio;  // output values applied by the audio thread
    hs::StateExchange exchange;

    explicit Instance(hs::QueuePolicy policy = hs::QueuePolicy::WhenActive)
        : exchange(tree, HASH, policy, [this](const st::DeserializedState& s) {
              norve_core::plugin_state::apply_state(*tree, s);
              applied_now.push_back(*tree->get_plain(GAIN));
          }) {
        applied_audio.reserve(64);  // the log itself must not allocate on the audio thread
    }

    // The start of one audio block, then the block's own parameter events.
    void audio_block(std::optional<double> event = std::nullopt) {
        exchange.apply_pending([this](const st::DeserializedState& s) {
            norve_core::plugin_state::apply_state(*tree, s);
            applied_audio.push_back(*tree->get_plain(GAIN));
        });
        if (event) tree->set_plain(GAIN, *event);
    }
};

}  // namespace host_state_fixture
