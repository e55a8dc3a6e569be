// An allocator for sample buffers that start as zeros: a new buffer is zero without being
// written, and default-constructed elements are left as they are. Buffers of two pages or
// more are mapped from the system directly, whose fresh pages read as zero and cost nothing
// until first written, so a delay line or a spectrum store sized for the longest case costs
// no page until the audio reaches it (a page fault costs more than clearing the page, and a
// start-up makes hundreds). Smaller ones come from calloc, which clears heap memory itself.
//
// For trivial types, whose value-initialised state is all-zero bytes (numbers, plain records
// of them). A vector using it must never shrink and grow again (resize down, clear, then
// resize up): the elements it would make again could keep old values. Allocating and
// freeing are for the main thread and preparation paths only, like any allocation.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

namespace dsp {

template <class T>
struct Zeroed {
    static_assert(std::is_trivial_v<T>, "zero bytes must be the value-initialised state");
    using value_type = T;

    Zeroed() = default;
    template <class U>
    Zeroed(const Zeroed<U>&) noexcept {}

    static constexpr size_t MAPPED_BYTES = 8192;

    T* allocate(size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
        if (n * sizeof(T) >= MAPPED_BYTES) {
            void* memory = mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (memory == MAP_FAILED) throw std::bad_alloc();
            return static_cast<T*>(memory);
        }
        void* memory = std::calloc(n == 0 ? 1 : n, sizeof(T));
        if (!memory) throw std::bad_alloc();
        return static_cast<T*>(memory);
    }
    void deallocate(T* p, size_t n) noexcept {
        if (n * sizeof(T) >= MAPPED_BYTES) {
            munmap(p, n * sizeof(T));
        } else {
            std::free(p);
        }
    }

    // Value-initialisation leaves the zeros the memory came with; every other construction
    // writes.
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

// Receives, one at a time, the zeroed buffers that an owner's audio-thread code writes:
// each block lists its own (visit_buffers), the engine lists its blocks'. A real-time
// engine's reset hands them to Prefault; a test can check that every page of them is backed.
class BufferVisitor {
public:
    virtual void visit(void* data, size_t bytes) = 0;

    template <class T>
    void operator()(T* data, size_t n) {
        static_assert(std::is_trivially_copyable_v<T>);
        if (n > 0) visit(data, n * sizeof(T));
    }

protected:
    ~BufferVisitor() = default;
};

// Writes one byte of every page of each buffer back with the value it holds, so the system
// backs them with memory now. An engine that runs in real time does this where it is
// prepared: its audio thread then never waits for a fresh page of a zeroed buffer.
class Prefault final : public BufferVisitor {
public:
    void visit(void* data, size_t size) override {
        constexpr size_t PAGE = 4096;
        volatile unsigned char* bytes = static_cast<unsigned char*>(data);
        for (size_t i = 0; i < size; i += PAGE) bytes[i] = bytes[i];
        bytes[size - 1] = bytes[size - 1];
    }
};

}  // namespace dsp
