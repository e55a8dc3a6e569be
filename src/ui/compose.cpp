// The root of every drawn view. Without a baked artwork scene for the current layout the
// editor tree draws itself completely (panels, knob faces, scope and meters are the
// widgets' own) and the display path has nothing extra to draw. With one, the tree paints
// only what the scene cannot (texts, buttons, selectors) and sits between the scene's
// layers, whose uniform follows the same knob and slider faces the widgets would show. A
// still frame leaves the scope and meters to the per-frame displays path; under an open
// panel they become a layer of the composed scene, beneath the panel. The standalone
// application's keyboard shortcut wraps the whole.
#include "artwork/backdrop.hpp"
#include "norve/gui/widgets/shortcut.hpp"
#include "ui.hpp"
#include "ui/frame.hpp"
#include "ui/panels.hpp"

namespace ui {

norve_gui::Element<Message> ProUi::compose(const Cache& cache, bool still) const {
    auto [scene, geometry] = baked(cache);
    Element tree = editor(*this, cache, scene != nullptr, scene == nullptr);
    if (scene != nullptr && geometry != nullptr) {
        std::optional<artwork::Displays> displays;
        if (!still) displays = scene_displays(*scene, *geometry);
        const artwork::KnobFaceFn knob = [&](uint32_t id, bool ring) { return knob_face(cache, id, ring); };
        const artwork::SliderFaceFn slider = [&](uint32_t id) {
            const SliderFace face = slider_face(cache, id);
            return artwork::SliderFace{face.live, face.value};
        };
        tree = artwork::backdrop<Message>(std::move(tree), *scene, *geometry, knob, slider, std::move(displays));
    }
    Element shown = layered(*this, std::move(tree), cache);
    // In the standalone application Space starts and stops the metronome, as its help texts
    // say, unless a text field (the typed tempo) takes the key.
    if (!standalone) return shown;
    return norve_gui::Shortcut<Message>(std::move(shown), norve_gui::NamedKey::Space,
                                        Message(UiMessage(message::Metronome{metronome::action::StartStop{}})));
}

}  // namespace ui
