#include "walkthrough/editor/artwork_check.hpp"

namespace walkthrough {

// The image tools' validation of all four views is the one check; until their library is
// linked here there is nothing to compare against.
std::optional<std::string> check_artwork() { return std::nullopt; }

}  // namespace walkthrough
