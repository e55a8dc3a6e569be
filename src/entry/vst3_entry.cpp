// Entry points of the VST3 bundle quorva-amp-pro-vst3: the factory and the module hooks a
// host calls when it loads and unloads the bundle. Nothing else is exported.
#include "build_settings.hpp"
#include "maintenance/deliverable.hpp"
#include "lib.hpp"
#include "norve/vst3/component.hpp"
#include "norve/vst3/factory.hpp"
#include "norve/vst3/view.hpp"
#include "pluginterfaces/base/ipluginbase.h"

namespace {
// The log and the diagnostics report name this process's deliverable.
[[maybe_unused]] const bool format_set = (deliverable::set_current(deliverable::Format::vst3), true);
}  // namespace

extern "C" {

SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory() {
    norve_vst3::register_class(quorva_plugin_class_with_editor(), build_settings::VST3_CLASS_ID);
    norve_vst3::set_view_factory(&norve_vst3::create_editor_view);
    return norve_vst3::plugin_factory();
}

// The module keeps no global state that needs setting up or tearing down.
SMTG_EXPORT_SYMBOL bool ModuleEntry(void*) { return true; }
SMTG_EXPORT_SYMBOL bool ModuleExit() { return true; }
SMTG_EXPORT_SYMBOL bool bundleEntry(void*) { return true; }
SMTG_EXPORT_SYMBOL bool bundleExit() { return true; }
SMTG_EXPORT_SYMBOL bool BundleEntry(void*) { return true; }
SMTG_EXPORT_SYMBOL bool BundleExit() { return true; }

}  // extern "C"
