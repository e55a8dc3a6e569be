/*
 * Implements the view as one reference-counted object that is also the run loop's timer and event
 * handler. create_editor_view builds the editor app before the view, so getSize can answer before
 * a window exists. attached moves that app into a Host, registers both handlers and runs a first
 * tick; after that onTimer and onFDIsSet lead to tick. removed and the destructor both end in
 * close, which unregisters the handlers and destroys the Host. The resize path writes size_ and
 * the size queries read it.
 */
#include "norve/vst3/view.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "norve/editor/host.hpp"

namespace norve_vst3 {

using namespace Steinberg;

namespace {

constexpr Linux::TimerInterval FRAME_MS = 16;  // about 60 frames a second

bool same_iid(const TUID a, const TUID b) { return std::memcmp(a, b, sizeof(TUID)) == 0; }

// The steady clock does not jump when the system time is set, so the times given to the editor
// host do not run backwards.
double now_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class View final : public IPlugView, public Linux::ITimerHandler, public Linux::IEventHandler {
public:
    View(const norve_shell::PluginClass& plugin_class, std::shared_ptr<norve_core::Params> params,
         FUnknown* host_context, norve_editor::GestureSink* gestures, norve_editor::EditorSetup setup)
        : class_(plugin_class), params_(std::move(params)), host_context_(host_context), gestures_(gestures),
          setup_(std::move(setup)) {
        // The view holds its own reference until the destructor, because find_run_loop queries the
        // context at a later attach.
        if (host_context_ != nullptr) host_context_->addRef();
        // setup_.app must not be null here; create_editor_view tests it before construction.
        size_ = norve_editor::physical_size(setup_.app->logical_size(), setup_.app->zoom());
    }
    ~View() {
        close();
        if (host_context_ != nullptr) host_context_->release();
    }

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (obj == nullptr) return kInvalidArgument;
        void* found = nullptr;
        // FUnknown is inherited through three bases, so one must be chosen. Answering with the
        // IPlugView pointer gives the same FUnknown address at each request, which hosts may use
        // to compare objects.
        if (same_iid(iid, FUnknown_iid) || same_iid(iid, IPlugView_iid)) found = static_cast<IPlugView*>(this);
        else if (same_iid(iid, Linux::ITimerHandler_iid)) found = static_cast<Linux::ITimerHandler*>(this);
        else if (same_iid(iid, Linux::IEventHandler_iid)) found = static_cast<Linux::IEventHandler*>(this);
        *obj = found;
        if (found == nullptr) return kNoInterface;
        addRef();
        return kResultOk;
    }
    uint32 PLUGIN_API addRef() override { return ++refs_; }
    uint32 PLUGIN_API release() override {
        // The count is kept in a local because refs_ no longer exists after delete this.
        uint32 left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    tresult PLUGIN_API isPlatformTypeSupported(FIDString type) override {
        return type != nullptr && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
    }

    tresult PLUGIN_API attached(void* parent, FIDString type) override {
        // A host_ that is still set means the view is open; another attach is refused until
        // removed has run.
        if (isPlatformTypeSupported(type) != kResultTrue || parent == nullptr || host_ != nullptr) return kResultFalse;
        // The loop comes with a reference. The failures after the null test release it, and
        // success keeps it in run_loop_ for close to release.
        Linux::IRunLoop* loop = find_run_loop();
        if (loop == nullptr) {
            std::fprintf(stderr, "norve: the host offers no run loop, so the editor cannot open\n");
            return kResultFalse;
        }
        if (setup_.app == nullptr) setup_ = class_.editor(params_);  // attached again after removed
        if (setup_.app == nullptr) {
            loop->release();
            return kResultFalse;
        }
        norve_editor::HostOptions options;
        options.parent = reinterpret_cast<uintptr_t>(parent);
        options.gpu_failure_message = setup_.gpu_failure_message;
        options.params = params_.get();
        options.gestures = gestures_;
        options.request_resize = [this](uint32_t width, uint32_t height) { return ask_host_to_resize({width, height}); };
        std::string error;
        // The app moves into the host. An empty setup_.app at the next attach is what makes
        // attached build a new editor.
        host_ = norve_editor::Host::open(std::move(setup_.app), options, error);
        if (host_ == nullptr) {
            std::fprintf(stderr, "norve: the editor window could not open: %s\n", error.c_str());
            loop->release();
            return kResultFalse;
        }
        size_ = host_->size();
        // The callbacks capture this, which holds because the destructor calls close and so
        // destroys host_ before the view is gone.
        host_->on_resized = [this](norve_editor::PhysicalSize size) { ask_host_to_resize(size); };
        // Stored after the window has opened, so outside this function a non-null run_loop_ means
        // that both handlers were registered and close has to take them back.
        run_loop_ = loop;
        run_loop_->registerTimer(this, FRAME_MS);
        run_loop_->registerEventHandler(this, host_->window().connection_fd());
        host_->tick(now_seconds());
        return kResultOk;
    }

    tresult PLUGIN_API removed() override {
        close();
        return kResultOk;
    }

    tresult PLUGIN_API onWheel(float) override { return kResultFalse; }  // the window has its own input
    tresult PLUGIN_API onKeyDown(char16, int16, int16) override { return kResultFalse; }
    tresult PLUGIN_API onKeyUp(char16, int16, int16) override { return kResultFalse; }

    tresult PLUGIN_API getSize(ViewRect* size) override {
        if (size == nullptr) return kInvalidArgument;
        *size = ViewRect(0, 0, static_cast<int32>(size_.width), static_cast<int32>(size_.height));
        return kResultOk;
    }
    // The host tells the size it gave the frame; ours follows the zoom alone.
    tresult PLUGIN_API onSize(ViewRect* size) override { return size == nullptr ? kInvalidArgument : kResultOk; }
    tresult PLUGIN_API onFocus(TBool) override { return kResultOk; }
    tresult PLUGIN_API setFrame(IPlugFrame* frame) override {
        frame_ = frame;
        return kResultOk;
    }
    tresult PLUGIN_API canResize() override { return kResultFalse; }
    tresult PLUGIN_API checkSizeConstraint(ViewRect* rect) override {
        if (rect == nullptr) return kInvalidArgument;
        // The top-left corner stays and the size is replaced: left 10 with a width of 800 gives
        // right 810, whatever the host proposed.
        rect->right = rect->left + static_cast<int32>(size_.width);
        rect->bottom = rect->top + static_cast<int32>(size_.height);
        return kResultOk;
    }

    void PLUGIN_API onTimer() override { tick(); }
    void PLUGIN_API onFDIsSet(Linux::FileDescriptor) override { tick(); }

private:
    // Returns a run loop with a reference that the caller must release, or null when neither
    // source offers one.
    Linux::IRunLoop* find_run_loop() {
        Linux::IRunLoop* loop = nullptr;
        // Hosts hand the run loop through the plug-in frame; some through their application.
        if (frame_ != nullptr && frame_->queryInterface(Linux::IRunLoop_iid, reinterpret_cast<void**>(&loop)) == kResultOk &&
            loop != nullptr)
            return loop;
        // Cleared because the query that did not succeed may have left a value behind.
        loop = nullptr;
        if (host_context_ != nullptr &&
            host_context_->queryInterface(Linux::IRunLoop_iid, reinterpret_cast<void**>(&loop)) == kResultOk)
            return loop;
        return nullptr;
    }

    void tick() {
        // Besides a closed editor, this turns away a call that arrives inside a running tick, such
        // as a timer fired while the host handles resizeView.
        if (host_ == nullptr || ticking_) return;
        ticking_ = true;  // resizeView may call back into the view
        host_->tick(now_seconds());
        ticking_ = false;
    }

    // True when the host took the new size.
    bool ask_host_to_resize(norve_editor::PhysicalSize size) {
        // Recorded before resizeView, so a host that asks getSize or checkSizeConstraint from
        // inside that call gets the new size.
        size_ = size;
        if (frame_ == nullptr) return false;
        ViewRect rect(0, 0, static_cast<int32>(size.width), static_cast<int32>(size.height));
        return frame_->resizeView(this, &rect) == kResultOk;
    }

    void close() {
        // The handlers go first: the descriptor being watched belongs to the window inside host_,
        // and no tick should be started on a host that is being destroyed. A second call finds
        // both pointers null and does nothing.
        if (run_loop_ != nullptr) {
            run_loop_->unregisterEventHandler(this);
            run_loop_->unregisterTimer(this);
            run_loop_->release();
            run_loop_ = nullptr;
        }
        host_.reset();
    }

    // Starts at one, the reference that the caller of create_editor_view receives.
    std::atomic<uint32> refs_{1};
    // Held by reference, so the plug-in class must outlive the view; attached calls its editor
    // function again after a removal.
    const norve_shell::PluginClass& class_;
    std::shared_ptr<norve_core::Params> params_;
    FUnknown* host_context_ = nullptr;
    norve_editor::GestureSink* gestures_ = nullptr;
    norve_editor::EditorSetup setup_;
    std::unique_ptr<norve_editor::Host> host_;
    norve_editor::PhysicalSize size_;
    // Borrowed: setFrame takes no reference, and the pointer may be null, so it is tested before
    // use.
    IPlugFrame* frame_ = nullptr;
    Linux::IRunLoop* run_loop_ = nullptr;
    bool ticking_ = false;
};

}  // namespace

IPlugView* create_editor_view(const norve_shell::PluginClass& plugin_class,
                              const std::shared_ptr<norve_core::Params>& params, FUnknown* host_context,
                              norve_editor::GestureSink* gestures) {
    if (plugin_class.editor == nullptr) return nullptr;
    norve_editor::EditorSetup setup = plugin_class.editor(params);
    // The View constructor reads the app's size, so a setup without an app has to be turned away
    // here.
    if (setup.app == nullptr) return nullptr;
    return new View(plugin_class, params, host_context, gestures, std::move(setup));
}

}  // namespace norve_vst3
