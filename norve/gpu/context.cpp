/*
 * Makes OpenGL contexts through EGL and counts how many users each EGL display has. Both public
 * open functions go through ContextOpener::open, which acquires the display, picks a config,
 * creates the context, makes it current and only then asks GL what it got. The display count
 * passes to the new Context as soon as its display is set, so a later failure just returns and the
 * destructor undoes what was made so far. The table of counts is shared by the whole process and
 * guarded by one mutex.
 */
#include "norve/gpu/context.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <fmt/format.h>

#include <map>
#include <mutex>

#include "norve/gpu/gl.hpp"

namespace norve_gpu {

namespace {

// EGL displays are process-wide per native display: terminating one ends every context on
// it. Each context holds a count on its display and the last one out terminates an X11
// display, so its X connection can be closed afterwards (Mesa keeps a pointer to it). The
// surfaceless display stays initialised for the life of the process: terminating it would
// unload the driver and load it again for the next headless frame.
std::mutex& display_lock() {
    static std::mutex lock;
    return lock;
}
// Callers hold display_lock() while they use the map or a reference into it.
std::map<EGLDisplay, int>& display_users() {
    static std::map<EGLDisplay, int> users;
    return users;
}

// The count goes up only once the display is initialised, and a failed first try leaves no entry
// behind. `keep` matters only when the count is 0: a first headless context takes it from 0 to 2,
// so its release leaves 1 and the display is never terminated. A first X11 context takes it to 1.
bool acquire_display(EGLDisplay display, bool keep) {
    std::lock_guard guard(display_lock());
    int& users = display_users()[display];
    if (users == 0) {
        EGLint major = 0, minor = 0;
        if (eglInitialize(display, &major, &minor) != EGL_TRUE) {
            display_users().erase(display);
            return false;
        }
        if (keep) ++users;  // a user that never leaves
    }
    ++users;
    return true;
}

// Terminates while still holding the lock, so no other thread can acquire the display between its
// count reaching 0 and the end of eglTerminate. A display without an entry is ignored.
void release_display(EGLDisplay display) {
    std::lock_guard guard(display_lock());
    auto found = display_users().find(display);
    if (found == display_users().end()) return;
    if (--found->second == 0) {
        display_users().erase(found);
        eglTerminate(display);
    }
}

// eglGetError reports on the thread's latest EGL call, so this must run before any other EGL call,
// including those made by a Context's destructor.
std::string egl_error(const char* what) {
    return fmt::format("{} (EGL error 0x{:04x})", what, static_cast<unsigned>(eglGetError()));
}

const EGLint context_attributes[] = {
    EGL_CONTEXT_MAJOR_VERSION, 3,
    EGL_CONTEXT_MINOR_VERSION, 3,
    EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
    EGL_NONE,
};

// Matches whole names in a space-separated list. Looking for "EGL_KHR_foo" in "EGL_KHR_foo_bar
// EGL_KHR_foo", the hit at 0 is followed by '_' and refused, the search resumes at 11, and the hit
// at 16 ends the list and counts. A null list has no extensions.
bool has_extension(const char* list, const char* name) {
    if (list == nullptr) return false;
    std::string_view all(list), wanted(name);
    for (size_t at = 0; (at = all.find(wanted, at)) != std::string_view::npos; at += wanted.size()) {
        bool starts = at == 0 || all[at - 1] == ' ';
        bool ends = at + wanted.size() == all.size() || all[at + wanted.size()] == ' ';
        if (starts && ends) return true;
    }
    return false;
}

}  // namespace

// The driver stays loaded for the life of the process once a window context was made: the
// surfaceless display (never terminated) holds it, so terminating an X11 display does not
// unload the driver and load it again for the next window.
void keep_driver_loaded() {
    // The static initialiser runs once even with several threads. Acquire and release cancel out,
    // leaving just the extra user that `keep` adds. A failure here is not retried and does not
    // stop the window context from being opened.
    static const bool kept = [] {
        EGLDisplay surfaceless = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (surfaceless != EGL_NO_DISPLAY && acquire_display(surfaceless, true)) release_display(surfaceless);
        return true;
    }();
    (void)kept;
}

struct ContextOpener {
    static Opened open(EGLenum platform, void* native_display, const unsigned long* window) {
        Opened result;
        if (window != nullptr) keep_driver_loaded();
        EGLDisplay display = eglGetPlatformDisplay(platform, native_display, nullptr);
        if (display == EGL_NO_DISPLAY) {
            result.error = egl_error("No EGL display");
            return result;
        }
        if (!acquire_display(display, window == nullptr)) {
            result.error = egl_error("EGL could not be initialised");
            return result;
        }
        // The constructor is private and open to this friend, which std::make_unique is not.
        std::unique_ptr<Context> context(new Context());
        context->display_ = display;
        // The bound API is per-thread state and starts as OpenGL ES, so without this
        // eglCreateContext would not make a desktop GL context.
        if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) {
            result.error = egl_error("EGL offers no OpenGL");
            return result;
        }
        // Stays null for a headless context when the display can create contexts without a config.
        // A window needs a real one, since its surface and context are made from the same config.
        EGLConfig config = nullptr;
        if (window != nullptr) {
            const EGLint wanted[] = {
                EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE,
            };
            EGLint count = 0;
            // eglChooseConfig also succeeds when nothing matches, so the count has to be checked
            // too.
            if (eglChooseConfig(display, wanted, &config, 1, &count) != EGL_TRUE || count < 1) {
                result.error = egl_error("No EGL configuration for an X11 window");
                return result;
            }
        } else if (!has_extension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_no_config_context")) {
            const EGLint wanted[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
            EGLint count = 0;
            if (eglChooseConfig(display, wanted, &config, 1, &count) != EGL_TRUE || count < 1) {
                result.error = egl_error("No EGL configuration for OpenGL");
                return result;
            }
        }
        EGLContext egl_context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_attributes);
        if (egl_context == EGL_NO_CONTEXT) {
            result.error = egl_error("No OpenGL 3.3 core context");
            return result;
        }
        context->context_ = egl_context;
        if (window != nullptr) {
            // For X11 this call takes a pointer to the window id, not the id itself.
            EGLSurface surface = eglCreatePlatformWindowSurface(
                display, config, const_cast<unsigned long*>(window), nullptr);
            if (surface == EGL_NO_SURFACE) {
                result.error = egl_error("No EGL surface on the X11 window");
                return result;
            }
            context->surface_ = surface;
        }
        // The GL queries below need a current context. On success it stays current for the caller.
        if (!context->make_current()) {
            result.error = egl_error("The OpenGL context could not be made current");
            return result;
        }
        ContextInfo& info = context->info_;
        glGetIntegerv(GL_MAJOR_VERSION, &info.major);
        glGetIntegerv(GL_MINOR_VERSION, &info.minor);
        if (info.major < 3 || (info.major == 3 && info.minor < 3)) {
            result.error = fmt::format("OpenGL {}.{} is older than 3.3", info.major, info.minor);
            return result;
        }
        // glGetString may return null, from which a std::string must not be built.
        auto text = [](GLenum which) {
            const auto* value = reinterpret_cast<const char*>(glGetString(which));
            return std::string(value != nullptr ? value : "");
        };
        info.renderer = text(GL_RENDERER);
        info.vendor = text(GL_VENDOR);
        info.version = text(GL_VERSION);
        // glClipControl is core from 4.5 on; a 3.3 to 4.4 context may still have it as an
        // extension. A core profile lists extensions one at a time through glGetStringi, not as
        // one string.
        info.clip_control = info.major > 4 || (info.major == 4 && info.minor >= 5);
        if (!info.clip_control) {
            GLint count = 0;
            glGetIntegerv(GL_NUM_EXTENSIONS, &count);
            for (GLint i = 0; i < count && !info.clip_control; ++i) {
                const auto* ext = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
                info.clip_control = ext != nullptr && std::string_view(ext) == "GL_ARB_clip_control";
            }
        }
        // Acts on the surface current on this thread, so it has to come after make_current. With
        // 0, swaps do not wait for the display's refresh.
        if (window != nullptr) eglSwapInterval(display, 0);  // the host's timer paces frames
        result.context = std::move(context);
        return result;
    }
};

// Also cleans up a half-opened context, whose surface or context may still be null. EGL puts off
// destroying a context that is current, so it is unbound first if this thread has it. The display
// goes last, because releasing it may terminate it.
Context::~Context() {
    auto display = static_cast<EGLDisplay>(display_);
    if (display == nullptr) return;
    if (eglGetCurrentContext() == static_cast<EGLContext>(context_))
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (surface_ != nullptr) eglDestroySurface(display, static_cast<EGLSurface>(surface_));
    if (context_ != nullptr) eglDestroyContext(display, static_cast<EGLContext>(context_));
    release_display(display);
}

bool Context::make_current() {
    // Without a window there is no default framebuffer to draw into, so headless drawing has to go
    // to framebuffer objects.
    auto surface = surface_ != nullptr ? static_cast<EGLSurface>(surface_) : EGL_NO_SURFACE;
    return eglMakeCurrent(static_cast<EGLDisplay>(display_), surface, surface,
                          static_cast<EGLContext>(context_)) == EGL_TRUE;
}

void Context::swap_buffers() {
    if (surface_ != nullptr) eglSwapBuffers(static_cast<EGLDisplay>(display_), static_cast<EGLSurface>(surface_));
}

bool Context::has_window() const { return surface_ != nullptr; }

Opened open_headless() {
    return ContextOpener::open(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

Opened open_on_x11_window(void* x_display, unsigned long window) {
    // The address of the parameter is enough, as open() uses it only during the call. Its being
    // non-null is what selects the window path.
    return ContextOpener::open(EGL_PLATFORM_X11_KHR, x_display, &window);
}

}  // namespace norve_gpu
