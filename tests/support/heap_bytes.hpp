// The bytes the process's heap holds in use right now, for tests that bound what a call
// keeps allocated: the sanitizer's own count in sanitizer builds (its allocator stands in for
// glibc's), glibc's count otherwise. Allocations of every thread count.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#else
#include <malloc.h>
#endif

namespace test_support {

inline size_t heap_bytes_in_use() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

}  // namespace test_support
