// An allocator for sample buffers that start as zeros: it takes its memory from calloc and
// leaves default-constructed elements as they are, so a new buffer is zero without being
// written. calloc hands out fresh pages from the system without touching them, so a delay
// line or a spectrum store sized for the longest case costs no page until the audio reaches
// it (a page fault costs about as much as clearing the page, and a start-up makes hundreds).
//
// For types whose value-initialised state is all-zero bytes (float, double, integers). A
// vector using it must never shrink and grow again (resize down, clear, then resize up):
// the elements it would make again could keep old values. Allocating is for the main thread
// and preparation paths only, like any allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

namespace dsp {

template <class T>
struct Zeroed {
    static_assert(std::is_arithmetic_v<T>, "zero bytes must be the value-initialised state");
    using value_type = T;

    Zeroed() = default;
    template <class U>
    Zeroed(const Zeroed<U>&) noexcept {}

    T* allocate(size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
        void* memory = std::calloc(n == 0 ? 1 : n, sizeof(T));
        if (!memory) throw std::bad_alloc();
        return static_cast<T*>(memory);
    }
    void deallocate(T* p, size_t) noexcept { std::free(p); }

    // Value-initialisation leaves the calloc zeros; every other construction writes.
    template <class U>
    void construct(U*) noexcept {}
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    template <class U>
    bool operator==(const Zeroed<U>&) const noexcept {
        return true;
    }
};

}  // namespace dsp
