// A read-only view into an engine's running state for tests that check it directly: the
// oversampling crossfade in progress, the stored settings snapshot and each path's output trim
// and tuner-mute gains as the last block left them.
#pragma once

#include <cstddef>
#include <optional>

#include "engine.hpp"

namespace engine {

struct EngineView {
    const Engine& engine;

    // (previous factor, remaining samples) while a factor switch is being crossfaded.
    const auto& crossfade() const { return engine.crossfade_; }
    const std::optional<Settings>& stored_settings() const { return engine.stored_; }
    float trim_gain(size_t path) const { return engine.paths_[path].trim; }
    float mute_gain(size_t path) const { return engine.paths_[path].mute; }
};

inline EngineView view(const Engine& engine) { return {engine}; }

}  // namespace engine
