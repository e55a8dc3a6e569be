// The VST3 editor view: an IPlugView that embeds the editor host's X11 window in the
// host's window (kPlatformTypeX11EmbedWindowID, the only platform offered on Linux). The
// host's Linux run loop drives it: a timer at about 60 Hz and a handler on the window's X
// connection each run one tick of the editor host, so every X11 and GL call happens on the
// host's main thread. Without a run loop there is nothing to drive the editor, so attached()
// fails and nothing is opened. The size follows the editor's zoom and is not the user's to
// change; a new zoom asks the host to resize the frame through IPlugFrame::resizeView.
//
// Built into the bundle only (it links the windowing code); the bundle's entry point hands
// create_editor_view to the controller with set_view_factory.
#pragma once

#include <memory>

#include "norve/editor/param_gesture.hpp"
#include "norve/shell/shell.hpp"
#include "pluginterfaces/gui/iplugview.h"

namespace norve_vst3 {

// A view running the plug-in class's editor for this instance's parameters, or null when
// the class has none. `host_context` is the host application the controller was given;
// the editor's parameter gestures change `params` and reach the host through `gestures`.
Steinberg::IPlugView* create_editor_view(const norve_shell::PluginClass& plugin_class,
                                         const std::shared_ptr<norve_core::Params>& params,
                                         Steinberg::FUnknown* host_context,
                                         norve_editor::GestureSink* gestures = nullptr);

}  // namespace norve_vst3
