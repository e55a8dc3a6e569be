// The test executables' entry point: gtest's own, with the leak check of the address-sanitizer
// build run as soon as the tests end. Left to the exit handlers, the check runs while libraries
// tear down threads of their own (the GL driver joins its worker queues at exit), and the
// sanitizer's tracer, stopping every thread to scan it, can fault on a thread caught half-gone:
// the process then fails after every test passed. Here every thread that remains is parked.
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();  // ends the process with the sanitizer's exit code if anything leaked
#endif
    return result;
}
