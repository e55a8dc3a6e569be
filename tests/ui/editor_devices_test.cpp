// The editor's audio-device snapshot in the standalone application, against a fake device
// service: taken at creation, the settings panel opened at the first tick when the user
// has no input or lost the chosen output, followed on later ticks, and the device actions
// and the panel's opening handed to the host. The plug-ins take none and act on none.
#include <gtest/gtest.h>

#include "metronome.hpp"
#include "support/editor_harness.hpp"
#include "support/fake_device_service.hpp"

namespace {

using test_support::EditorHarness;
using test_support::FakeDeviceService;
namespace dv = ui::devices;

// The process runs as the standalone application with the fake as its host's service.
struct Standalone {
    FakeDeviceService host;
    FakeDeviceService::Published published{host};
    Standalone() { ::metronome::standalone().store(true); }
    ~Standalone() { ::metronome::standalone().store(false); }
};

TEST(EditorDevices, SettingsOpenAtTheFirstTickWhenTheDevicesNeedTheUser) {
    struct Case {
        const char* name;
        std::optional<std::string> input, missing_output;
        bool pending;
    };
    const Case cases[] = {
        {"no input", std::nullopt, std::nullopt, true},
        {"input running", "Box", std::nullopt, false},
        {"chosen output gone", "Box", "Phones", true},
    };
    for (const Case& c : cases) {
        Standalone s;
        s.host.running_input = c.input;
        s.host.missing_out = c.missing_output;
        s.host.running_output = "Speakers";
        EditorHarness h;
        ASSERT_TRUE(h.ui().devices) << c.name;
        EXPECT_EQ(h.ui().devices->input, c.input) << c.name;
        EXPECT_TRUE(h.ui().devices->inputs.empty()) << "the first snapshot has no lists: " << c.name;
        EXPECT_EQ(h.ui().settings_pending, c.pending) << c.name;
        EXPECT_FALSE(h.ui().settings_open) << c.name;
        h.tick();
        EXPECT_EQ(h.ui().settings_open, c.pending) << c.name;
        EXPECT_FALSE(h.ui().settings_pending) << c.name;
        // Closed by the user, it stays closed.
        h.send(ui::message::Settings{false});
        h.tick();
        EXPECT_FALSE(h.ui().settings_open) << c.name;
    }
}

TEST(EditorDevices, PlugInsHaveNoSnapshotAndDropDeviceActions) {
    FakeDeviceService host;  // a service in the process, but this is no standalone editor
    FakeDeviceService::Published published(host);
    EditorHarness h;
    EXPECT_FALSE(h.ui().devices);
    EXPECT_FALSE(h.ui().settings_pending);
    h.send(ui::message::Devices{dv::action::Input{dv::input::Device{dv::Named{"Box"}}}});
    h.send(ui::message::Settings{true});
    EXPECT_TRUE(host.chosen_inputs.empty());
    EXPECT_EQ(host.refreshes, 0);
}

TEST(EditorDevices, ActionsAndOpeningThePanelReachTheHost) {
    Standalone s;
    s.host.running_output = "Speakers";
    EditorHarness h;
    h.send(ui::message::Devices{dv::action::Input{dv::input::Device{dv::Named{"Box"}}}});
    h.send(ui::message::Devices{dv::action::Output{dv::Named{"Phones"}}});
    h.send(ui::message::Devices{dv::action::Channels{dv::route::Single{1}}});
    EXPECT_EQ(s.host.chosen_inputs, (std::vector<std::optional<std::string>>{"Box"}));
    EXPECT_EQ(s.host.chosen_outputs, std::vector<std::string>{"Phones"});
    EXPECT_EQ(s.host.remembered_routes, std::vector<uint32_t>{4});
    EXPECT_EQ(s.host.refreshes, 0);
    h.send(ui::message::Settings{true});
    EXPECT_EQ(s.host.refreshes, 1) << "opening the panel asks for fresh lists";
    h.send(ui::message::Settings{false});
    EXPECT_EQ(s.host.refreshes, 1) << "closing it does not";
}

TEST(EditorDevices, ANewSnapshotIsDrawnOnceAndKept) {
    Standalone s;
    s.host.running_output = "Speakers";
    EditorHarness h;
    h.tick();  // the settings panel opens: no input
    h.send(ui::message::Settings{false});
    h.tick();
    EXPECT_FALSE(h.ui().needs_redraw());

    // The input starts (the host chose it): one full frame takes the new snapshot.
    s.host.running_input = "Box";
    s.host.channels = 2;
    EXPECT_TRUE(h.ui().needs_redraw());
    h.tick();
    ASSERT_TRUE(h.ui().devices);
    EXPECT_EQ(h.ui().devices->input, "Box");
    EXPECT_EQ(h.ui().devices->channels, 2u);
    EXPECT_FALSE(h.ui().needs_redraw());

    // With the panel open the lists are taken too.
    s.host.inputs = {"Box", "Mic"};
    EXPECT_FALSE(h.ui().needs_redraw()) << "closed: new lists are not worth a frame";
    h.send(ui::message::Settings{true});
    EXPECT_TRUE(h.ui().needs_redraw());
    h.tick();
    EXPECT_EQ(h.ui().devices->inputs, s.host.inputs);
    EXPECT_FALSE(h.ui().needs_redraw());
}

}  // namespace
