// When EGL cannot be had (here: glvnd finds no vendor library), the editor host still opens
// its window, says so in one "norve:" line on stderr and draws the failure message instead.
// Its own executable: glvnd reads the vendor list once, at the first EGL call of a process.
#include "x_display.hpp"

#include <X11/Xutil.h>

#include <algorithm>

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

TEST(EditorHost, WithoutEglShowsTheFailureMessage) {
    REQUIRE_X_DISPLAY();
    ::setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/egl_vendor.json", 1);
    ::setenv("__EGL_VENDOR_LIBRARY_DIRS", "/nonexistent", 1);
    testing::internal::CaptureStderr();
    std::string error;
    auto app = std::make_unique<Blank>();
    Blank* blank = app.get();
    auto host = Host::open(std::move(app), {0, "failure", "The editor cannot draw here."}, error);
    std::string stderr_text = testing::internal::GetCapturedStderr();
    ASSERT_NE(host, nullptr) << error;
    EXPECT_TRUE(host->gpu_failed());
    EXPECT_EQ(stderr_text.rfind("norve: ", 0), 0u) << stderr_text;
    EXPECT_EQ(std::count(stderr_text.begin(), stderr_text.end(), '\n'), 1) << stderr_text;

    // The message is drawn in the tick that sees the window exposed.
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (x_test::last_of<Exposed>(blank->seen) == nullptr && std::chrono::steady_clock::now() < give_up) {
        host->tick(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_NE(x_test::last_of<Exposed>(blank->seen), nullptr);
    XSync(host->window().display(), False);
    x_test::Client viewer;
    XImage* image = XGetImage(viewer.display, host->window().id(), 0, 0, 200, 100, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    unsigned long corner = XGetPixel(image, 1, 1);  // the editor background, about (29, 33, 36)
    EXPECT_NEAR(static_cast<int>((corner >> 16) & 0xff), 29, 1);
    EXPECT_NEAR(static_cast<int>((corner >> 8) & 0xff), 33, 1);
    EXPECT_NEAR(static_cast<int>(corner & 0xff), 36, 1);
    int light = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            if (((XGetPixel(image, x, y) >> 8) & 0xff) > 150) ++light;
    EXPECT_GT(light, 20) << "the message's text is drawn";
    XDestroyImage(image);
    host.reset();
    cairo_debug_reset_static_data();  // cairo's font caches, so the leak checker sees none
}

}  // namespace
