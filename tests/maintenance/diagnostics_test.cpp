// The diagnostics report and its pure pieces: the host name from an executable path, the
// system text from os-release contents, the audio line, and the report without a logger.
#include <gtest/gtest.h>

#include <cerrno>
#include <regex>

#include "build_settings.hpp"
#include "maintenance/diagnostics.hpp"
#include "telemetry.hpp"

namespace {

// The first bundle in the path names the host, so a nested one is ignored. The ".app" suffix is
// matched with its case, so "Loud.APP" falls back to the file name, which loses its extension:
// "host.x86_64" gives "host".
TEST(Diagnostics, HostFromExecutablePath) {
    struct Case {
        std::string_view executable;
        std::string_view host;
    };
    const Case cases[] = {
        {"/Applications/Some Host.app/Contents/MacOS/Some Host", "Some Host"},
        {"/Applications/Outer.app/Contents/PlugIns/Inner.app/Contents/MacOS/Inner", "Outer"},
        {"/Applications/Loud.APP/Contents/MacOS/loud-bin", "loud-bin"},
        {"/usr/bin/quorva-amp-pro-standalone", "quorva-amp-pro-standalone"},
        {"/opt/host/bin/host.x86_64", "host"},
        {"/opt/.app/host", "host"},  // a hidden folder named ".app" is no bundle
        {"/", "unknown"},
        {"", "unknown"},
    };
    for (const auto& c : cases) EXPECT_EQ(diagnostics::host_from_executable(c.executable), c.host) << c.executable;
}

// An empty value and a missing one differ: the first leaves "Linux " with nothing after it, the
// second reads as version unknown. Unclosed quotes, a byte that is not UTF-8 and absent contents
// also count as unknown. Backslash escapes are undone inside double quotes, and padding is trimmed
// inside the quotes as well as outside.
TEST(Diagnostics, SystemTextFromOsRelease) {
    struct Case {
        std::optional<std::string_view> contents;
        std::string_view os;
    };
    const Case cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
         "Linux Debian GNU/Linux 12 (bookworm)"},
        {"PRETTY_NAME=Fedora\n", "Linux Fedora"},
        {"PRETTY_NAME='Single \"quoted\"'\n", "Linux Single \"quoted\""},
        {"PRETTY_NAME=\"Say \\\"hi\\\" \\\\ \\$HOME\"", "Linux Say \"hi\" \\ $HOME"},
        {"  PRETTY_NAME=\"  padded  \"  \r\n", "Linux padded"},
        {"PRETTY_NAME=\"\"\n", "Linux "},
        {"PRETTY_NAME=\n", "Linux "},
        {"NAME=Debian\nID=debian\n", "Linux (version unknown)"},
        {"# PRETTY_NAME=\"commented\"\n", "Linux (version unknown)"},
        {"PRETTY_NAME=\"never closed\n", "Linux (version unknown)"},
        {"PRETTY_NAME=\"bad \xff byte\"\n", "Linux (version unknown)"},
        {"", "Linux (version unknown)"},
        {std::nullopt, "Linux (version unknown)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(diagnostics::os_text(diagnostics::pretty_name(c.contents)), c.os) << c.contents.value_or("(none)");
}

// A zero in either the rate or the buffer size means that audio is not running.
TEST(Diagnostics, AudioText) {
    struct Case {
        uint32_t rate, frames;
        std::string_view text;
    };
    const Case cases[] = {
        {48000, 128, "48000 Hz, 128-sample buffer"},
        {4294967295u, 1, "4294967295 Hz, 1-sample buffer"},
        {0, 128, "not running"},
        {44100, 0, "not running"},
    };
    for (const auto& c : cases) EXPECT_EQ(diagnostics::audio_text(c.rate, c.frames), c.text);
}

TEST(Diagnostics, ReportWithoutALogger) {
    telemetry::Telemetry telemetry;
    // Both values must be nonzero, or the audio line would read "not running".
    telemetry.sample_rate = 44100;
    telemetry.frames = 256;
    const std::string report = diagnostics::report(telemetry, deliverable::Format::standalone, nullptr);
    // The product, system and host texts come from the same functions the report is compared with,
    // so this pins the layout and the fallback texts. The checks after it look at the host and
    // system values themselves. The report has no newline at its end.
    const std::string expected = build_settings::product_line() + "\nOS: " + diagnostics::os() + " (x86_64)\nHost: " +
                                 diagnostics::host() + ", Standalone\nAudio: 44100 Hz, 256-sample buffer\n" +
                                 "GPU: none (see the log)\nLog: none\nRecent warnings and errors: none";
    EXPECT_EQ(report, expected);
    // In glibc this is the part of argv[0] after the last slash, so the host is expected to be the
    // test program's own name.
    EXPECT_EQ(diagnostics::host(), program_invocation_short_name);
    EXPECT_TRUE(std::regex_match(diagnostics::os(), std::regex("Linux .+"))) << diagnostics::os();
}

}  // namespace
