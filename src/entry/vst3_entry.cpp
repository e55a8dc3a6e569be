// Entry points of the VST3 bundle quorva-amp-pro-vst3: the factory and the module hooks a
// host calls when it loads and unloads the bundle. Nothing else is exported.
#include "background.hpp"
#include "build_settings.hpp"
#include "maintenance/deliverable.hpp"
#include "maintenance/editor_log.hpp"
#include "lib.hpp"
#include "norve/vst3/component.hpp"
#include "norve/vst3/factory.hpp"
#include "norve/vst3/view.hpp"
#include "pluginterfaces/base/ipluginbase.h"

namespace {
// While the module loads: the log and the diagnostics report name this process's
// deliverable, and the log hears the product from then on, editor or not.
[[maybe_unused]] const bool entered =
    (deliverable::set_current(deliverable::Format::vst3), editor_log::install(), true);

// The host is about to unload the module: every background thread of the product (an
// update check, a dialog, a loader) is stopped and joined first.
bool leave() {
    background::stop_all();
    return true;
}
}  // namespace

extern "C" {

SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory() {
    norve_vst3::register_class(quorva_plugin_class_with_editor(), build_settings::VST3_CLASS_ID);
    norve_vst3::set_view_factory(&norve_vst3::create_editor_view);
    return norve_vst3::plugin_factory();
}

// What the module sets up happens while it loads (above); leaving stops its threads.
SMTG_EXPORT_SYMBOL bool ModuleEntry(void*) { return true; }
SMTG_EXPORT_SYMBOL bool ModuleExit() { return leave(); }
SMTG_EXPORT_SYMBOL bool bundleEntry(void*) { return true; }
SMTG_EXPORT_SYMBOL bool bundleExit() { return leave(); }
SMTG_EXPORT_SYMBOL bool BundleEntry(void*) { return true; }
SMTG_EXPORT_SYMBOL bool BundleExit() { return leave(); }

}  // extern "C"
