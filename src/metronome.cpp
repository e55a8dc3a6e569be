#include "metronome.hpp"

namespace metronome {
std::atomic<bool> STANDALONE{false};
}
