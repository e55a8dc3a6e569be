// The device section's routes and their numbers, the status lines, the fitting of device
// names, and `running` against a fake device service: what reaches the host, what a
// snapshot holds, and when a new one is due.
#include <gtest/gtest.h>

#include "metronome.hpp"
#include "support/fake_device_service.hpp"
#include "ui/devices.hpp"
#include "ui/preset_menu/fitted.hpp"

namespace {

using namespace ui::devices;
using test_support::FakeDeviceService;

// Turns routes into their labels, so that a whole list is compared at once, order included, and a
// mismatch prints readable text.
std::vector<std::string> texts(const std::vector<Route>& routes) {
    std::vector<std::string> out;
    for (const auto& r : routes) out.push_back(display_text(r));
    return out;
}

TEST(DeviceRoutes, AllThenPairsThenSingleChannels) {
    struct Case {
        uint64_t channels;
        std::vector<std::string> routes;
    };
    // An odd last channel has no partner: five channels give two pairs, then five singles. One
    // channel gives no pair, and none leaves just the route for all.
    const Case cases[] = {
        {0, {"All channels"}},
        {1, {"All channels", "Channel 1"}},
        {4,
         {"All channels", "Channels 1 & 2", "Channels 3 & 4", "Channel 1", "Channel 2", "Channel 3", "Channel 4"}},
        {5,
         {"All channels", "Channels 1 & 2", "Channels 3 & 4", "Channel 1", "Channel 2", "Channel 3", "Channel 4",
          "Channel 5"}},
    };
    for (const auto& c : cases) {
        Devices d;
        d.channels = c.channels;
        EXPECT_EQ(texts(d.routes()), c.routes) << c.channels;
    }
}

TEST(DeviceRoutes, NumberCodecRoundTrips) {
    struct Case {
        Route route;
        uint32_t number;
        const char* text;
    };
    // Routes hold the zero-based first channel n. All is 0, a pair is 2n + 1 and a single is 2n +
    // 2, so Pair{2} is 5 and reads "Channels 3 & 4", while Single{7} is 16. Both directions are
    // checked, since the host is handed the number and the panel shows the route.
    const Case cases[] = {
        {route::All{}, 0, "All channels"},      {route::Pair{0}, 1, "Channels 1 & 2"}, {route::Single{0}, 2, "Channel 1"},
        {route::Pair{2}, 5, "Channels 3 & 4"}, {route::Single{2}, 6, "Channel 3"},    {route::Single{7}, 16, "Channel 8"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(route_number(c.route), c.number) << c.text;
        EXPECT_EQ(route_of_number(c.number), c.route) << c.number;
        EXPECT_EQ(display_text(route_of_number(c.number)), c.text);
    }
}

TEST(DeviceMessages, StatusLinesInOrder) {
    const std::string feedback = "The built-in microphone will feed back through the speakers. Use headphones.";
    struct Case {
        const char* what;
        std::optional<std::string> input, missing_input, missing_output;
        bool warning;
        std::vector<std::string> lines;
    };
    // The input's line comes first, then the missing output's. A missing input replaces the
    // request to choose one, and an output of the same name adds no second line. Once an input
    // runs, the missing output is told even if it shares the input's name, as in the "Box" case.
    const Case cases[] = {
        {"no input, nothing missing", {}, {}, {}, false, {"Choose the input your guitar is plugged into."}},
        {"no input, the remembered one missing", {}, "Box", {}, false, {"Box is not available, so the input is off."}},
        {"one interface missing both ways: one line", {}, "Box", "Box", false, {"Box is not available, so the input is off."}},
        {"no input, another output missing",
         {},
         "Box",
         "Speakers",
         false,
         {"Box is not available, so the input is off.", "Speakers is not available."}},
        {"input runs, its output missing", "Box", {}, "Box", false, {"Box is not available."}},
        {"all well", "Box", {}, {}, false, {}},
        {"microphone", "Mic", {}, {}, true, {feedback}},
    };
    for (const auto& c : cases) {
        Devices d;
        d.input = c.input;
        d.missing_input = c.missing_input;
        d.missing_output = c.missing_output;
        d.microphone_warning = c.warning;
        EXPECT_EQ(d.messages(), c.lines) << c.what;
    }
}

TEST(DeviceNames, LongNamesAreFittedAndMeasuredOnce) {
    const std::string name = "USB Audio Interface with an unreasonably long product name (hw:3,0)";
    const std::string first = shown(name);
    EXPECT_TRUE(first.ends_with("…")) << first;
    EXPECT_EQ(first, ui::preset_menu::fitted(name, "", 218, 13));
    // The counter is read after the first call has measured the name. An unchanged count after the
    // second call shows that the fitted text was kept, not worked out again.
    const uint64_t before = ui::preset_menu::text_widths_measured();
    EXPECT_EQ(shown(name), first);
    EXPECT_EQ(ui::preset_menu::text_widths_measured(), before);
    EXPECT_EQ(shown("Built-in"), "Built-in");
    EXPECT_EQ(display_text(InputChoice{input::Off{}}), "Off");
    EXPECT_EQ(display_text(InputChoice{input::Device{Named{"Built-in"}}}), "Built-in");
}

// The process runs as the standalone application with the fake as its host's service.
struct Standalone {
    // Declared before published, so the service is built first and destroyed last: it is there for
    // as long as it is published.
    FakeDeviceService host;
    FakeDeviceService::Published published{host};
    // The flag outlives this object, so the destructor clears it; otherwise later tests in the
    // same process would run as the standalone application.
    Standalone() { ::metronome::standalone().store(true); }
    ~Standalone() { ::metronome::standalone().store(false); }
};

// The order matters: the expected lists in ActionsReachTheHost follow it, and the route for all
// comes last, which leaves the shared route at 0.
const DeviceAction EVERY_ACTION[] = {
    action::Input{input::Off{}},       action::Input{input::Device{Named{"Box"}}}, action::Output{Named{"Speakers"}},
    action::Channels{route::Pair{2}}, action::Channels{route::Single{0}},         action::Channels{route::All{}},
    action::Refresh{},
};

TEST(DevicesRunning, ActionsReachTheHost) {
    Standalone s;
    for (const auto& a : EVERY_ACTION) running::apply(a);
    // Switching the input off reaches the host as nullopt, a device as its bare name.
    EXPECT_EQ(s.host.chosen_inputs, (std::vector<std::optional<std::string>>{std::nullopt, "Box"}));
    EXPECT_EQ(s.host.chosen_outputs, std::vector<std::string>{"Speakers"});
    // Pair{2}, Single{0} and All{} arrive by number, as 5, 2 and 0.
    EXPECT_EQ(s.host.remembered_routes, (std::vector<uint32_t>{5, 2, 0}));
    EXPECT_EQ(s.host.shared_route.load(), 0u);
    EXPECT_EQ(s.host.refreshes, 1);
}

TEST(DevicesRunning, WithoutAHostNothingHappens) {
    {
        // A plug-in: a service may exist in the process, but the editor is no standalone one.
        FakeDeviceService host;
        // Published only within this block, so the second half of the test has the standalone flag
        // set but no service to find.
        FakeDeviceService::Published published(host);
        for (const auto& a : EVERY_ACTION) running::apply(a);
        EXPECT_TRUE(host.chosen_inputs.empty() && host.chosen_outputs.empty() && host.remembered_routes.empty());
        EXPECT_EQ(host.refreshes, 0);
        EXPECT_EQ(running::current(true), std::nullopt);
    }
    // The standalone application before its devices are open.
    ::metronome::standalone().store(true);
    for (const auto& a : EVERY_ACTION) running::apply(a);
    EXPECT_EQ(running::current(false), std::nullopt);
    // Even with a snapshot held, a missing host yields no new one, not an empty one that would
    // count as a change.
    EXPECT_EQ(running::changed(Devices{}, true), std::nullopt);
    ::metronome::standalone().store(false);
}

TEST(DevicesRunning, SnapshotFollowsTheHost) {
    Standalone s;
    s.host.inputs = {"Box", "Mic"};
    s.host.outputs = {"Speakers"};
    s.host.missing_out = "Phones";
    s.host.running_output = "Speakers";
    s.host.shared_route = 6;
    s.host.warning = true;
    s.host.channels = 4;

    // The input does not run: no name, no channels, no warning.
    Devices expected;
    // The host's number 6 decodes to Single{2}. The route is reported although no input runs,
    // unlike the channel count and the warning set above.
    expected.route = route::Single{2};
    expected.output = "Speakers";
    expected.missing_output = "Phones";
    EXPECT_EQ(running::current(false), expected);

    // A running input brings its name, channel count and warning into the snapshot. The device
    // lists are still left out until current is called with true.
    s.host.running_input = "Mic";
    expected.input = "Mic";
    expected.channels = 4;
    expected.microphone_warning = true;
    EXPECT_EQ(running::current(false), expected);
    expected.inputs = s.host.inputs;
    expected.outputs = s.host.outputs;
    EXPECT_EQ(running::current(true), expected);
}

TEST(DevicesRunning, ChangedNoticesOnlyWhatThePanelNeeds) {
    Standalone s;
    s.host.running_output = "Speakers";
    EXPECT_EQ(running::changed(std::nullopt, true), std::nullopt) << "no snapshot held";

    // Taken without lists and with no input running. It is compared again further down, so each
    // change there is measured against this same state.
    const Devices held = *running::current(false);
    s.host.outputs = {"Speakers", "Phones"};
    EXPECT_EQ(running::changed(held, false), std::nullopt) << "closed: only the input's coming and going counts";
    // The same held snapshot as in the check before: only the open panel makes the new output list
    // count.
    const auto open = running::changed(held, true);
    ASSERT_TRUE(open);
    EXPECT_EQ(open->outputs, s.host.outputs);
    EXPECT_EQ(running::changed(*open, true), std::nullopt) << "nothing new";

    s.host.running_input = "Box";
    s.host.channels = 2;
    // The panel counts as closed here, so the input's appearance alone makes the snapshot due; the
    // outputs, which differ from held too, are not fetched.
    const auto appeared = running::changed(held, false);
    ASSERT_TRUE(appeared);
    EXPECT_EQ(appeared->input, "Box");
    EXPECT_TRUE(appeared->outputs.empty()) << "closed: taken without the lists";

    // A choice the host could not make is news with the panel closed too, and is told once.
    s.host.last_problem = norve_standalone::DeviceProblem{1, "the input device tone is not available"};
    const auto refused = running::changed(*appeared, false);
    ASSERT_TRUE(refused);
    // problem_told compares the earlier snapshot with the new one. It speaks only if there was an
    // earlier one and its problem differs, so passing refused on both sides gives nothing.
    EXPECT_EQ(running::problem_told(appeared, *refused), "The device did not change: the input device tone is not available");
    EXPECT_EQ(running::problem_told(refused, *refused), std::nullopt) << "told already";
    EXPECT_EQ(running::problem_told(std::nullopt, *refused), std::nullopt) << "before the first snapshot";
    // The text is the same as before; only the number moves from 1 to 2, and that is enough to
    // make it a new problem.
    s.host.last_problem = norve_standalone::DeviceProblem{2, "the input device tone is not available"};
    const auto again = running::changed(*refused, false);
    ASSERT_TRUE(again) << "the same line for a second refusal";
    EXPECT_TRUE(running::problem_told(refused, *again));

    // A device that went away is told in the host's own words, as a sentence.
    s.host.last_problem = norve_standalone::DeviceProblem{3, "the input device tone went away",
                                                          norve_standalone::DeviceProblem::Kind::WentAway};
    const auto gone = running::changed(*again, false);
    ASSERT_TRUE(gone);
    // No "The device did not change" in front here: the host's text only gains a capital and a
    // full stop.
    EXPECT_EQ(running::problem_told(again, *gone), "The input device tone went away.");

    // Current in everything but this flag, which the fake host does not report, so the flag alone
    // must make a new snapshot due.
    Devices combined = *running::current(true);
    combined.combined_interface = true;
    const auto redone = running::changed(combined, true);
    ASSERT_TRUE(redone);
    EXPECT_FALSE(redone->combined_interface);
}

}  // namespace
