/*
 * Connects the amplifier to the plug-in framework: a static class description, a factory for
 * instances, and an adapter that forwards the framework's calls. create_instance builds one
 * parameter tree and gives it both to the framework and to the adapter, so both work on the same
 * values. QuorvaAmpPro keeps no reference to the tree; the adapter passes it into each call that
 * needs it. For audio, process applies the block's parameter changes and render then runs the
 * engine.
 */
#include "lib.hpp"

#include "build_settings.hpp"
#include "presets/folder.hpp"

namespace {

// The framework's view of one instance: the plug-in object and its typed share of the tree.
class QuorvaInstance final : public norve_shell::Plugin {
public:
    explicit QuorvaInstance(std::shared_ptr<params::ProParams> params) : params_(std::move(params)) {}

    void reset(const norve_core::BufferConfig& config) override { plugin_.reset(*params_, config); }
    uint32_t latency() const override { return plugin_.latency(); }
    uint32_t settled_latency() const override { return plugin_.settled_latency(*params_); }
    uint32_t tail() const override { return QuorvaAmpPro::tail(); }
    void process(norve_core::AudioBuffers& buffers, const norve_core::ProcessContext& context) override {
        plugin_.process(*params_, buffers, *params_->telemetry, context);
    }

private:
    // Shared ownership keeps the tree alive as long as this instance, even if the framework drops
    // its own pointer first.
    std::shared_ptr<params::ProParams> params_;
    QuorvaAmpPro plugin_;
};

norve_shell::Instance create_instance() {
    auto tree = params::ProParams::create();
    return {tree, std::make_unique<QuorvaInstance>(tree)};
}

}  // namespace

QuorvaAmpPro::QuorvaAmpPro() {
    // Once per process: presets saved under the framework's default folder move to ours.
    presets::adopt_framework_folder();
}

const norve_shell::PluginDescriptor& QuorvaAmpPro::descriptor() {
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid.
    static const norve_shell::PluginDescriptor d{
        .name = std::string(build_settings::PLUGIN_NAME),
        .vendor = std::string(build_settings::VENDOR),
        .url = std::string(build_settings::WEB_ADDRESS),
        .email = "",
        .version = std::string(build_settings::VERSION),
        .identifier = "quorva-amp-pro",
        .bundle_id = std::string(build_settings::BUNDLE_IDENTIFIER),
        .category = "Distortion",
        .plugin_code = "Kqvo",
        .au_type = "aufx",
        .maker_code = "Kstn",
        .preset_folder = std::string(build_settings::PRESET_FOLDER),
    };
    return d;
}

std::span<const norve_shell::BusLayout> QuorvaAmpPro::bus_layouts() {
    // Static because the returned span does not own its elements; a local array would be gone when
    // the caller reads it.
    static const norve_shell::BusLayout layouts[] = {
        {"Main", 2, "Main", 2},
        {"Main", 1, "Main", 2},
        {"Main", 1, "Main", 1},
    };
    return layouts;
}

void QuorvaAmpPro::reset(params::ProParams& params, const norve_core::BufferConfig& config) {
    // The flag here is true for every mode except Offline, while the one render passes to
    // engine.process is true only for Offline. Keep the two opposite senses apart when changing
    // either call.
    engine.reset(params, config.max_block, config.mode != norve_core::ProcessMode::Offline, config.sample_rate);
}

void QuorvaAmpPro::process(params::ProParams& params, norve_core::AudioBuffers& buffers,
                           telemetry::Telemetry& telemetry, const norve_core::ProcessContext& context) {
    // All changes are applied in list order before any audio is rendered, so the whole block is
    // processed with the values they leave, not split at each change.
    for (const auto& change : context.changes) params.set_plain(change.id, change.plain);
    render(params, buffers, telemetry, context);
}

void QuorvaAmpPro::render(params::ProParams& params, norve_core::AudioBuffers& buffers,
                          telemetry::Telemetry& telemetry, const norve_core::ProcessContext& context) {
    // The engine runs its chunk with flush-to-zero and denormals-are-zero and gives the
    // thread its own setting back (dsp/flush_denormals.hpp).
    if (metronome::standalone().load(std::memory_order_relaxed))
        metronome::follow_transport(*params.metronome, context.transport.playing);
    // The metronome has already been given the transport state at this point, so in the standalone
    // case the engine runs this block with the current play state.
    engine.process(params, buffers, telemetry, context.mode == norve_core::ProcessMode::Offline);
}

const norve_shell::PluginClass& quorva_plugin_class() {
    // bus_layouts is called twice to get a begin and an end; that works because both spans view
    // the same static array. The function pointers let the framework create instances and ask for
    // parameter details or supported rates without an existing instance.
    static const norve_shell::PluginClass plugin_class{
        QuorvaAmpPro::descriptor(),
        {QuorvaAmpPro::bus_layouts().begin(), QuorvaAmpPro::bus_layouts().end()},
        &create_instance,
        &params::ProParams::param_infos_static,
        &engine::runs_at,
        engine::MAX_BLOCK,
    };
    return plugin_class;
}
