// A plug-in class for the framework's tests: no parameters, one input and one output of one
// channel, and a plug-in object of the test's own type that watches what the shell hands it.
#pragma once

#include <memory>

#include "norve/shell/shell.hpp"

namespace test_support {

class NoParams final : public norve_core::ParamSet {
public:
    NoParams() { seal(); }
};

template <class Object>
norve_shell::PluginClass bare_plugin_class() {
    return {{},
            {{"In", 1, "Out", 1}},
            [] { return norve_shell::Instance{std::make_shared<NoParams>(), std::make_unique<Object>()}; },
            nullptr};
}

}  // namespace test_support
