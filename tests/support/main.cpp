// The test executables' entry point: gtest's own, with two settings for the address-sanitizer
// build's leak check; or, when the executable was started as a test's child process, that
// child's function (support/child_process.hpp). The tests run in a home of their own
// (support/private_user_folder.hpp); a child keeps the one of the test that started it.
//
// The runtime's tracking of modules' thread-local blocks is off: for a block that starts 16
// bytes into a page it reads the extent from the allocator's chunk header before the block (a
// layout of an old C library), and the leak check then faults scanning near address zero after
// every test has passed (tests/sanitizers/leak_check_test.cpp puts a block there). The blocks
// are ordinary heap chunks that the threads' own records point to, so the check still finds
// what they hold. The asan test preset sets the same in ASAN_OPTIONS for the programs the
// tests start (the standalone program draws with the GL driver too).
//
// The check runs as soon as the tests end, while the threads libraries started are parked,
// not from an exit handler racing the GL driver as it joins its worker threads.
#include <gtest/gtest.h>

#include "support/child_process.hpp"
#include "support/private_user_folder.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
#endif

int main(int argc, char** argv) {
    // A test that needs a process of its own starts this executable again as a child.
    if (const auto child = test_support::run_child(argc, argv)) return *child;
    test_support::use_private_user_folder();
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();  // ends the process with the sanitizer's exit code if anything leaked
#endif
    return result;
}
