// A minimal VST3 host for tests: loads a built bundle with dlopen and talks to it only
// through the VST3 interfaces. It supplies what a host supplies (an application context
// with a Linux run loop whose timers the test fires by hand, a component handler that
// records restart requests, parameter change lists, memory streams) and nothing more.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/vstspeaker.h"

namespace test_host {

using namespace Steinberg;

// The size has to come from the type: an array parameter is really a pointer, so sizeof on it
// would give the pointer's size and compare too few bytes.
inline bool same_iid(const void* a, const void* b) { return std::memcmp(a, b, sizeof(TUID)) == 0; }

// Objects the test owns on the stack: reference counts are kept but never free anything.
#define TEST_HOST_REFCOUNT                                                \
    uint32 PLUGIN_API addRef() override { return ++refs; }               \
    uint32 PLUGIN_API release() override { return --refs; }              \
    std::atomic<uint32> refs{1};

// Keeps what the plug-in registers and calls it when the test says so; no thread or clock is
// involved. Each registration holds one reference on its handler until the matching unregister
// call gives it back.
struct RunLoop final : Linux::IRunLoop {
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (same_iid(iid, FUnknown_iid) || same_iid(iid, Linux::IRunLoop_iid)) {
            addRef();
            *obj = static_cast<Linux::IRunLoop*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    TEST_HOST_REFCOUNT
    tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) override {
        handler->addRef();
        handlers.emplace_back(handler, fd);
        return kResultOk;
    }
    tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* handler) override {
        // Removes the first match and returns at once, as erase invalidates the iterator. A
        // handler registered for two descriptors therefore needs two calls.
        for (auto it = handlers.begin(); it != handlers.end(); ++it)
            if (it->first == handler) {
                // Taken out of the list before the release, which may destroy the handler, so the
                // list holds no pointer to a dead object.
                handlers.erase(it);
                handler->release();
                return kResultOk;
            }
        return kInvalidArgument;
    }
    // The interval is ignored: timers run when fire() is called, however short or long a period
    // was asked for.
    tresult PLUGIN_API registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval) override {
        handler->addRef();
        timers.push_back(handler);
        return kResultOk;
    }
    tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* handler) override {
        for (auto it = timers.begin(); it != timers.end(); ++it)
            if (*it == handler) {
                timers.erase(it);
                handler->release();
                return kResultOk;
            }
        return kInvalidArgument;
    }
    void fire() {
        // Walks a copy, because a callback may register or unregister timers and so change the
        // list under the loop. A timer added during the round waits for the next fire().
        for (auto* t : std::vector<Linux::ITimerHandler*>(timers)) t->onTimer();
    }
    // What a host's loop does when a watched descriptor is readable (here: always).
    void wake() {
        // A copy for the same reason as in fire(). Each handler gets the descriptor it was
        // registered with.
        for (auto [h, fd] : std::vector<std::pair<Linux::IEventHandler*, Linux::FileDescriptor>>(handlers)) h->onFDIsSet(fd);
    }
    std::vector<Linux::ITimerHandler*> timers;
    std::vector<std::pair<Linux::IEventHandler*, Linux::FileDescriptor>> handlers;
};

// The frame a host puts around a plug-in view: it offers the run loop (as hosts do through
// IPlugFrame) and grants every resize request, telling the view its new size.
struct PlugFrame final : IPlugFrame {
    // The loop may be null, which gives a frame that offers no run loop.
    explicit PlugFrame(RunLoop* loop) : loop(loop) {}
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (same_iid(iid, FUnknown_iid) || same_iid(iid, IPlugFrame_iid)) {
            addRef();
            *obj = static_cast<IPlugFrame*>(this);
            return kResultOk;
        }
        // The loop answers for itself, so the reference is counted on the loop and not on this
        // frame.
        if (loop && same_iid(iid, Linux::IRunLoop_iid)) return loop->queryInterface(iid, obj);
        *obj = nullptr;
        return kNoInterface;
    }
    TEST_HOST_REFCOUNT
    tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* size) override {
        // Recorded before the view is told, so nested requests made from onSize() are listed in
        // the order they came. The view's own result becomes the answer to the request.
        requests.push_back(*size);
        return view->onSize(size);
    }
    RunLoop* loop;
    std::vector<ViewRect> requests;
};

// The context handed to a plug-in's initialize(). Like the frame, it passes on the run loop if it
// has one, so a plug-in can find the loop before any view exists.
struct HostApplication final : Vst::IHostApplication {
    explicit HostApplication(RunLoop* loop) : loop(loop) {}
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (same_iid(iid, FUnknown_iid) || same_iid(iid, Vst::IHostApplication_iid)) {
            addRef();
            *obj = static_cast<Vst::IHostApplication*>(this);
            return kResultOk;
        }
        if (loop && same_iid(iid, Linux::IRunLoop_iid)) return loop->queryInterface(iid, obj);
        *obj = nullptr;
        return kNoInterface;
    }
    TEST_HOST_REFCOUNT
    tresult PLUGIN_API getName(Vst::String128 name) override {
        const char16_t text[] = u"test host";
        // sizeof counts bytes and includes the terminator: ten char16_t, 20 bytes, well within the
        // 128 characters of the target.
        std::memcpy(name, text, sizeof(text));
        return kResultOk;
    }
    // No host-made objects are on offer, so a plug-in that asks for a message object must cope
    // with the refusal.
    tresult PLUGIN_API createInstance(TUID, TUID, void** obj) override {
        *obj = nullptr;
        return kResultFalse;
    }
    RunLoop* loop;
};

// Records what the plug-in reports and accepts everything; nothing is sent back to the controller.
struct ComponentHandler final : Vst::IComponentHandler {
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (same_iid(iid, FUnknown_iid) || same_iid(iid, Vst::IComponentHandler_iid)) {
            addRef();
            *obj = static_cast<Vst::IComponentHandler*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    TEST_HOST_REFCOUNT
    // Edits as "begin 7", "perform 7 0.25", "end 7", in the order they came.
    tresult PLUGIN_API beginEdit(Vst::ParamID id) override {
        edits.push_back("begin " + std::to_string(id));
        return kResultOk;
    }
    tresult PLUGIN_API performEdit(Vst::ParamID id, Vst::ParamValue v) override {
        // std::to_string prints six decimals, so 0.25 is recorded as "perform 7 0.250000". For the
        // exact value use the map filled below.
        edits.push_back("perform " + std::to_string(id) + " " + std::to_string(v));
        performed[id] = v;
        return kResultOk;
    }
    tresult PLUGIN_API endEdit(Vst::ParamID id) override {
        edits.push_back("end " + std::to_string(id));
        return kResultOk;
    }
    tresult PLUGIN_API restartComponent(int32 flags) override {
        restarts.push_back(flags);
        // Grows in step with restarts: entry i is the thread that made request i, which lets a
        // test check where a restart came from.
        threads.push_back(std::this_thread::get_id());
        return kResultOk;
    }
    std::vector<int32> restarts;
    std::vector<std::thread::id> threads;
    std::vector<std::string> edits;
    std::map<Vst::ParamID, Vst::ParamValue> performed;  // the last value of each
};

struct ValueQueue final : Vst::IParamValueQueue {
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (same_iid(iid, FUnknown_iid) || same_iid(iid, Vst::IParamValueQueue_iid)) {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    TEST_HOST_REFCOUNT
    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return static_cast<int32>(points.size()); }
    tresult PLUGIN_API getPoint(int32 index, int32& offset, Vst::ParamValue& value) override {
        // The negative check has to come first, since the cast would turn -1 into a huge index. On
        // failure the outputs are left untouched.
        if (index < 0 || static_cast<size_t>(index) >= points.size()) return kInvalidArgument;
        offset = points[static_cast<size_t>(index)].first;
        value = points[static_cast<size_t>(index)].second;
        return kResultOk;
    }
    tresult PLUGIN_API addPoint(int32 offset, Vst::ParamValue value, int32& index) override {
        // The new point goes to the end, so its index is the old count. Points are not sorted by
        // offset; they stay in the order they were added.
        index = static_cast<int32>(points.size());
        points.emplace_back(offset, value);
        return kResultOk;
    }
    Vst::ParamID id = 0;
    std::vector<std::pair<int32, Vst::ParamValue>> points;
};

struct ParameterChanges final : Vst::IParameterChanges {
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (same_iid(iid, FUnknown_iid) || same_iid(iid, Vst::IParameterChanges_iid)) {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    TEST_HOST_REFCOUNT
    int32 PLUGIN_API getParameterCount() override { return static_cast<int32>(queues.size()); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData(int32 index) override {
        // An index out of range gives null and not an error code, so callers have to test the
        // pointer.
        return index >= 0 && static_cast<size_t>(index) < queues.size() ? &queues[static_cast<size_t>(index)] : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData(const Vst::ParamID& id, int32& index) override {
        // Opens a new queue on each call, whether or not the id has one already; add() below is
        // the call that reuses queues.
        index = static_cast<int32>(queues.size());
        queues.emplace_back();
        queues.back().id = id;
        return &queues.back();
    }
    // The test's shortcut. Points for one id share a queue: add(7, 0, 0.1) and add(7, 64, 0.5)
    // give one queue with two points. Pass offsets in rising order, since nothing sorts them.
    void add(Vst::ParamID id, int32 offset, Vst::ParamValue value) {
        for (auto& q : queues)
            if (q.id == id) {
                q.points.emplace_back(offset, value);
                return;
            }
        queues.emplace_back();
        queues.back().id = id;
        queues.back().points.emplace_back(offset, value);
    }
    std::deque<ValueQueue> queues;  // a deque: pointers handed out stay valid
};

// A growable memory stream; write_limit makes writes fail after that many bytes.
struct MemoryStream final : IBStream {
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (same_iid(iid, FUnknown_iid) || same_iid(iid, IBStream_iid)) {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    TEST_HOST_REFCOUNT
    tresult PLUGIN_API read(void* buffer, int32 count, int32* got) override {
        // A negative count reads nothing, and a read near the end is cut short: with 10 bytes, pos
        // 8 and count 4, n is 2. seek() and read() keep pos within the size, so the subtraction
        // cannot wrap.
        const size_t n = std::min(static_cast<size_t>(std::max(count, 0)), bytes.size() - pos);
        if (n > 0) std::memcpy(buffer, bytes.data() + pos, n);
        pos += n;
        // Notes the size asked for and not the size delivered, so a test can see how large a piece
        // the plug-in requests at once.
        largest_read = std::max(largest_read, count);
        // At the end of the data the call still succeeds and reports 0 bytes, so a reader has to
        // check the count to notice the end.
        if (got) *got = static_cast<int32>(n);
        return kResultOk;
    }
    tresult PLUGIN_API write(void* buffer, int32 count, int32* wrote) override {
        size_t n = static_cast<size_t>(std::max(count, 0));
        // Cuts the write to what still fits: limit 10 with 8 held and 5 offered stores 2. The
        // limit must not be set below what the stream already holds, or this difference would wrap
        // around.
        if (bytes.size() + n > write_limit) n = write_limit - bytes.size();
        const auto* p = static_cast<const uint8_t*>(buffer);
        // Appends whatever pos is and does not move it, so a stream that has just been filled
        // reads from its start without a seek.
        bytes.insert(bytes.end(), p, p + n);
        if (wrote) *wrote = static_cast<int32>(n);
        // A partial write still counts as success and shows only in the reported count. Failure
        // comes once nothing fits; writing zero bytes succeeds.
        return n == 0 && count > 0 ? kResultFalse : kResultOk;
    }
    tresult PLUGIN_API seek(int64 to, int32 mode, int64* result) override {
        // Any mode other than set or current counts from the end.
        int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? static_cast<int64>(pos) : static_cast<int64>(bytes.size());
        // Clamped to the data, so seeking cannot leave a gap: from pos 4 of 10 bytes, a step of
        // +20 lands on 10 and one of -20 on 0.
        pos = static_cast<size_t>(std::clamp<int64>(base + to, 0, static_cast<int64>(bytes.size())));
        if (result) *result = static_cast<int64>(pos);
        return kResultOk;
    }
    tresult PLUGIN_API tell(int64* result) override {
        if (result) *result = static_cast<int64>(pos);
        return kResultOk;
    }
    std::vector<uint8_t> bytes;
    size_t pos = 0;
    size_t write_limit = SIZE_MAX;
    int32 largest_read = 0;
};

// The loaded bundle: dlopen, ModuleEntry, the factory; undone in reverse order. Its per-user
// files go to the test process's own home (support/main.cpp).
class Module {
public:
    explicit Module(const char* path) {
        // RTLD_NOW makes an unresolved function fail here and not in the middle of a test.
        // RTLD_LOCAL keeps the bundle's symbols from serving libraries loaded later.
        handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            // ADD_FAILURE marks the test as failed but does not stop it, so the object lives on
            // with a null factory. Check factory() before building a Plugin.
            ADD_FAILURE() << "dlopen " << path << ": " << dlerror();
            return;
        }
        auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(handle_, "ModuleEntry"));
        auto get_factory = reinterpret_cast<IPluginFactory* (*)()>(dlsym(handle_, "GetPluginFactory"));
        // The order matters: the entry function runs only if both symbols were found, and it must
        // have succeeded before the factory is requested.
        if (!entry || !get_factory || !entry(handle_)) {
            ADD_FAILURE() << "module entry points missing";
            return;
        }
        factory_ = get_factory();
    }
    ~Module() {
        // The factory's code lives in the library, so its reference has to go before ModuleExit
        // and dlclose. For the same reason every Plugin must be destroyed before its Module.
        if (factory_) factory_->release();
        if (handle_) {
            if (auto exit = reinterpret_cast<bool (*)()>(dlsym(handle_, "ModuleExit"))) exit();
            dlclose(handle_);
        }
    }
    // A copy would release the factory and close the library twice.
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    void* handle() const { return handle_; }
    IPluginFactory* factory() const { return factory_; }

    template <typename T>
    T* query(FUnknown* from, const TUID iid) const {
        void* obj = nullptr;
        // A null source gives null, so calls can be chained. On success the caller owns one
        // reference and has to release it.
        if (from == nullptr || from->queryInterface(iid, &obj) != kResultOk) return nullptr;
        // The cast is unchecked: iid must be the identifier of T itself.
        return static_cast<T*>(obj);
    }

private:
    void* handle_ = nullptr;
    IPluginFactory* factory_ = nullptr;
};

// One plug-in instance with its processor and controller interfaces.
struct Plugin {
    // Creates the factory's first class, which has to be the audio component. The module must have
    // loaded, and the context should outlive this object because the plug-in may keep it.
    Plugin(const Module& module, FUnknown* context) {
        PClassInfo info{};
        module.factory()->getClassInfo(0, &info);
        void* obj = nullptr;
        if (module.factory()->createInstance(info.cid, Vst::IComponent_iid, &obj) != kResultOk) {
            ADD_FAILURE() << "createInstance failed";
            return;
        }
        component = static_cast<Vst::IComponent*>(obj);
        component->initialize(context);
        processor = module.query<Vst::IAudioProcessor>(component, Vst::IAudioProcessor_iid);
        // Asked of the component itself, so a plug-in whose controller is a separate class leaves
        // this null. The component is initialised before either interface is requested.
        controller = module.query<Vst::IEditController>(component, Vst::IEditController_iid);
        if (controller) controller->initialize(context);
    }
    ~Plugin() {
        if (controller) {
            // Cleared first, so that nothing during shutdown calls a handler the test may already
            // have destroyed. Each of the three pointers carries its own reference and is released
            // separately.
            controller->setComponentHandler(nullptr);
            controller->terminate();
            controller->release();
        }
        if (processor) processor->release();
        if (component) {
            component->terminate();
            component->release();
        }
    }
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    tresult setup(double rate, int32 max_block, int32 mode = Vst::kRealtime) {
        // Samples are 32-bit, matching the buffers process() passes. Call this while the plug-in
        // is inactive; max_block is the largest block that may follow.
        Vst::ProcessSetup s{mode, Vst::kSample32, max_block, rate};
        return processor->setupProcessing(s);
    }
    void start(double rate, int32 max_block) {
        // Returns on failure and leaves the plug-in inactive. ASSERT macros need a void function,
        // so a caller that must know has to check for a fatal failure itself.
        ASSERT_EQ(setup(rate, max_block), kResultOk);
        component->setActive(true);
        processor->setProcessing(true);
    }
    void stop() {
        // The reverse of start(): processing ends before the component is deactivated.
        processor->setProcessing(false);
        component->setActive(false);
    }
    // One block through process(): in is the mono guitar signal fed to every input channel.
    tresult process(const std::vector<float>& in, std::vector<std::vector<float>>& out, int32 in_channels,
                    Vst::IParameterChanges* changes = nullptr, Vst::ProcessContext* context = nullptr) {
        const auto frames = static_cast<int32>(in.size());
        // All input channels point at the same samples. The interface takes non-const pointers,
        // hence the cast; a plug-in that wrote to its inputs would alter the caller's signal.
        std::vector<float*> ins(static_cast<size_t>(in_channels), const_cast<float*>(in.data()));
        std::vector<float*> outs;
        for (auto& ch : out) {
            // The number of vectors in out sets the channel count, and each is sized to the block
            // and cleared, so old output cannot pass for new. The pointer is taken after this,
            // because resizing may move the data.
            ch.assign(in.size(), 0.0f);
            outs.push_back(ch.data());
        }
        Vst::AudioBusBuffers in_bus;
        in_bus.numChannels = in_channels;
        in_bus.channelBuffers32 = ins.data();
        Vst::AudioBusBuffers out_bus;
        out_bus.numChannels = static_cast<int32>(outs.size());
        out_bus.channelBuffers32 = outs.data();
        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        // Comes from in.size(), which must not exceed the max_block given to setup().
        data.numSamples = frames;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &in_bus;
        data.outputs = &out_bus;
        data.inputParameterChanges = changes;
        data.processContext = context;
        return processor->process(data);
    }

    // These stay null when creation fails, and the destructor checks each one. The helpers above
    // do not, so a test should check them first.
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    Vst::IEditController* controller = nullptr;
};

inline std::string utf8(const Vst::TChar* text) {
    std::string out;
    // A full 128-character field need not carry a terminator, so the length is checked before the
    // character is read.
    for (size_t i = 0; i < 128 && text[i]; ++i) out += static_cast<char>(text[i]);  // test texts are ASCII
    return out;
}

}  // namespace test_host
