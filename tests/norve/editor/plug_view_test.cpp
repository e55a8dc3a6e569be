// The VST3 editor view over the editor host, with a plug-in class of the test's own whose
// editor can change its zoom: embedding in a host's parent window, frames on the host's run
// loop, the size following the zoom through IPlugFrame::resizeView, detaching and attaching
// again, and a clean refusal when the host has no run loop.
#include "norve/vst3/view.hpp"
#include "norve/vst3/host.hpp"
#include "norve/editor/editor_app.hpp"
#include "norve/gui/widgets/space.hpp"
// Xlib last: its macros (None, Bool) collide with names in the headers above.
#include "x_display.hpp"

#include <X11/Xutil.h>

namespace {

using namespace Steinberg;

// State shared between the tests and the editors they open. The factories below are plain
// functions that receive only the parameters, so a test has no other way to hand an editor its
// zoom or to read its counters.
struct Control {
    float zoom = 1.5f;
    int apps_made = 0;
    int frames = 0;
};
Control& control() {
    static Control c;
    return c;
}

struct ZoomingEditor final : norve_editor::App {
    norve_gui::Size logical_size() const override { return {864, 476}; }
    // Read afresh on each call, so a zoom assigned by a test is visible to the host at its next
    // tick.
    float zoom() const override { return control().zoom; }
    // Returns true unconditionally, so frames can be drawn although the tests send this editor no
    // input.
    bool update(const std::vector<norve_editor::WindowEvent>&, double) override { return true; }
    void draw(norve_gui::Painter& painter) override {
        ++control().frames;
        norve_gui::Quad q;
        q.bounds = {0, 0, 10, 10};
        painter.fill_quad(q, {1, 0, 0, 1});
    }
};

norve_editor::EditorSetup make_editor(const std::shared_ptr<norve_core::Params>&) {
    ++control().apps_made;
    return {std::make_unique<ZoomingEditor>(), "no GPU here"};
}

// Built once and kept for the whole process, so the reference stays valid for as long as a view
// needs it. Only the editor factory is filled in; the other fields keep their value-initialized
// state.
const norve_shell::PluginClass& test_class() {
    static const norve_shell::PluginClass c = [] {
        norve_shell::PluginClass made{};
        made.editor = &make_editor;
        return made;
    }();
    return c;
}

// An editor object whose interface size the test sets; the frame driver follows it.
struct SizedEditor final : norve_editor::EditorPlugin<int> {
    using Message = norve_editor::EditorMessage<int>;
    norve_gui::Element<Message> view(const norve_editor::ParamCache&) override {
        ++control().frames;
        return norve_gui::Space<Message>(norve_gui::Length::fill(), norve_gui::Length::fill());
    }
    void update(Message, const norve_editor::ParamCache&, norve_editor::PluginContext&) override {}
    bool needs_redraw() override { return false; }
    bool displays_changed() const override { return false; }
    void refresh_displays() override {}
    void draw_displays(const norve_editor::ParamCache&, norve_gui::Painter&) override {}
    // The size is in percent: a zoom of 1.25 gives 125. The cast truncates, which is harmless for
    // the zooms used here because 1.0 and 1.25 are exact in binary.
    uint16_t interface_size() const override { return static_cast<uint16_t>(control().zoom * 100); }
    bool has_scene(const norve_editor::ParamCache&) override { return false; }
};

norve_editor::EditorSetup make_driven_editor(const std::shared_ptr<norve_core::Params>& params) {
    ++control().apps_made;
    // The zoom at creation is only the starting value. Later changes reach the driver through
    // interface_size.
    return {std::make_unique<norve_editor::EditorApp<int>>(std::make_unique<SizedEditor>(), params,
                                                           norve_gui::Size{864, 476}, control().zoom),
            "no GPU here"};
}

const norve_shell::PluginClass& driven_class() {
    static const norve_shell::PluginClass c = [] {
        norve_shell::PluginClass made{};
        made.editor = &make_driven_editor;
        return made;
    }();
    return c;
}

// Stands in for the host's window, on an X connection of its own, separate from the editor's.
struct HostWindow {
    x_test::Client client;
    ::Window parent = 0;
    HostWindow() {
        Display* d = client.display;
        parent = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1400, 800, 0, 0, 0);
        XMapWindow(d, parent);
        // Requests are buffered per connection. Without this round trip the server might not know
        // the parent yet when the editor's connection names it.
        XSync(d, False);
    }
    // Counts the direct children, which is how the tests see whether the editor's window exists.
    // Xlib allocates the list, so it is freed here; a parent without children gives a null list
    // and a count of 0.
    unsigned int children() {
        ::Window root = 0, up = 0, *list = nullptr;
        unsigned int count = 0;
        XSync(client.display, False);
        XQueryTree(client.display, parent, &root, &up, &list, &count);
        if (list != nullptr) XFree(list);
        return count;
    }
    // The view interface takes the parent as a pointer, but an X window is an integer id, so the
    // id itself is packed into the pointer value.
    void* handle() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(parent)); }
};

// Owns one reference to the view and releases it at the end of the scope. Declare it after the
// window, loop and frame, as the tests do: locals are destroyed in reverse order, so the view goes
// before the objects it points to.
struct ViewHandle {
    IPlugView* view = nullptr;
    explicit ViewHandle(FUnknown* context = nullptr)
        : view(norve_vst3::create_editor_view(test_class(), nullptr, context)) {}
    ~ViewHandle() {
        if (view != nullptr) view->release();
    }
};

ViewRect size_of(IPlugView* view) {
    ViewRect r;
    view->getSize(&r);
    return r;
}

TEST(PlugView, OffersOnlyX11Embedding) {
    ::setenv("LP_NUM_THREADS", "1", 1);
    ViewHandle v;
    ASSERT_NE(v.view, nullptr);
    EXPECT_EQ(v.view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
    EXPECT_EQ(v.view->isPlatformTypeSupported(kPlatformTypeHWND), kResultFalse);
    EXPECT_EQ(v.view->isPlatformTypeSupported(kPlatformTypeNSView), kResultFalse);
    EXPECT_EQ(v.view->canResize(), kResultFalse);
    // The view answers by rewriting the rectangle in place, so the 100 asked for must have become
    // the view's own width.
    ViewRect asked(0, 0, 100, 100);
    EXPECT_EQ(v.view->checkSizeConstraint(&asked), kResultOk);
    EXPECT_EQ(asked.getWidth(), size_of(v.view).getWidth()) << "the user cannot resize it";
}

TEST(PlugView, RunsOnTheHostsLoopAndFollowsTheZoom) {
    REQUIRE_X_DISPLAY();
    ::setenv("LP_NUM_THREADS", "1", 1);
    // Other tests leave their zoom and counts behind, and the apps_made check below needs a count
    // from zero.
    control() = Control{};
    HostWindow host;
    test_host::RunLoop loop;
    test_host::PlugFrame frame(&loop);
    ViewHandle v;
    ASSERT_NE(v.view, nullptr);
    EXPECT_EQ(size_of(v.view).getWidth(), 1296);  // 864 x 476 at 150 %
    EXPECT_EQ(size_of(v.view).getHeight(), 714);
    v.view->setFrame(&frame);
    EXPECT_EQ(v.view->attached(host.handle(), kPlatformTypeHWND), kResultFalse);
    ASSERT_EQ(v.view->attached(host.handle(), kPlatformTypeX11EmbedWindowID), kResultOk);
    EXPECT_EQ(host.children(), 1u);
    // One timer and one event handler are all the view may register; fire and wake below drive
    // them by hand.
    EXPECT_EQ(loop.timers.size(), 1u);
    EXPECT_EQ(loop.handlers.size(), 1u);
    // Taken after attaching, so frames drawn while attaching do not count towards the increase.
    int before = control().frames;
    loop.fire();
    loop.wake();
    EXPECT_GT(control().frames, before);

    control().zoom = 1.0f;
    loop.fire();
    // Exactly one request also shows that the earlier fire and wake asked for nothing while the
    // size already matched the zoom.
    ASSERT_EQ(frame.requests.size(), 1u);
    EXPECT_EQ(frame.requests[0].getWidth(), 864);
    EXPECT_EQ(frame.requests[0].getHeight(), 476);
    EXPECT_EQ(size_of(v.view).getWidth(), 864);

    EXPECT_EQ(v.view->removed(), kResultOk);
    // The host's loop outlives the editor, so a timer or handler left behind would call into an
    // editor that is gone.
    EXPECT_TRUE(loop.timers.empty());
    EXPECT_TRUE(loop.handlers.empty());
    EXPECT_EQ(host.children(), 0u);

    // Attached again: a new editor in a new window.
    ASSERT_EQ(v.view->attached(host.handle(), kPlatformTypeX11EmbedWindowID), kResultOk);
    // Two since the reset leaves room for one editor per successful attach and none for the
    // refused HWND attach.
    EXPECT_EQ(control().apps_made, 2);
    EXPECT_EQ(host.children(), 1u);
    loop.fire();
    EXPECT_EQ(v.view->removed(), kResultOk);
}

TEST(PlugView, AnEditorObjectsNewSizeGoesToTheHostFrame) {
    REQUIRE_X_DISPLAY();
    ::setenv("LP_NUM_THREADS", "1", 1);
    control() = Control{};
    // Set before the view is created, since make_driven_editor passes the current zoom on when it
    // builds the editor.
    control().zoom = 1.0f;
    HostWindow host;
    test_host::RunLoop loop;
    test_host::PlugFrame frame(&loop);
    IPlugView* view = norve_vst3::create_editor_view(driven_class(), nullptr, nullptr);
    ASSERT_NE(view, nullptr);
    view->setFrame(&frame);
    ASSERT_EQ(view->attached(host.handle(), kPlatformTypeX11EmbedWindowID), kResultOk);
    EXPECT_EQ(size_of(view).getWidth(), 864);
    EXPECT_GE(control().frames, 1) << "the first tick draws a full frame";
    // A tick with an unchanged interface size must not ask the host for anything.
    loop.fire();
    EXPECT_TRUE(frame.requests.empty());

    control().zoom = 1.25f;  // the user picked 125 % in the settings
    loop.fire();
    ASSERT_EQ(frame.requests.size(), 1u);
    // 864 x 1.25 is 1080 and 476 x 1.25 is 595.
    EXPECT_EQ(frame.requests[0].getWidth(), 1080);
    EXPECT_EQ(frame.requests[0].getHeight(), 595);
    EXPECT_EQ(size_of(view).getWidth(), 1080);
    loop.fire();
    EXPECT_EQ(frame.requests.size(), 1u) << "asked once";
    EXPECT_EQ(view->removed(), kResultOk);
    view->setFrame(nullptr);
    view->release();
}

TEST(PlugView, WithoutARunLoopAttachingFailsCleanly) {
    REQUIRE_X_DISPLAY();
    HostWindow host;
    // Neither the frame nor the host application offers a run loop, so both places where the view
    // could find one are empty.
    test_host::PlugFrame frame(nullptr);
    test_host::HostApplication application(nullptr);
    ViewHandle v(&application);
    ASSERT_NE(v.view, nullptr);
    v.view->setFrame(&frame);
    // Capturing starts right before the call, so the text checked below comes from attaching
    // alone.
    testing::internal::CaptureStderr();
    EXPECT_EQ(v.view->attached(host.handle(), kPlatformTypeX11EmbedWindowID), kResultFalse);
    std::string said = testing::internal::GetCapturedStderr();
    // rfind with position 0 can match only at the very start, which makes this a prefix check.
    EXPECT_EQ(said.rfind("norve: ", 0), 0u) << said;
    EXPECT_EQ(host.children(), 0u);
    // Removing after a failed attach is still accepted.
    EXPECT_EQ(v.view->removed(), kResultOk);
}

TEST(PlugView, APluginWithoutEditorHasNoView) {
    // Value-initialized, so the editor factory is null.
    norve_shell::PluginClass none{};
    EXPECT_EQ(norve_vst3::create_editor_view(none, nullptr, nullptr), nullptr);
}

}  // namespace
