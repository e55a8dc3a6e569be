// When EGL cannot be had (here: glvnd finds no vendor library), the editor host still opens
// its window, says so in one "norve:" line on stderr and draws the failure message instead.
// Its own executable: glvnd reads the vendor list once, at the first EGL call of a process.
// The toolkit before Xlib (in x_display.hpp), whose macros (Status, None) break its names.
#include "norve/editor/editor_app.hpp"
#include "norve/gui/widgets/space.hpp"
// The log, before Xlib too.
#include "maintenance/editor_log.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"

#include "x_display.hpp"

#include <X11/Xutil.h>

#include <algorithm>
#include <fstream>

#include <cairo.h>

#include "norve/editor/host.hpp"

using namespace norve_editor;

namespace {

struct Blank final : App {
    std::vector<WindowEvent> seen;
    norve_gpu::Size logical_size() const override { return {200, 100}; }
    float zoom() const override { return 1; }
    bool update(const std::vector<WindowEvent>& events, double) override {
        seen.insert(seen.end(), events.begin(), events.end());
        return false;
    }
    void draw(norve_gui::Painter&) override {}
};

// What the 200 x 100 window shows: the pixel near its top left corner, and how many pixels
// are light enough to be the message's text.
struct Shown {
    bool read = false;
    unsigned long corner = 0;
    int light = 0;
};

Shown shown_in(Host& host) {
    XSync(host.window().display(), False);
    x_test::Client viewer;
    XImage* image = XGetImage(viewer.display, host.window().id(), 0, 0, 200, 100, AllPlanes, ZPixmap);
    Shown shown;
    if (image == nullptr) return shown;
    shown.read = true;
    shown.corner = XGetPixel(image, 1, 1);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            if (((XGetPixel(image, x, y) >> 8) & 0xff) > 150) ++shown.light;
    XDestroyImage(image);
    return shown;
}

TEST(EditorHost, WithoutEglShowsTheFailureMessage) {
    REQUIRE_X_DISPLAY();
    // The message sends the user to the log, so the log must say why. The process keeps
    // its log file where it was installed, so the folder lives as long as the process.
    static test_support::TempFolder data;
    test_support::ScopedEnv data_variable("XDG_DATA_HOME", data.path().string());
    editor_log::install();
    ::setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/egl_vendor.json", 1);
    ::setenv("__EGL_VENDOR_LIBRARY_DIRS", "/nonexistent", 1);
    testing::internal::CaptureStderr();
    std::string error;
    auto app = std::make_unique<Blank>();
    Blank* blank = app.get();
    auto host = Host::open(std::move(app), {.title = "failure", .gpu_failure_message = "The editor cannot draw here."}, error);
    std::string stderr_text = testing::internal::GetCapturedStderr();
    ASSERT_NE(host, nullptr) << error;
    EXPECT_TRUE(host->gpu_failed());
    EXPECT_EQ(stderr_text.rfind("norve: ", 0), 0u) << stderr_text;
    EXPECT_EQ(std::count(stderr_text.begin(), stderr_text.end(), '\n'), 1) << stderr_text;
    const std::string reason = stderr_text.substr(std::string("norve: ").size(), stderr_text.size() - 8);
    const std::string summary = editor_log::summary_of(editor_log::existing());
    EXPECT_NE(summary.find("ERROR norve_gpu: " + reason), std::string::npos) << summary;
    std::ifstream logged(*editor_log::path());
    const std::string text((std::istreambuf_iterator<char>(logged)), {});
    EXPECT_NE(text.find("] ERROR norve_gpu: " + reason + "\n"), std::string::npos) << text;

    // The message is drawn in the tick that sees the window exposed.
    test_support::wait_until("the window to be exposed", [&] {
        host->tick(0);
        return x_test::last_of<Exposed>(blank->seen) != nullptr;
    }, test_support::HANG_GUARD, std::chrono::milliseconds(1));
    ASSERT_NE(x_test::last_of<Exposed>(blank->seen), nullptr);
    const Shown shown = shown_in(*host);
    ASSERT_TRUE(shown.read);
    // The editor background, about (29, 33, 36).
    EXPECT_NEAR(static_cast<int>((shown.corner >> 16) & 0xff), 29, 1);
    EXPECT_NEAR(static_cast<int>((shown.corner >> 8) & 0xff), 33, 1);
    EXPECT_NEAR(static_cast<int>(shown.corner & 0xff), 36, 1);
    EXPECT_GT(shown.light, 20) << "the message's text is drawn";
    host.reset();
    cairo_debug_reset_static_data();  // cairo's font caches, so the leak checker sees none
}

// An editor object with a frame loop of its own is not run at all without the GPU: the
// window shows the failure message, and no view is ever built for it.
TEST(EditorHost, WithoutEglAnEditorObjectIsNotRun) {
    REQUIRE_X_DISPLAY();
    ::setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/egl_vendor.json", 1);
    ::setenv("__EGL_VENDOR_LIBRARY_DIRS", "/nonexistent", 1);
    struct Editor final : EditorPlugin<int> {
        int views = 0;
        norve_gui::Element<EditorMessage<int>> view(const ParamCache&) override {
            ++views;
            return norve_gui::Space<EditorMessage<int>>(norve_gui::Length::fill(), norve_gui::Length::fill());
        }
        void update(EditorMessage<int>, const ParamCache&, PluginContext&) override {}
        bool needs_redraw() override { return true; }
        bool displays_changed() const override { return true; }
        void refresh_displays() override {}
        void draw_displays(const ParamCache&, norve_gui::Painter&) override {}
        uint16_t interface_size() const override { return 100; }
        bool has_scene(const ParamCache&) override { return false; }
    };
    auto editor = std::make_unique<Editor>();
    Editor* raw = editor.get();
    testing::internal::CaptureStderr();
    std::string error;
    auto host = Host::open(std::make_unique<EditorApp<int>>(std::move(editor), nullptr, norve_gui::Size{200, 100}, 1.0f),
                           {.title = "failure", .gpu_failure_message = "The editor cannot draw here."}, error);
    testing::internal::GetCapturedStderr();
    ASSERT_NE(host, nullptr) << error;
    ASSERT_TRUE(host->gpu_failed());
    for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(host->tick(i * 0.016));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(raw->views, 0);
    const Shown shown = shown_in(*host);
    ASSERT_TRUE(shown.read);
    EXPECT_GT(shown.light, 20) << "the message's text is drawn";
    host.reset();
    cairo_debug_reset_static_data();
}

}  // namespace
