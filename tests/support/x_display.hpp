// Tests with windows need an X server. scripts/test.sh starts a private Xvfb and names it in
// QUORVA_TEST_DISPLAY rather than DISPLAY, so that only the window tests talk to it (a
// DISPLAY in every test's environment sends other programs the tests start, such as a JACK
// server, looking for a desktop session). A test that has neither skips, naming the script.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

namespace test_support {

// Points DISPLAY at the test server when the script started one; true when there is a display.
inline bool use_test_display() {
    const char* given = std::getenv("QUORVA_TEST_DISPLAY");
    if (given != nullptr && *given != '\0') ::setenv("DISPLAY", given, 1);
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0';
}

}  // namespace test_support

#define REQUIRE_X_DISPLAY()                                                                          \
    do {                                                                                             \
        if (!test_support::use_test_display())                                                       \
            GTEST_SKIP() << "no X display: run scripts/test.sh, which starts Xvfb for window tests"; \
    } while (0)
