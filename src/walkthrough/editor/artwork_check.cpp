#include "walkthrough/editor/artwork_check.hpp"

#include "verification.hpp"

namespace walkthrough {

// The image tools' check of all four views is the one artwork check; its message is the
// run's as it stands.
std::optional<std::string> check_artwork() { return verification::validate_artwork(); }

}  // namespace walkthrough
