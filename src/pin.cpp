#include "pin.hpp"

#include <dlfcn.h>

#include <mutex>

namespace pin {

bool pin_current_module() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&pin_current_module), &info) == 0 || info.dli_fname == nullptr ||
        info.dli_fname[0] == '\0')
        return false;
    // NOLOAD: only the image already mapped is touched; NODELETE keeps it mapped after the
    // host's last dlclose. The handle is deliberately never closed.
    void* handle = dlopen(info.dli_fname, RTLD_NODELETE | RTLD_NOLOAD | RTLD_LOCAL | RTLD_LAZY);
    return handle != nullptr;
}

void keep_loaded() {
    static std::once_flag once;
    std::call_once(once, [] { (void)pin_current_module(); });
}

}  // namespace pin
