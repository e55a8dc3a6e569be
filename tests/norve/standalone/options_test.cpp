// The host's options: each source parses into the same record, the sources combine by
// precedence, and every refusal is one line naming the option and what it takes.
#include "norve/standalone/options.hpp"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "lib.hpp"
#include "norve/standalone/host.hpp"
#include "support/captured_log.hpp"
#include "support/temp_folder.hpp"

namespace {

using namespace norve_standalone;

// A refused command line is recorded as a failure with its text, and a default record comes back
// instead of std::get throwing, so a caller's loop still reaches its remaining cases.
Options parse_ok(std::vector<std::string> args) {
    auto parsed = parse_command_line(args);
    if (auto* e = std::get_if<OptionError>(&parsed)) ADD_FAILURE() << e->text;
    return std::holds_alternative<Options>(parsed) ? std::get<Options>(parsed) : Options{};
}

// An accepted command line gives "(accepted)", which equals no expected refusal, so a wrongly
// accepted value shows up as a plain text mismatch.
std::string parse_error(std::vector<std::string> args) {
    auto parsed = parse_command_line(args);
    return std::holds_alternative<OptionError>(parsed) ? std::get<OptionError>(parsed).text : "(accepted)";
}

// The returned function owns the map, and the pointer it hands out points into that map, so it is
// valid while the function object lives. A variable that is not in the map gives null, while one
// set to an empty text gives "": unset and empty stay distinct.
Getenv environment(std::map<std::string, std::string> vars) {
    return [vars = std::move(vars)](const char* name) -> const char* {
        auto it = vars.find(name);
        return it == vars.end() ? nullptr : it->second.c_str();
    };
}

// Whole records are compared, so an option that also touched a field it should leave alone fails
// here too.
TEST(StandaloneOptions, CommandLineFormsGiveTheSameRecord) {
    struct Case { std::vector<std::string> args; Options expected; };
    Options rate;
    rate.sample_rate = 44100;
    // The short forms -h and -v set help and version. All three flags are given without a value.
    Options flags;
    flags.headless = true;
    flags.help = true;
    flags.version = true;
    // The input name holds a space and a colon, which must come through uncut after the "=". "off"
    // is read as false, although the refusal text speaks of true or false.
    Options devices;
    devices.input = "USB Audio: in";
    devices.output = "system";
    devices.driver = Driver::Jack;
    devices.input_enabled = false;
    devices.bpm = 92.5;
    const Case cases[] = {
        {{"--sample-rate", "44100"}, rate},
        {{"--sample-rate=44100"}, rate},
        {{"--sample-rate=48000", "--sample-rate", "44100"}, rate},  // the last one given wins
        {{"--headless", "-h", "-v"}, flags},
        {{"--input=USB Audio: in", "--output", "system", "--driver", "jack", "--input-enabled", "off", "--bpm", "92.5"},
         devices},
    };
    // The label is the first argument, so a case added here needs at least one: front() on an
    // empty vector is undefined.
    for (const auto& c : cases) EXPECT_EQ(parse_ok(c.args), c.expected) << c.args.front();
}

TEST(StandaloneOptions, RefusalsAreOneLineNamingTheOption) {
    struct Case { std::vector<std::string> args; std::string line; };
    // A number must be the whole text, so "128 " with its trailing space is refused although 128
    // is in range. "nan" needs its own case because it compares false with both bounds, so a check
    // for "below 20 or above 400" alone would let it pass. "1e3" would be 1000, above 400 if it
    // were read as a number. The value is quoted back as it was given, with control characters
    // written as escapes.
    const Case cases[] = {
        {{"--sample-rate", "fast"}, "norve: --sample-rate takes a whole number from 8000 to 384000, not \"fast\""},
        {{"--sample-rate", "-48000"}, "norve: --sample-rate takes a whole number from 8000 to 384000, not \"-48000\""},
        {{"--buffer=99999"}, "norve: --buffer takes a whole number from 16 to 8192, not \"99999\""},
        {{"--buffer", "128 "}, "norve: --buffer takes a whole number from 16 to 8192, not \"128 \""},
        {{"--midi-channel", "17"}, "norve: --midi-channel takes a whole number from 0 to 16, not \"17\""},
        {{"--driver", "asio"}, "norve: --driver takes jack, pulse or alsa, not \"asio\""},
        {{"--input-enabled", "maybe"}, "norve: --input-enabled takes true or false, not \"maybe\""},
        {{"--bpm", "nan"}, "norve: --bpm takes a tempo from 20 to 400 BPM, not \"nan\""},
        {{"--bpm", "1e3"}, "norve: --bpm takes a tempo from 20 to 400 BPM, not \"1e3\""},
        {{"--output", ""}, "norve: --output takes a non-empty text, not \"\""},
        {{"--buffer"}, "norve: --buffer needs a value"},
        {{"--headless=yes"}, "norve: --headless takes no value"},
        // A value cannot break the line it is reported on.
        {{"--buffer", "1\n2"}, "norve: --buffer takes a whole number from 16 to 8192, not \"1\\n2\""},
        {{"--buffer", "1\x1b[2J"}, "norve: --buffer takes a whole number from 16 to 8192, not \"1\\u{1b}[2J\""},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_error(c.args), c.line) << c.args.front();
}

TEST(StandaloneOptions, UnknownOptionsAndStrayWordsAreRefused) {
    struct Case { std::vector<std::string> args; std::string line; };
    // Names are case-sensitive, so --Headless is unknown. With the "=value" form the refusal names
    // the part before the "=". A single dash or a bare word is reported as an unexpected argument
    // instead, also when a good option came before it.
    const Case cases[] = {
        {{"--frobnicate"}, "norve: unknown option \"--frobnicate\" (see --help)"},
        {{"--Headless"}, "norve: unknown option \"--Headless\" (see --help)"},
        {{"--input-route=3"}, "norve: unknown option \"--input-route\" (see --help)"},  // settings file only
        {{"-x"}, "norve: unexpected argument \"-x\" (see --help)"},
        {{"renders"}, "norve: unexpected argument \"renders\" (see --help)"},
        {{"--headless", "Render"}, "norve: unexpected argument \"Render\" (see --help)"},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_error(c.args), c.line) << c.args.front();
}

TEST(StandaloneOptions, EnvironmentNamesFollowTheOptionNames) {
    struct Case { std::string option; std::string variable; };
    // The rule is the prefix NORVE_STANDALONE_, then the option name in capitals with "_" for "-":
    // presets-dir becomes PRESETS_DIR.
    const Case cases[] = {{"sample-rate", "NORVE_STANDALONE_SAMPLE_RATE"},
                          {"headless", "NORVE_STANDALONE_HEADLESS"},
                          {"list-bus-layouts", "NORVE_STANDALONE_LIST_BUS_LAYOUTS"},
                          {"presets-dir", "NORVE_STANDALONE_PRESETS_DIR"}};
    for (const auto& c : cases) EXPECT_EQ(environment_name(c.option), c.variable);

    // A flag needs a value here, "1" for headless, while the command line refuses one. The input
    // route must leave no trace: it is absent from the expected record, so reading it would fail
    // the comparison.
    auto parsed = parse_environment(environment({{"NORVE_STANDALONE_SAMPLE_RATE", "96000"},
                                                 {"NORVE_STANDALONE_HEADLESS", "1"},
                                                 {"NORVE_STANDALONE_PRESETS_DIR", "/p"},
                                                 {"NORVE_STANDALONE_INPUT_ROUTE", "5"}}));  // not an option there
    ASSERT_TRUE(std::holds_alternative<Options>(parsed));
    Options expected;
    expected.sample_rate = 96000;
    expected.headless = true;
    expected.presets_dir = "/p";
    EXPECT_EQ(std::get<Options>(parsed), expected);

    // The refusal names the variable, not --buffer, so the user looks in the right place.
    auto bad = parse_environment(environment({{"NORVE_STANDALONE_BUFFER", "big"}}));
    ASSERT_TRUE(std::holds_alternative<OptionError>(bad));
    EXPECT_EQ(std::get<OptionError>(bad).text,
              "norve: NORVE_STANDALONE_BUFFER takes a whole number from 16 to 8192, not \"big\"");
}

TEST(StandaloneOptions, EachFieldComesFromTheFirstSourceThatHasIt) {
    // Neighbouring sources disagree on a field where precedence matters: buffer is 64 against 256,
    // sample rate 96000 against 44100, input enabled true against false. The last shows that a set
    // value wins whatever it is, and that the settings file does not override the program.
    Options cmd, env, program, saved;
    cmd.buffer = 64;
    env.buffer = 256;
    env.sample_rate = 96000;
    program.sample_rate = 44100;
    program.input_enabled = true;
    saved.input_enabled = false;
    saved.output = "saved out";
    saved.input_route = 5;
    // The position in this array is the precedence, strongest first. Swapping two entries changes
    // which value wins.
    const Options* order[] = {&cmd, &env, &program, &saved};
    const Options merged = merge(order);
    struct Case { const char* field; bool equal; };
    const Case cases[] = {
        {"buffer: command line over environment", merged.buffer == 64u},
        {"sample rate: environment over program", merged.sample_rate == 96000u},
        {"input enabled: program over settings file", merged.input_enabled == true},
        {"output: settings file when nothing else says", merged.output == "saved out"},
        {"input route: settings file", merged.input_route == 5u},
        {"driver: nobody, so the host decides", !merged.driver.has_value()},
    };
    for (const auto& c : cases) EXPECT_TRUE(c.equal) << c.field;
}

// The host itself: a refusal from any source is one line and status 1, and nothing else
// is printed (no device was opened and no plug-in created).
TEST(StandaloneHost, RefusalsEndWithStatusOneAndOneLine) {
    struct Case { std::vector<std::string> args; std::map<std::string, std::string> env; std::string line; };
    // The layout range 1 to 3 comes from the plug-in class: it has the three layouts that
    // --list-bus-layouts prints further down. The second case has no arguments, so the refusal can
    // come from the environment alone.
    const Case cases[] = {
        {{"--sample-rate", "x"}, {}, "norve: --sample-rate takes a whole number from 8000 to 384000, not \"x\"\n"},
        {{}, {{"NORVE_STANDALONE_SAMPLE_RATE", "1"}},
         "norve: NORVE_STANDALONE_SAMPLE_RATE takes a whole number from 8000 to 384000, not \"1\"\n"},
        {{"--nope"}, {}, "norve: unknown option \"--nope\" (see --help)\n"},
        {{"--bus-layout", "4"}, {}, "norve: --bus-layout takes a whole number from 1 to 3, not \"4\"\n"},
    };
    HostConfig config;
    config.application = "Test Host";
    config.plugin_class = &quorva_plugin_class();
    for (const auto& c : cases) {
        // Fresh streams for each case, so that the exact comparisons see one run's text.
        std::ostringstream out, err;
        EXPECT_EQ(run(config, c.args, environment(c.env), out, err), 1);
        EXPECT_EQ(err.str(), c.line);
        EXPECT_EQ(out.str(), "");
    }
}

// What the host tells standard error also reaches the log, under the program's target:
// warnings as warnings, the refusal that ends the run as an error.
TEST(StandaloneHost, ItsWarningsAndRefusalsAreLogged) {
    auto& log = test_support::captured_log();
    test_support::TempFolder home;
    // The host looks for its settings below HOME, in a folder named after the application. If this
    // path and config.application drift apart, the bad line is not read, and one line is told
    // instead of two.
    const auto settings = home / ".local/share/Application Support/Kestrune DSP/Test Host/standalone.cfg";
    test_support::write_text(settings, "no such line\n");
    HostConfig config;
    config.application = "Test Host";
    config.plugin_class = &quorva_plugin_class();
    config.log_target = "quorva_amp_pro::standalone";
    // The bad settings line is only a warning and the run goes on, so a refused option is what
    // ends it. That gives one line of each severity from a single run.
    const std::vector<std::string> args = {"--bus-layout", "4"};
    // Taking the log empties it, so records left by earlier tests do not count here.
    log.take();
    std::ostringstream out, err;
    EXPECT_EQ(run(config, args, environment({{"HOME", home.path().string()}}), out, err), 1);
    // getline drops the line ends, which the log records do not carry.
    const auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }(err.str());
    // This must stop the test when it fails, since lines[0] and lines[1] are read next.
    ASSERT_EQ(lines.size(), 2u) << err.str();
    EXPECT_EQ(log.take(), (std::vector<std::string>{"WARN quorva_amp_pro::standalone: " + lines[0],
                                                    "ERROR quorva_amp_pro::standalone: " + lines[1]}));
    // Without a target the host logs nothing.
    config.log_target.clear();
    std::ostringstream out2, err2;
    EXPECT_EQ(run(config, args, environment({{"HOME", home.path().string()}}), out2, err2), 1);
    // The settings file is still there, so the same warning and refusal come again: turning
    // logging off changes nothing on standard error.
    EXPECT_EQ(err2.str(), err.str());
    EXPECT_EQ(log.take(), std::vector<std::string>{});
}

TEST(StandaloneHost, ListsBusLayoutsAndHelpWithoutDevices) {
    HostConfig config;
    config.application = "Test Host";
    config.plugin_class = &quorva_plugin_class();
    std::ostringstream out, err;
    const std::vector<std::string> args = {"--list-bus-layouts"};
    // The empty environment has no HOME, and the listing must work without it. The numbers printed
    // start at 1 and are the ones --bus-layout takes.
    EXPECT_EQ(run(config, args, environment({}), out, err), 0);
    EXPECT_EQ(out.str(),
              "1: Main (2 in) -> Main (2 out), default\n2: Main (1 in) -> Main (2 out)\n3: Main (1 in) -> Main (1 out)\n");

    std::ostringstream help, none;
    const std::vector<std::string> h = {"-h"};
    EXPECT_EQ(run(config, h, environment({}), help, none), 0);
    // Looking for the option names alone leaves the help's wording and layout free to change.
    for (const char* option : {"--headless", "--list-devices", "--driver", "--presets-dir", "--bpm", "--state"})
        EXPECT_NE(help.str().find(option), std::string::npos) << option;
}

}  // namespace
