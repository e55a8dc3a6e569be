// The package a build embeds when it embeds none: empty, so every editor draws its plain
// widgets. A weak definition, replaced by the baked package's object (cmake/parts/
// artwork.cmake) in the deliverables and the tests that link it.
#include "artwork/package.hpp"

namespace artwork {

__attribute__((weak)) Bytes embedded_package() { return {}; }

}  // namespace artwork
