// The VST3 plug-in factory of a module: lists the module's one audio-effect class and
// creates its instances. The factory is process-wide (one per loaded module); a class is
// registered once, before the host first sees the factory.
#pragma once

#include <array>
#include <cstdint>

#include "norve/shell/shell.hpp"
#include "pluginterfaces/base/ipluginbase.h"

namespace norve_vst3 {

using ClassId = std::array<uint8_t, 16>;

// Registers the plug-in class under its frozen class id; the bus layouts must be ones VST3
// can express (1 or 2 channels), else the program stops. Safe to race: the first caller
// registers, later calls return at once.
void register_class(const norve_shell::PluginClass& plugin_class, const ClassId& class_id);

// The factory for the host, with a reference added for the caller.
Steinberg::IPluginFactory* plugin_factory();

}  // namespace norve_vst3
