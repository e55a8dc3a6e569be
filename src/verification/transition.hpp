// The carousel moves the `transition` tool renders: five window changes of the pedals view,
// drawn at 60 frames a second from the window before the move to the window at rest, each
// checked to end byte for byte where a freshly opened window at the new place starts, and a
// self-contained page that plays the frame sequences back for review.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "verification/headless.hpp"

namespace verification {

struct CarouselMove {
    enum class Pedals : uint8_t { Shown, Empty, Bypassed };
    const char* name;
    size_t from, to;  // the carousel's first visible slot before and after
    Pedals pedals;    // Empty: one Green overdrive in slot 1; Bypassed: all Green, slot 0 on
};

inline constexpr CarouselMove CAROUSEL_MOVES[] = {
    {"up", 0, 1, CarouselMove::Pedals::Shown},
    {"down", 1, 0, CarouselMove::Pedals::Shown},
    {"jump", 0, 5, CarouselMove::Pedals::Shown},
    {"empty", 0, 2, CarouselMove::Pedals::Empty},
    {"bypass", 0, 1, CarouselMove::Pedals::Bypassed},
};

// Renders one move's frames into `dir` and checks its last frame against a freshly opened
// window at the destination; the number of frames written.
std::variant<size_t, std::string> render_move(Headless& headless, const CarouselMove& move,
                                              const std::filesystem::path& dir, std::ostream& out);

// The artwork check, then every move into `dir`, then index.html.
std::optional<std::string> transition_frames(const std::filesystem::path& dir, std::ostream& out);

// index.html: the moves' frames ("{name}-{nn}.png") with buttons per move, half speed and pause.
std::string carousel_page(const std::vector<std::pair<std::string, size_t>>& moves);

}  // namespace verification
