/*
 * Builds the bundle of real system effects that the editor calls through. Its callbacks hold the
 * update service, the picker and the picker's subscription by shared pointer, so these objects
 * live as long as any copy of a callback does.
 */
#include "ui/services.hpp"

#include <memory>

#include "presets.hpp"
#include "user/home.hpp"

namespace ui {

float seconds_f32(std::chrono::nanoseconds d) {
    // The cast truncates toward zero, so both parts keep the same sign: -1.5 s splits into -1 and
    // -0.5.
    auto whole = std::chrono::duration_cast<std::chrono::seconds>(d);
    auto nanos = (d - whole).count();
    return static_cast<float>(whole.count()) + static_cast<float>(nanos) / 1e9f;
}

Services Services::real() {
    Services s;
    s.data_folder = norve_utils::user_folders::data_folder();
    s.maker_folder = home::maker_folder();
    auto service = std::make_shared<release_notice::Service>(release_notice::Service::start());
    s.notice = [service] { return service->current(); };
    auto picker = std::make_shared<dialogs::Picker>();
    auto answers = std::make_shared<dialogs::Subscription>(picker->subscription());
    s.pick = [picker](dialogs::Request request) { return picker->open(std::move(request)); };
    s.picked = [answers] {
        // Drains the queue until nothing is waiting, so an empty result means no new answer.
        std::vector<dialogs::PickerMessage> out;
        while (std::optional<dialogs::PickerMessage> m = answers->try_next()) out.push_back(std::move(*m));
        return out;
    };
    s.browse = [](std::string_view target) { return dialogs::browse(target); };
    s.reveal = [](const std::filesystem::path& path) { return presets::reveal(path); };
    s.show_notices = [] { return dialogs::show_notices(); };
    return s;
}

}  // namespace ui
