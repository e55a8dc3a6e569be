// The debug texts of the editor's messages: component ids are built from them, so a
// changed text moves a control out of its baked scene.
#include "ui/message.hpp"

#include <gtest/gtest.h>

namespace {

using namespace ui;
namespace ma = ui::metronome::action;
namespace dv = ui::devices;

// Each row pairs one message with the exact text that debug_text must give for it. The text is the
// message's name followed by its values in brackets, and a message holding another message nests
// the brackets, as in Devices(Input(Device(Named("USB Audio")))). A message without values has no
// brackets at all, as with CabinetLink.
TEST(MessageTest, DebugTexts) {
    struct Case {
        UiMessage message;
        std::string_view text;
    };
    // The rows also fix the spelling of the values. Quotes and backslashes inside a string are
    // escaped, an empty string still prints its quotes, and an optional path prints as None or
    // Some(...). Whole floats keep one decimal, so a scroll by 0 and -12.5 pixels gives
    // Pixels(0.0, -12.5), while integers have no decimal point.
    const Case cases[] = {
        {message::Tab{Tab::Amp}, "Tab(Amp)"},
        {message::Tab{Tab::Pedals}, "Tab(Pedals)"},
        {message::Tab{Tab::Cabinet}, "Tab(Cabinet)"},
        {message::Window{5}, "Window(5)"},
        {message::Help{"Saved."}, "Help(\"Saved.\")"},
        {message::Enter{"say \"hi\" \\ there"}, "Enter(\"say \\\"hi\\\" \\\\ there\")"},
        {message::Leave{""}, "Leave(\"\")"},
        {message::WidthHelp{100, true}, "WidthHelp(100, true)"},
        {message::Preset{preset_action::Select{"factory:HB/compact"}}, "Preset(Select(\"factory:HB/compact\"))"},
        {message::Preset{preset_action::Previous{}}, "Preset(Previous)"},
        {message::Preset{preset_action::Menu{false}}, "Preset(Menu(false))"},
        {message::PresetHover{true}, "PresetHover(true)"},
        {message::PresetNamed{}, "PresetNamed(None)"},
        {message::PresetNamed{"/home/a/b.preset"}, "PresetNamed(Some(\"/home/a/b.preset\"))"},
        {message::Choose{11, 1, 3}, "Choose(11, 1, 3)"},
        {message::TogglePedal{7}, "TogglePedal(7)"},
        {message::CabinetMode{0}, "CabinetMode(0)"},
        {message::CabinetLink{}, "CabinetLink"},
        {message::Oversampling{}, "Oversampling"},
        {message::Displays{}, "Displays"},
        {message::Tuner{false}, "Tuner(false)"},
        {message::TunerReference{-1}, "TunerReference(-1)"},
        {message::TunerMute{}, "TunerMute"},
        {message::Reorder{0, 7}, "Reorder(0, 7)"},
        {message::BrowseIr{ir::Side::Left}, "BrowseIr(Left)"},
        {message::IrPicked{ir::Side::Right, std::nullopt}, "IrPicked(Right, None)"},
        {message::ClearIr{ir::Side::Right}, "ClearIr(Right)"},
        {message::Settings{true}, "Settings(true)"},
        {message::Browse{"https://example.org/manual"}, "Browse(\"https://example.org/manual\")"},
        {message::Notices{}, "Notices"},
        {message::CopyDiagnostics{}, "CopyDiagnostics"},
        {message::Metronome{ma::Panel{false}}, "Metronome(Panel(false))"},
        {message::Metronome{ma::Tempo{-1}}, "Metronome(Tempo(-1))"},
        {message::Metronome{ma::TempoDraft{"12"}}, "Metronome(TempoDraft(\"12\"))"},
        {message::Metronome{ma::Subdivision{::metronome::Subdivision::Triplets}}, "Metronome(Subdivision(Triplets))"},
        {message::Metronome{ma::Scroll{{norve_gui::ScrollDelta::Unit::Pixels, 0, -12.5f}}},
         "Metronome(Scroll(Pixels(0.0, -12.5)))"},
        {message::InterfaceSize{125}, "InterfaceSize(125)"},
        {message::Devices{dv::action::Input{dv::input::Off{}}}, "Devices(Input(Off))"},
        {message::Devices{dv::action::Input{dv::input::Device{{"USB Audio"}}}},
         "Devices(Input(Device(Named(\"USB Audio\"))))"},
        {message::Devices{dv::action::Channels{dv::route::Pair{2}}}, "Devices(Channels(Pair(2)))"},
        {message::Devices{dv::action::Refresh{}}, "Devices(Refresh)"},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run lists every text that changed.
    for (const auto& c : cases) EXPECT_EQ(debug_text(c.message), c.text);
}

// from_picker turns the answer of a file dialog into the message the editor handles. A problem
// with the picker becomes ordinary Help text, so it needs no message of its own.
TEST(MessageTest, PickerAnswersArriveAsMessages) {
    struct Case {
        dialogs::PickerMessage answer;
        UiMessage message;
    };
    // An empty path must come through as an empty path with its side kept, not be dropped: the
    // Left row with nullopt checks this.
    const Case cases[] = {
        {dialogs::IrPicked{ir::Side::Right, "/irs/a.wav"}, message::IrPicked{ir::Side::Right, "/irs/a.wav"}},
        {dialogs::IrPicked{ir::Side::Left, std::nullopt}, message::IrPicked{ir::Side::Left, std::nullopt}},
        {dialogs::PresetNamed{"/p/x.preset"}, message::PresetNamed{"/p/x.preset"}},
        {dialogs::PickerProblem{"The file picker could not start. Try again."},
         message::Help{"The file picker could not start. Try again."}},
    };
    // The messages are compared by value; debug_text only labels a failing row.
    for (const auto& c : cases) EXPECT_EQ(from_picker(c.answer), c.message) << debug_text(c.message);
}

// The editor's message takes what the editor's widgets send without a wrapper.
TEST(MessageTest, EditorMessageCarriesGesturesHelpAndTick) {
    // These four initialisations are half of the test: they compile only while Message converts
    // implicitly from each type that a widget may send.
    Message gesture = norve_editor::one_shot(4, 1.0);
    // This is the widgets' own WidthHelp, a different type from message::WidthHelp, so the
    // conversion has to translate it and not just store it.
    Message width = widgets::WidthHelp{7, true};
    // C++ applies at most one user-defined conversion implicitly, so Message itself must accept a
    // bare editor message; going through UiMessage in two steps would not compile.
    Message ui_message = message::Displays{};
    Message tick = norve_editor::PollTick{};
    EXPECT_TRUE(std::holds_alternative<norve_editor::ParamMessage>(gesture));
    // std::get throws when another alternative is held, so this checks the kind of message as well
    // as its two values.
    EXPECT_EQ(std::get<UiMessage>(width), UiMessage(message::WidthHelp{7, true}));
    EXPECT_EQ(debug_text(std::get<UiMessage>(ui_message)), "Displays");
    EXPECT_TRUE(std::holds_alternative<norve_editor::PollTick>(tick));
}

}  // namespace
