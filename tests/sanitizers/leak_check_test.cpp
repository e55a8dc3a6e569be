// The leak check that ends every test process of the address-sanitizer build must not fault.
// The sanitizer's runtime guesses the extent of a loaded module's thread-local block from the
// two words before it when the block starts 16 bytes into a page, a layout of an old C
// library: with today's, those words are the allocator's own chunk header, the "extent" points
// near address zero, and the leak check's tracer faults after every test has passed. Whether a
// process meets it depends only on where its heap put the block, so it came and went with the
// machine. The test entry point turns that guess off; this puts a block exactly there.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "support/deadline.hpp"
#include "support/exit_code.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int PLACED = 0, NOT_LOADED = 3, NOT_PLACED = 4;

// In a child process: load the module, fill the allocator's 32-byte chunks until the next one
// starts 16 bytes into a page, let the first use of the thread-local variable take that chunk,
// then run the leak check. Returns only if the check returned.
int place_block_and_check() {
    void* module = ::dlopen(QUORVA_DYNAMIC_TLS_MODULE, RTLD_NOW);
    if (module == nullptr) return NOT_LOADED;
    auto block = reinterpret_cast<char* (*)()>(::dlsym(module, "dynamic_tls_block"));
    if (block == nullptr) return NOT_LOADED;
    constexpr uintptr_t chunk = 32, page = 4096, wanted = 16;
    static void* fillers[page / chunk];  // held, not freed: the check must find nothing leaked
    for (auto& filler : fillers) {
        filler = std::malloc(8);
        if ((reinterpret_cast<uintptr_t>(filler) + chunk) % page == wanted) break;
    }
    if (reinterpret_cast<uintptr_t>(block()) % page != wanted) return NOT_PLACED;
    __lsan_do_leak_check();
    return PLACED;
}
#endif

TEST(LeakCheck, AModulesThreadLocalBlockAnywhereIsScannedSafely) {
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "only the address-sanitizer build runs a leak check";
#else
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(place_block_and_check());
    const int code = test_support::exit_code(test_support::wait_child(child, "the leak check's child to end"));
    EXPECT_NE(code, NOT_LOADED) << "the module did not load";
    EXPECT_NE(code, NOT_PLACED) << "the block did not land 16 bytes into a page";
    EXPECT_EQ(code, PLACED) << "the leak check failed";
#endif
}

}  // namespace
