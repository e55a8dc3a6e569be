#include "norve/core/audio_thread.hpp"

namespace norve_core::audio_thread {

namespace {
// Initial-exec: a module loaded with dlopen would otherwise reach its thread-locals through
// __tls_get_addr, which allocates the block on a thread's first access: on the audio thread.
[[gnu::tls_model("initial-exec")]] constinit thread_local int depth = 0;
}  // namespace

Mark::Mark() noexcept { ++depth; }
Mark::~Mark() { --depth; }

bool current() noexcept { return depth > 0; }

}  // namespace norve_core::audio_thread
