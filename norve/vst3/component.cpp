/*
 * Turns a host's VST3 calls into calls on one shell, which holds the parameters, bus layout, state
 * and latency. Controller answers parameter and editor calls from its owner's shell and sends
 * identity, lifetime and initialisation back to Component. For a block, process drops the old
 * changes, has collect_changes queue the new ones, wraps the host's buffers in spans and hands
 * them to the shell. Many main-thread calls also pass through restart_if_needed, which compares
 * the shell's latency with heard_latency_. Layout and set-up are refused while active, so they
 * come before setActive.
 */
#include "norve/vst3/component.hpp"

#include <algorithm>
#include <cstring>

#include "norve/vst3/stream.hpp"
#include "norve/vst3/strings.hpp"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "pluginterfaces/vst/vstspeaker.h"

namespace norve_vst3 {

namespace {

// A state larger than this is not ours: nothing this plug-in saves comes near it.
constexpr size_t MAX_STATE_BYTES = size_t{64} << 20;
// How often the host's run loop lets us look for a pending restart request.
constexpr Linux::TimerInterval RESTART_POLL_MS = 50;

// The parameters decay to pointers, so the length is taken from the type TUID: all 16 bytes are
// compared, not the size of a pointer.
bool same_iid(const TUID a, const TUID b) { return std::memcmp(a, b, sizeof(TUID)) == 0; }

// Every count other than 1 becomes stereo. This is only right because register_class stops the
// program for layouts outside one or two channels per bus.
Vst::SpeakerArrangement arrangement_of(uint32_t channels) {
    return channels == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
}

// Used both for the set-up and for each block, so the two agree on the mapping. A mode value not
// listed here runs as Realtime.
norve_core::ProcessMode mode_of(int32 vst_mode) {
    switch (vst_mode) {
        case Vst::kPrefetch: return norve_core::ProcessMode::Buffered;
        case Vst::kOffline: return norve_core::ProcessMode::Offline;
        default: return norve_core::ProcessMode::Realtime;
    }
}

}  // namespace

// ---- Controller: forwards identity and lifetime to the component -------------------------

tresult PLUGIN_API Controller::queryInterface(const TUID iid, void** obj) { return owner_.queryInterface(iid, obj); }
// The count is the component's, so a host that holds only the controller interface still keeps the
// whole object alive, and the last release through either part deletes both.
uint32 PLUGIN_API Controller::addRef() { return owner_.addRef(); }
uint32 PLUGIN_API Controller::release() { return owner_.release(); }

// Both parts count into the same initialized_, so initialising the controller after the component
// does not attach the host a second time.
tresult PLUGIN_API Controller::initialize(FUnknown* context) { return owner_.initialize(context); }
tresult PLUGIN_API Controller::terminate() { return owner_.terminate(); }

int32 PLUGIN_API Controller::getParameterCount() { return static_cast<int32>(owner_.shell_.infos().size()); }

// Index is a position in the shell's list, while the other parameter calls take the id reported
// here. An index below zero or past the end leaves the host's struct untouched.
tresult PLUGIN_API Controller::getParameterInfo(int32 index, Vst::ParameterInfo& out) {
    const auto& infos = owner_.shell_.infos();
    if (index < 0 || static_cast<size_t>(index) >= infos.size()) return kInvalidArgument;
    const auto& info = infos[static_cast<size_t>(index)];
    out.id = info.id;
    copy_utf16(out.title, 128, info.name);
    copy_utf16(out.shortTitle, 128, info.short_name);
    copy_utf16(out.units, 128, norve_core::unit_text(info.unit));
    out.stepCount = static_cast<int32>(norve_core::step_count(info));
    out.defaultNormalizedValue = norve_core::normalize(info.range, info.default_value);
    out.unitId = Vst::kRootUnitId;
    // The struct comes from the host with unknown content, so the flags are cleared before the
    // bits are added one by one.
    out.flags = 0;
    if (info.flags & norve_core::flags::automatable) out.flags |= Vst::ParameterInfo::kCanAutomate;
    if (info.flags & norve_core::flags::read_only) out.flags |= Vst::ParameterInfo::kIsReadOnly;
    if (info.flags & norve_core::flags::hidden) out.flags |= Vst::ParameterInfo::kIsHidden;
    if (info.flags & norve_core::flags::bypass) out.flags |= Vst::ParameterInfo::kIsBypass;
    return kResultOk;
}

tresult PLUGIN_API Controller::getParamStringByValue(Vst::ParamID id, Vst::ParamValue normalized,
                                                     Vst::String128 string) {
    const auto* info = owner_.shell_.find_info(id);
    if (info == nullptr || string == nullptr) return kInvalidArgument;
    // The formatter takes a plain value, so the host's normalized one is first mapped back through
    // the parameter's range. getParamValueByString goes the opposite way: text, plain value,
    // normalized value.
    const auto text = owner_.shell_.params().format_value(id, norve_core::denormalize(info->range, normalized));
    if (!text) return kResultFalse;
    copy_utf16(string, 128, *text);
    return kResultOk;
}

tresult PLUGIN_API Controller::getParamValueByString(Vst::ParamID id, Vst::TChar* string,
                                                     Vst::ParamValue& normalized) {
    const auto* info = owner_.shell_.find_info(id);
    if (info == nullptr || string == nullptr) return kInvalidArgument;
    const auto plain = owner_.shell_.params().parse_value(id, to_utf8(string, 128));
    if (!plain) return kResultFalse;
    normalized = norve_core::normalize(info->range, *plain);
    return kResultOk;
}

// The signature has no room for an error, so an unknown id gets its value back unchanged, here and
// in plainParamToNormalized.
Vst::ParamValue PLUGIN_API Controller::normalizedParamToPlain(Vst::ParamID id, Vst::ParamValue normalized) {
    const auto* info = owner_.shell_.find_info(id);
    return info ? norve_core::denormalize(info->range, normalized) : normalized;
}

Vst::ParamValue PLUGIN_API Controller::plainParamToNormalized(Vst::ParamID id, Vst::ParamValue plain) {
    const auto* info = owner_.shell_.find_info(id);
    return info ? norve_core::normalize(info->range, plain) : plain;
}

Vst::ParamValue PLUGIN_API Controller::getParamNormalized(Vst::ParamID id) {
    owner_.restart_if_needed();
    return owner_.shell_.params().get_normalized(id).value_or(0.0);
}

// The latency check runs before the edit, so it reports only what was already pending. A latency
// change caused by this value is picked up by a later main-thread call or timer tick.
tresult PLUGIN_API Controller::setParamNormalized(Vst::ParamID id, Vst::ParamValue value) {
    owner_.restart_if_needed();
    if (owner_.shell_.find_info(id) == nullptr) return kInvalidArgument;
    owner_.shell_.params().set_normalized(id, value);
    return kResultOk;
}

tresult PLUGIN_API Controller::setComponentHandler(Vst::IComponentHandler* handler) {
    if (handler == owner_.handler_) return kResultOk;
    // The new handler is retained before the old one is released. Passing the current handler
    // returned early above, so its count stays balanced; null simply drops the old one.
    if (handler) handler->addRef();
    if (owner_.handler_) owner_.handler_->release();
    owner_.handler_ = handler;
    // While no handler was set, restart_if_needed left any latency difference pending, so the new
    // handler can be told about it at once.
    owner_.restart_if_needed();
    return kResultOk;
}

namespace {
std::atomic<ViewFactory> view_factory{nullptr};
}

void set_view_factory(ViewFactory factory) { view_factory.store(factory); }

// The one view is the editor; without a view factory (a build without windows) or an
// editor the host shows its generic parameter view.
IPlugView* PLUGIN_API Controller::createView(FIDString name) {
    // Read once into a local, so that the null check and the call below use the same pointer even
    // if set_view_factory runs in between.
    ViewFactory factory = view_factory.load();
    if (name == nullptr || std::strcmp(name, Vst::ViewType::kEditor) != 0 || factory == nullptr) return nullptr;
    return factory(owner_.shell_.plugin_class(), owner_.shell_.shared_params(), owner_.host_context_,
                   &owner_.gestures_);
}

// Called by the host's run loop about every 50 ms while the timer from attach_host is registered;
// this reports changes when the host makes no calls of its own.
void PLUGIN_API Controller::onTimer() { owner_.restart_if_needed(); }

// ---- Component ----------------------------------------------------------------------------

Component::Component(const norve_shell::PluginClass& plugin_class)
    : shell_(plugin_class), main_thread_(std::this_thread::get_id()), heard_latency_(shell_.latency()) {}

// Covers a host that releases the instance without a matching terminate. After a normal terminate,
// detach_host finds null pointers and does nothing.
Component::~Component() {
    detach_host();
    if (handler_) handler_->release();
}

// Each interface is a different base or member with its own address, so the pointer must be cast
// to the exact type asked for before it becomes void*. FUnknown always resolves to the IComponent
// base, which gives both parts one identity.
tresult PLUGIN_API Component::queryInterface(const TUID iid, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    void* found = nullptr;
    if (same_iid(iid, FUnknown_iid) || same_iid(iid, IPluginBase_iid) || same_iid(iid, Vst::IComponent_iid))
        found = static_cast<Vst::IComponent*>(this);
    else if (same_iid(iid, Vst::IAudioProcessor_iid))
        found = static_cast<Vst::IAudioProcessor*>(this);
    else if (same_iid(iid, Vst::IProcessContextRequirements_iid))
        found = static_cast<Vst::IProcessContextRequirements*>(this);
    else if (same_iid(iid, Vst::IEditController_iid))
        found = static_cast<Vst::IEditController*>(&controller_);
    else if (same_iid(iid, Linux::ITimerHandler_iid))
        found = static_cast<Linux::ITimerHandler*>(&controller_);
    if (found == nullptr) {
        *obj = nullptr;
        return kNoInterface;
    }
    // Counted on the component even when the pointer handed out belongs to controller_, since the
    // controller has no count of its own.
    addRef();
    *obj = found;
    return kResultOk;
}

// Relaxed order is enough, because whoever adds a reference already holds one and the object
// cannot vanish meanwhile.
uint32 PLUGIN_API Component::addRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

// The acquire-release order makes writes done by other holders before their release visible to the
// thread that deletes. The result is kept in a local because no member may be read after the
// delete.
uint32 PLUGIN_API Component::release() {
    const uint32 left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}

tresult PLUGIN_API Component::initialize(FUnknown* context) {
    // Only the step from 0 to 1 attaches. With both parts initialised the count goes 0, 1, 2, and
    // terminate detaches on the second call, when it returns to 0.
    if (initialized_++ == 0) attach_host(context);
    return kResultOk;
}

tresult PLUGIN_API Component::terminate() {
    // The test for a positive count absorbs surplus terminate calls, which would otherwise push it
    // below zero and stop the next initialize from attaching.
    if (initialized_ > 0 && --initialized_ == 0) detach_host();
    return kResultOk;
}

void Component::attach_host(FUnknown* context) {
    if (context == nullptr) return;
    context->addRef();
    host_context_ = context;
    // A host that shares its Linux run loop lets the restart request reach it without
    // waiting for the host's next call.
    void* loop = nullptr;
    if (context->queryInterface(Linux::IRunLoop_iid, &loop) == kResultOk && loop != nullptr) {
        run_loop_ = static_cast<Linux::IRunLoop*>(loop);
        // The reference from queryInterface is kept only if the timer was accepted. A non-null
        // run_loop_ therefore means a registered timer, which detach_host relies on when it
        // unregisters.
        if (run_loop_->registerTimer(&controller_, RESTART_POLL_MS) != kResultOk) {
            run_loop_->release();
            run_loop_ = nullptr;
        }
    }
}

void Component::detach_host() {
    if (run_loop_) {
        // The timer goes first, while the run loop is still held; a timer left registered could
        // call into controller_ after the component is deleted.
        run_loop_->unregisterTimer(&controller_);
        run_loop_->release();
        run_loop_ = nullptr;
    }
    if (host_context_) {
        host_context_->release();
        host_context_ = nullptr;
    }
}

// There is no separate controller class to create: the host gets the controller by asking this
// object for IEditController.
tresult PLUGIN_API Component::getControllerClassId(TUID) { return kResultFalse; }

int32 PLUGIN_API Component::getBusCount(Vst::MediaType type, Vst::BusDirection) {
    return type == Vst::kAudio ? 1 : 0;
}

tresult PLUGIN_API Component::getBusInfo(Vst::MediaType type, Vst::BusDirection dir, int32 index, Vst::BusInfo& bus) {
    if (type != Vst::kAudio || index != 0) return kInvalidArgument;
    // Read from the layout in force, so the answer can change after a successful
    // setBusArrangements.
    const auto& layout = shell_.plugin_class().bus_layouts[shell_.layout()];
    const bool input = dir == Vst::kInput;
    bus.mediaType = Vst::kAudio;
    bus.direction = dir;
    bus.channelCount = static_cast<int32>(input ? layout.input_channels : layout.output_channels);
    copy_utf16(bus.name, 128, input ? layout.input_name : layout.output_name);
    bus.busType = Vst::kMain;
    bus.flags = Vst::BusInfo::kDefaultActive;
    return kResultOk;
}

tresult PLUGIN_API Component::activateBus(Vst::MediaType type, Vst::BusDirection, int32 index, TBool) {
    return type == Vst::kAudio && index == 0 ? kResultOk : kInvalidArgument;
}

tresult PLUGIN_API Component::setActive(TBool state) {
    restart_if_needed();
    // A set-up without a sample rate (setupProcessing refused it) fails activation too; the
    // instance stays inactive and silent.
    if (state != 0 && !shell_.reset(setup_)) return kResultFalse;
    // Set before the final restart_if_needed, which settles the latency itself only while active_
    // is false. Deactivation skips the reset above and so always gets this far.
    active_ = state != 0;
    shell_.set_active(active_);
    restart_if_needed();  // last: a host may reactivate from within its restart handling
    return kResultOk;
}

tresult PLUGIN_API Component::setState(IBStream* state) {
    restart_if_needed();
    if (state == nullptr) return kInvalidArgument;
    const auto bytes = read_all(*state, MAX_STATE_BYTES);
    if (!bytes) return kResultFalse;
    // An empty stream counts as success and leaves the current settings as they are; only a failed
    // read or a refused state is an error.
    if (bytes->empty()) return kResultOk;
    if (!load_state(*bytes)) return kResultFalse;
    restart_if_needed();
    return kResultOk;
}

tresult PLUGIN_API Component::getState(IBStream* state) {
    restart_if_needed();
    if (state == nullptr) return kInvalidArgument;
    const auto bytes = save_state();
    // With nothing to save, the stream is left unwritten and the call still succeeds. setState
    // accepts the resulting empty stream.
    if (!bytes) return kResultOk;
    return write_all(*state, *bytes) ? kResultOk : kResultFalse;
}

bool Component::load_state(std::span<const uint8_t> bytes) { return shell_.load_state(bytes); }
std::optional<std::vector<uint8_t>> Component::save_state() { return shell_.save_state(); }

tresult PLUGIN_API Component::setBusArrangements(Vst::SpeakerArrangement* inputs, int32 num_ins,
                                                 Vst::SpeakerArrangement* outputs, int32 num_outs) {
    if (active_ || num_ins != 1 || num_outs != 1 || inputs == nullptr || outputs == nullptr) return kResultFalse;
    const auto& layouts = shell_.plugin_class().bus_layouts;
    for (size_t i = 0; i < layouts.size(); ++i) {
        // Both directions must match the same layout, and the first match wins. Mono in with
        // stereo out skips a 2/2 layout and takes a 1/2 one. Without a match the old layout stays.
        if (inputs[0] == arrangement_of(layouts[i].input_channels) &&
            outputs[0] == arrangement_of(layouts[i].output_channels)) {
            shell_.set_layout(i);
            return kResultOk;
        }
    }
    return kResultFalse;
}

tresult PLUGIN_API Component::getBusArrangement(Vst::BusDirection dir, int32 index, Vst::SpeakerArrangement& arr) {
    if (index != 0) return kInvalidArgument;
    const auto& layout = shell_.plugin_class().bus_layouts[shell_.layout()];
    arr = arrangement_of(dir == Vst::kInput ? layout.input_channels : layout.output_channels);
    return kResultOk;
}

tresult PLUGIN_API Component::canProcessSampleSize(int32 size) {
    return size == Vst::kSample32 ? kResultOk : kResultFalse;
}

uint32 PLUGIN_API Component::getLatencySamples() {
    restart_if_needed();
    const uint32 latency = shell_.latency();
    // Without a handler, restart_if_needed returns before recording anything, so the value is
    // noted here; the host is then not asked to restart for a latency it has just read.
    heard_latency_.store(latency, std::memory_order_relaxed);
    return latency;
}

uint32 PLUGIN_API Component::getTailSamples() { return shell_.tail(); }

tresult PLUGIN_API Component::setupProcessing(Vst::ProcessSetup& setup) {
    if (active_ || setup.symbolicSampleSize != Vst::kSample32) return kResultFalse;
    // Kept even when refused, so that a later activation fails too instead of running
    // at an earlier rate the host no longer means.
    setup_.sample_rate = setup.sampleRate;
    // A negative maximum becomes 0 before the cast; -1 would otherwise turn into 4294967295
    // samples.
    setup_.max_block = static_cast<uint32_t>(std::max<int32>(setup.maxSamplesPerBlock, 0));
    setup_.mode = mode_of(setup.processMode);
    // The shell refuses only what is no rate at all (NaN, infinite, zero or negative): the
    // host's argument is at fault.
    if (!shell_.reset(setup_)) return kInvalidArgument;
    restart_if_needed();
    return kResultOk;
}

uint32 PLUGIN_API Component::getProcessContextRequirements() {
    return Vst::IProcessContextRequirements::kNeedTransportState;
}

// Gathers the block's changes queue by queue. If a host sends more points than the shell
// holds, the last point of every queue is kept (it is where the parameter ends up) and
// earlier points go first.
void Component::collect_changes(Vst::IParameterChanges& changes) {
    const int32 queues = std::max<int32>(changes.getParameterCount(), 0);
    for (int32 q = 0; q < queues; ++q) {
        Vst::IParamValueQueue* queue = changes.getParameterData(q);
        if (queue == nullptr) continue;
        const int32 points = queue->getPointCount();
        if (points <= 0) continue;
        const size_t room = shell_.change_room();
        // Holds back one slot for each queue still to come. With room for 10 and three queues of
        // 20 points, the first takes 8 (points 12 to 19) and the others one each. The cap at room
        // keeps the subtraction below from wrapping.
        const size_t later = std::min(static_cast<size_t>(queues - q - 1), room);
        const size_t allowed = room - later;
        // Happens when the queues outnumber the room: with 2 slots and 4 queues, the first two are
        // skipped and the last two get one slot each.
        if (allowed == 0) continue;
        const auto take = static_cast<int32>(std::min(static_cast<size_t>(points), allowed));
        const Vst::ParamID id = queue->getParameterId();
        for (int32 p = points - take; p < points; ++p) {
            int32 offset = 0;
            Vst::ParamValue value = 0.0;
            if (queue->getPoint(p, offset, value) != kResultOk) continue;
            shell_.add_change(static_cast<uint32_t>(std::max(offset, 0)), id, value);
        }
    }
}

tresult PLUGIN_API Component::process(Vst::ProcessData& data) {
    if (data.symbolicSampleSize != Vst::kSample32) return kResultFalse;
    if (data.numSamples < 0) return kInvalidArgument;
    // Must come before collecting, or the last block's points would be applied again and take up
    // room.
    shell_.clear_changes();
    if (data.inputParameterChanges) collect_changes(*data.inputParameterChanges);

    // Only the first bus of each direction is used. A missing bus or buffer leaves its span empty,
    // and the shell is still called, so parameter changes reach it without audio.
    std::span<const float* const> inputs;
    std::span<float* const> outputs;
    if (data.numInputs > 0 && data.inputs && data.inputs[0].channelBuffers32 && data.inputs[0].numChannels > 0)
        inputs = {data.inputs[0].channelBuffers32, static_cast<size_t>(data.inputs[0].numChannels)};
    if (data.numOutputs > 0 && data.outputs && data.outputs[0].channelBuffers32 && data.outputs[0].numChannels > 0)
        outputs = {data.outputs[0].channelBuffers32, static_cast<size_t>(data.outputs[0].numChannels)};

    norve_core::Transport transport;
    if (data.processContext) transport.playing = (data.processContext->state & Vst::ProcessContext::kPlaying) != 0;

    // A latency change is reported from the main thread (restart_if_needed).
    (void)shell_.process_block(inputs, outputs, static_cast<uint32_t>(data.numSamples), transport,
                               mode_of(data.processMode));
    // Zero marks no channel as silent, so the host does not skip the output, whatever it holds.
    if (data.numOutputs > 0 && data.outputs) data.outputs[0].silenceFlags = 0;
    return kResultOk;
}

// The host hears the new value before it is asked: a host that reads the latency again from
// within restartComponent gets it, and one that calls back into the component finds
// nothing left to report.
void Component::restart_if_needed() {
    if (std::this_thread::get_id() != main_thread_) return;
    // No block runs while inactive, so an edit the host made through the controller part
    // moves the latency only here.
    if (!active_) shell_.settle_latency();
    if (handler_ == nullptr) return;
    const uint32 latency = shell_.latency();
    // If the host last heard 0 and the latency is now 512, the exchange stores 512, returns 0 and
    // the request goes out; a nested call then gets 512 back and stays quiet.
    if (heard_latency_.exchange(latency, std::memory_order_relaxed) != latency)
        handler_->restartComponent(Vst::kLatencyChanged);
}

}  // namespace norve_vst3
