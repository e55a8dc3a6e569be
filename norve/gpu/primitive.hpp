// Custom GPU primitives: drawings that bring their own GL pipelines (the artwork scene,
// the scope trace). A frame runs in two phases: first every primitive's prepare, in draw
// order, which may upload data and render offscreen into its own targets; then the frame
// pass, in which each primitive's draw runs at its place in painter's order with the GL
// viewport set to its bounds in physical pixels and the scissor to their visible part.
// Pipelines live in the renderer's storage, one per type, created on first use and kept
// as long as the renderer, and destroyed with it while its context is current.
#pragma once

#include <memory>
#include <typeindex>
#include <unordered_map>

#include "norve/gpu/geometry.hpp"
#include "norve/gui/painter.hpp"

namespace norve_gpu {

class PrimitiveStorage {
public:
    template <class T>
    T* get() {
        auto found = items_.find(std::type_index(typeid(T)));
        return found == items_.end() ? nullptr : static_cast<T*>(found->second.get());
    }
    // The stored T, constructed from `args` the first time it is asked for.
    template <class T, class... Args>
    T& get_or_create(Args&&... args) {
        if (T* existing = get<T>()) return *existing;
        auto made = std::make_shared<T>(std::forward<Args>(args)...);
        T& result = *made;
        items_.emplace(std::type_index(typeid(T)), std::move(made));
        return result;
    }
    void clear() { items_.clear(); }

private:
    std::unordered_map<std::type_index, std::shared_ptr<void>> items_;
};

// A toolkit primitive the GPU renderer can draw; views hand it to Painter::draw_primitive.
// The object is shared and immutable: what changes between frames lives in the storage.
class Primitive : public norve_gui::Primitive {
public:
    // Before the frame pass. `bounds` are the primitive's logical bounds in the frame; the
    // framebuffer binding, viewport and scissor may be changed freely here.
    virtual void prepare(PrimitiveStorage& storage, const Rectangle& bounds, const Viewport& viewport) const = 0;
    // Inside the frame pass, drawing into the frame's framebuffer, which is bound. Must
    // leave the framebuffer binding alone; other GL state is restored by the renderer.
    virtual void draw(PrimitiveStorage& storage, const PixelRect& visible) const = 0;
};

}  // namespace norve_gpu
