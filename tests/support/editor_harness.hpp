// A headless editor for tests: a parameter tree, its cache, a bridge that logs every call
// (and, when asked, applies each set at once as a host would), fake outside services over a
// temporary home, and a frozen clock. Tests feed messages with send() and poll ticks with
// tick(), then look at the editor's fields and the bridge log. No window, no GPU.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "support/temp_folder.hpp"
#include "ui.hpp"

namespace test_support {

// Every call, in order: "begin 4", "set 4 1", "end 4", "resize 1080x595".
struct RecordingBridge final : norve_editor::EditorBridge {
    std::vector<std::string> log;
    std::shared_ptr<params::ProParams> tree;
    bool apply_at_once = false;
    bool accept_resize = true;

    void begin_edit(uint32_t id) override { log.push_back(fmt::format("begin {}", id)); }
    void set_param(uint32_t id, double v) override {
        log.push_back(fmt::format("set {} {}", id, v));
        if (apply_at_once && tree) tree->set_normalized(id, v);
    }
    void end_edit(uint32_t id) override { log.push_back(fmt::format("end {}", id)); }
    bool request_resize(uint32_t w, uint32_t h) override {
        log.push_back(fmt::format("resize {}x{}", w, h));
        return accept_resize;
    }
    // The sets alone, as (id, value).
    std::vector<std::pair<uint32_t, double>> sets() const {
        std::vector<std::pair<uint32_t, double>> out;
        for (const std::string& line : log) {
            unsigned id = 0;
            double v = 0;
            if (std::sscanf(line.c_str(), "set %u %lf", &id, &v) == 2) out.emplace_back(id, v);
        }
        return out;
    }
};

// What the fake services were asked to do.
struct ServiceLog {
    std::vector<dialogs::Request> picks;
    std::vector<dialogs::PickerMessage> answers;  // handed out at the next drain
    std::vector<std::string> opened;
    std::vector<std::string> clipboard;
    std::optional<std::string> pick_fails, browse_fails;
    std::optional<release_notice::Notice> notice;
};

class EditorHarness {
public:
    static inline const ui::Instant START = ui::Instant{} + std::chrono::hours(1);

    explicit EditorHarness(bool with_tree = true) {
        std::filesystem::create_directories(home.path() / "maker");
        if (with_tree) tree = params::ProParams::create();
        bridge->tree = tree;
        context.bridge = bridge;
        ui::Services s;
        s.data_folder = home.path();
        s.maker_folder = home.path() / "maker";
        s.clock.frozen = START;
        s.notice = [log = services] { return log->notice; };
        s.pick = [log = services](dialogs::Request r) {
            log->picks.push_back(r);
            return log->pick_fails;
        };
        s.picked = [log = services] {
            std::vector<dialogs::PickerMessage> out;
            out.swap(log->answers);
            return out;
        };
        s.browse = [log = services](std::string_view target) {
            log->opened.emplace_back(target);
            return log->browse_fails;
        };
        s.reveal = [log = services](const std::filesystem::path& p) {
            log->opened.push_back("reveal " + p.string());
            return std::optional<std::string>();
        };
        s.show_notices = [log = services] {
            log->opened.emplace_back("notices");
            return std::optional<std::string>();
        };
        s.clipboard = [log = services](std::string text) { log->clipboard.push_back(std::move(text)); };
        if (tree) {
            editor = std::make_unique<ui::ProUi>(tree, std::move(s));
            editor->library->user_folder = home.path() / "presets";
            editor->preset_state = ui::PresetState{};
            editor->preset_state.list(*editor->library);
            cache = norve_editor::ParamCache(tree);
        } else {
            editor = std::make_unique<ui::ProUi>();
            editor->services = std::move(s);
        }
    }

    ui::ProUi& ui() { return *editor; }

    // One message through update, as the frame driver hands it over.
    void send(ui::UiMessage message) {
        editor->update(ui::Message(std::move(message)), cache, context);
        if (bridge->apply_at_once) cache.refresh();
    }
    // A full frame's poll tick on a fresh cache.
    void tick() {
        cache.refresh();
        editor->update(norve_editor::PollTick{}, cache, context);
    }
    // Moves the frozen clock on.
    void advance(double seconds) {
        editor->services.clock.frozen = *editor->services.clock.frozen +
                                        std::chrono::nanoseconds(static_cast<int64_t>(std::llround(seconds * 1e9)));
    }
    // Sets a parameter on the tree (as the host would) and refreshes the cache.
    void set_plain(uint32_t id, double value) {
        tree->set_plain(id, value);
        cache.refresh();
    }

    TempFolder home;
    std::shared_ptr<params::ProParams> tree;
    norve_editor::ParamCache cache;
    std::shared_ptr<RecordingBridge> bridge = std::make_shared<RecordingBridge>();
    norve_editor::PluginContext context;
    std::shared_ptr<ServiceLog> services = std::make_shared<ServiceLog>();
    std::unique_ptr<ui::ProUi> editor;
};

}  // namespace test_support
