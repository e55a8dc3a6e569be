// Entry points of the VST3 bundle quorva-amp-pro-vst3: the factory and the module hooks a
// host calls when it loads and unloads the bundle. Nothing else is exported.
#include "lib.hpp"
#include "norve/vst3/factory.hpp"
#include "pluginterfaces/base/ipluginbase.h"

namespace {
// Frozen: hosts store this id in their projects to find the plug-in again.
constexpr norve_vst3::ClassId CLASS_ID = {0xF0, 0x1C, 0x88, 0x2E, 0x1D, 0xD5, 0x70, 0x8C,
                                          0xB5, 0x45, 0x12, 0x2F, 0x60, 0x56, 0xF9, 0x16};
}  // namespace

extern "C" {

SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory() {
    norve_vst3::register_class(quorva_plugin_class(), CLASS_ID);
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
