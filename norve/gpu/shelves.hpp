// Packing rectangles into a square texture in rows ("shelves"), as the glyph atlas and the
// path image cache do: each rectangle goes right of the last one on the current shelf, or
// starts a new shelf below the tallest one so far. Nothing is ever freed singly; the owner
// clears the whole texture when a rectangle no longer fits. A blank texel separates
// neighbours, so no sampling bleeds across.
#pragma once

#include <algorithm>
#include <optional>

namespace norve_gpu {

class Shelves {
public:
    explicit Shelves(int side) : side_(side) {}

    struct Slot {
        int x = 0, y = 0;
    };
    // A place for a width x height rectangle; none when the texture is full (then `full()`
    // stays true until clear()) or the rectangle could never fit.
    std::optional<Slot> allocate(int width, int height) {
        if (width + PADDING > side_ || height + PADDING > side_) return std::nullopt;
        if (x_ + width + PADDING > side_) {
            y_ += height_;
            x_ = 0;
            height_ = 0;
        }
        if (y_ + height + PADDING > side_) {
            full_ = true;
            return std::nullopt;
        }
        Slot slot{x_, y_};
        x_ += width + PADDING;
        height_ = std::max(height_, height + PADDING);
        return slot;
    }
    void clear() { *this = Shelves(side_); }
    bool full() const { return full_; }
    int side() const { return side_; }

private:
    static constexpr int PADDING = 1;
    int side_;
    int x_ = 0, y_ = 0, height_ = 0;
    bool full_ = false;
};

}  // namespace norve_gpu
