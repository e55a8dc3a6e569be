// The C allocation functions as the real-time checker sees them.
//
// Release and debug: this executable defines malloc and its whole family, which takes
// precedence over the C library's for every caller in the process (libstdc++ and the C
// library's own internal allocations included), and forwards to glibc's __libc_* entry
// points. Using those instead of dlsym means there is nothing to bootstrap: malloc works
// from the very first call, before the dynamic loader could answer a lookup.
//
// ASan and TSan: the sanitizer's runtime must own malloc, calloc and free (dlsym itself
// allocates through them), so those are seen through the sanitizer's malloc/free hooks
// and named "allocation" / "deallocation". The rest of the family is still replaced and
// forwarded to the sanitizer's interceptors: TSan runs no hook for the aligned functions,
// and reports realloc's free before its allocation.
//
// A constructor that runs before any other in the executable checks that allocations
// and locks on an audio thread are really seen, which is what available() reports.
#include "rt_support/rt_hook.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <malloc.h>
#include <pthread.h>

namespace {
using rt_check::Kind;
using rt_check::hook::Call;
using rt_check::hook::Guard;

constexpr Call k_malloc{Kind::allocate, "malloc"};
constexpr Call k_calloc{Kind::allocate, "calloc"};
constexpr Call k_realloc{Kind::allocate, "realloc"};
constexpr Call k_aligned_alloc{Kind::allocate, "aligned_alloc"};
constexpr Call k_posix_memalign{Kind::allocate, "posix_memalign"};
constexpr Call k_memalign{Kind::allocate, "memalign"};
constexpr Call k_valloc{Kind::allocate, "valloc"};
constexpr Call k_free{Kind::deallocate, "free"};

constinit std::atomic<bool> working{false};

// Keeps the compiler from removing an allocation whose result is never used.
void escape(void* p) { asm volatile("" : : "g"(p) : "memory"); }

}  // namespace

#if QUORVA_RT_SANITIZER

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));

namespace {
using rt_check::hook::Next;

constexpr Call k_allocation{Kind::allocate, "allocation"};
constexpr Call k_deallocation{Kind::deallocate, "deallocation"};

void on_malloc(const volatile void*, size_t) { rt_check::hook::note_once(k_allocation); }
void on_free(const volatile void* p)
{
    if (p != nullptr)
        rt_check::hook::note_once(k_deallocation);
}

bool install() { return __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0; }

constinit Next<void* (*)(void*, size_t)> next_realloc{"realloc"};
constinit Next<void* (*)(size_t, size_t)> next_aligned_alloc{"aligned_alloc"};
constinit Next<int (*)(void**, size_t, size_t)> next_posix_memalign{"posix_memalign"};
constinit Next<void* (*)(size_t, size_t)> next_memalign{"memalign"};
constinit Next<void* (*)(size_t)> next_valloc{"valloc"};
constinit Next<void* (*)(size_t)> next_pvalloc{"pvalloc"};

void* real_realloc(void* p, size_t size) { return next_realloc.get()(p, size); }
void* real_aligned_alloc(size_t alignment, size_t size) { return next_aligned_alloc.get()(alignment, size); }
int real_posix_memalign(void** out, size_t alignment, size_t size)
{
    return next_posix_memalign.get()(out, alignment, size);
}
void* real_memalign(size_t alignment, size_t size) { return next_memalign.get()(alignment, size); }
void* real_valloc(size_t size) { return next_valloc.get()(size); }
void* real_pvalloc(size_t size) { return next_pvalloc.get()(size); }

}  // namespace

namespace rt_check {
bool malloc_calls_named() noexcept { return false; }
}  // namespace rt_check

#else

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void __libc_free(void* p);
void* __libc_memalign(size_t alignment, size_t size);
void* __libc_valloc(size_t size);
void* __libc_pvalloc(size_t size);
}

namespace {

bool install() { return true; }

void* real_realloc(void* p, size_t size) { return __libc_realloc(p, size); }
void* real_aligned_alloc(size_t alignment, size_t size) { return __libc_memalign(alignment, size); }
int real_posix_memalign(void** out, size_t alignment, size_t size)
{
    bool valid = alignment != 0 && alignment % sizeof(void*) == 0 && (alignment & (alignment - 1)) == 0;
    if (!valid)
        return EINVAL;
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}
void* real_memalign(size_t alignment, size_t size) { return __libc_memalign(alignment, size); }
void* real_valloc(size_t size) { return __libc_valloc(size); }
void* real_pvalloc(size_t size) { return __libc_pvalloc(size); }

}  // namespace

extern "C" {

void* malloc(size_t size) noexcept
{
    Guard guard(k_malloc);
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) noexcept
{
    Guard guard(k_calloc);
    return __libc_calloc(count, size);
}

void free(void* p) noexcept
{
    if (p == nullptr)
        return;
    Guard guard(k_free);
    __libc_free(p);
}

}  // extern "C"

namespace rt_check {
bool malloc_calls_named() noexcept { return true; }
}  // namespace rt_check

#endif

extern "C" {

void* realloc(void* p, size_t size) noexcept
{
    Guard guard(k_realloc);
    return real_realloc(p, size);
}

void* reallocarray(void* p, size_t count, size_t size) noexcept
{
    size_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes)) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(p, bytes);
}

void* aligned_alloc(size_t alignment, size_t size) noexcept
{
    Guard guard(k_aligned_alloc);
    return real_aligned_alloc(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) noexcept
{
    Guard guard(k_posix_memalign);
    return real_posix_memalign(out, alignment, size);
}

void* memalign(size_t alignment, size_t size) noexcept
{
    Guard guard(k_memalign);
    return real_memalign(alignment, size);
}

void* valloc(size_t size) noexcept
{
    Guard guard(k_valloc);
    return real_valloc(size);
}

void* pvalloc(size_t size) noexcept
{
    Guard guard(k_valloc);
    return real_pvalloc(size);
}

}  // extern "C"

namespace {

// Priority 101 runs before every other constructor of the executable, so no scope can
// be open yet and clearing the counters afterwards loses nothing.
[[gnu::constructor(101)]] void check_interception()
{
    if (!install())
        return;
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    {
        rt_check::AudioThreadScope scope;
        void* p = std::malloc(16);
        escape(p);
        p = std::realloc(p, 4096);
        escape(p);
        std::free(p);
        pthread_mutex_lock(&mutex);
        pthread_mutex_unlock(&mutex);
    }
    working.store(rt_check::violations() == 4);
    rt_check::reset();
}

}  // namespace

namespace rt_check {
bool available() noexcept { return working.load(); }
}  // namespace rt_check
