// The VST3 plug-in instance: one audio effect made of a processor part (IComponent,
// IAudioProcessor) and an edit-controller part (IEditController) around one framework
// shell. Both parts live in one object and share one reference count; the controller is a
// separate interface object only because the two interfaces both have setState/getState
// with different meanings (the component's state is the plug-in's, the controller keeps
// none).
//
// Threads, as VST3 fixes them: everything but process runs on the host's main thread
// (the thread that created the instance); process runs on the audio thread and only
// touches the shell and atomics.
//
// Latency: whenever the latency to report differs from the one the host last heard (from
// getLatencySamples or a restart request), the host is asked to restart with
// kLatencyChanged, always from the main thread. A state load, an activation and a
// processing set-up take the new latency at once and ask from within that very call, so a
// host without a window or run loop (a headless export) never renders with a stale one. A
// change that process sees is asked for at the next main-thread call the host makes
// (getLatencySamples included), or from the host's run loop when it offers one.
#pragma once

#include <atomic>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "norve/shell/shell.hpp"
#include "norve/vst3/gesture_sink.hpp"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace norve_vst3 {

using namespace Steinberg;

class Component;

// Makes the editor view of an instance (view.hpp); null for none. The bundle's entry point
// sets it, so that only the bundle links the windowing code. `gestures` reach the host's
// component handler and live as long as the instance.
using ViewFactory = IPlugView* (*)(const norve_shell::PluginClass& plugin_class,
                                   const std::shared_ptr<norve_core::Params>& params, FUnknown* host_context,
                                   norve_editor::GestureSink* gestures);
void set_view_factory(ViewFactory factory);

class Controller final : public Vst::IEditController, public Linux::ITimerHandler {
public:
    explicit Controller(Component& owner) : owner_(owner) {}

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override;
    uint32 PLUGIN_API release() override;

    tresult PLUGIN_API initialize(FUnknown* context) override;
    tresult PLUGIN_API terminate() override;

    tresult PLUGIN_API setComponentState(IBStream*) override { return kResultOk; }
    tresult PLUGIN_API setState(IBStream*) override { return kResultOk; }
    tresult PLUGIN_API getState(IBStream*) override { return kResultOk; }
    int32 PLUGIN_API getParameterCount() override;
    tresult PLUGIN_API getParameterInfo(int32 index, Vst::ParameterInfo& info) override;
    tresult PLUGIN_API getParamStringByValue(Vst::ParamID id, Vst::ParamValue normalized, Vst::String128 string) override;
    tresult PLUGIN_API getParamValueByString(Vst::ParamID id, Vst::TChar* string, Vst::ParamValue& normalized) override;
    Vst::ParamValue PLUGIN_API normalizedParamToPlain(Vst::ParamID id, Vst::ParamValue normalized) override;
    Vst::ParamValue PLUGIN_API plainParamToNormalized(Vst::ParamID id, Vst::ParamValue plain) override;
    Vst::ParamValue PLUGIN_API getParamNormalized(Vst::ParamID id) override;
    tresult PLUGIN_API setParamNormalized(Vst::ParamID id, Vst::ParamValue value) override;
    tresult PLUGIN_API setComponentHandler(Vst::IComponentHandler* handler) override;
    IPlugView* PLUGIN_API createView(FIDString name) override;

    void PLUGIN_API onTimer() override;

private:
    Component& owner_;
};

class Component final : public Vst::IComponent, public Vst::IAudioProcessor, public Vst::IProcessContextRequirements {
public:
    explicit Component(const norve_shell::PluginClass& plugin_class);
    ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override;
    uint32 PLUGIN_API release() override;

    tresult PLUGIN_API initialize(FUnknown* context) override;
    tresult PLUGIN_API terminate() override;

    tresult PLUGIN_API getControllerClassId(TUID class_id) override;
    tresult PLUGIN_API setIoMode(Vst::IoMode) override { return kResultOk; }
    int32 PLUGIN_API getBusCount(Vst::MediaType type, Vst::BusDirection dir) override;
    tresult PLUGIN_API getBusInfo(Vst::MediaType type, Vst::BusDirection dir, int32 index, Vst::BusInfo& bus) override;
    tresult PLUGIN_API getRoutingInfo(Vst::RoutingInfo&, Vst::RoutingInfo&) override { return kResultFalse; }
    tresult PLUGIN_API activateBus(Vst::MediaType type, Vst::BusDirection dir, int32 index, TBool state) override;
    tresult PLUGIN_API setActive(TBool state) override;
    tresult PLUGIN_API setState(IBStream* state) override;
    tresult PLUGIN_API getState(IBStream* state) override;

    tresult PLUGIN_API setBusArrangements(Vst::SpeakerArrangement* inputs, int32 num_ins,
                                          Vst::SpeakerArrangement* outputs, int32 num_outs) override;
    tresult PLUGIN_API getBusArrangement(Vst::BusDirection dir, int32 index, Vst::SpeakerArrangement& arr) override;
    tresult PLUGIN_API canProcessSampleSize(int32 size) override;
    uint32 PLUGIN_API getLatencySamples() override;
    tresult PLUGIN_API setupProcessing(Vst::ProcessSetup& setup) override;
    tresult PLUGIN_API setProcessing(TBool) override { return kResultOk; }
    tresult PLUGIN_API process(Vst::ProcessData& data) override;
    uint32 PLUGIN_API getTailSamples() override;

    uint32 PLUGIN_API getProcessContextRequirements() override;

    // The restart request when the latency differs from the one the host last heard, made
    // only on the main thread.
    void restart_if_needed();

private:
    friend class Controller;

    void attach_host(FUnknown* context);
    void detach_host();
    void collect_changes(Vst::IParameterChanges& changes);
    bool load_state(std::span<const uint8_t> bytes);
    std::optional<std::vector<uint8_t>> save_state();

    std::atomic<uint32> refs_{1};
    norve_shell::Shell shell_;
    Controller controller_{*this};
    const std::thread::id main_thread_;

    FUnknown* host_context_ = nullptr;
    Linux::IRunLoop* run_loop_ = nullptr;
    Vst::IComponentHandler* handler_ = nullptr;
    HandlerGestures gestures_{handler_};  // the editor's edits, to whichever handler is set
    int initialized_ = 0;  // the host may initialise the component and the controller part

    norve_core::BufferConfig setup_{44100.0, 8192, norve_core::ProcessMode::Realtime};
    bool active_ = false;
    // The latency the host was last told, by getLatencySamples or by a restart request.
    std::atomic<uint32> heard_latency_;
};

}  // namespace norve_vst3
