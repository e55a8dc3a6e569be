/*
 * Supplies the source revision and joins it with the header's name, version and build number.
 */
#include "build_settings.hpp"

#include <fmt/format.h>

#include "build_revision.hpp"

namespace build_settings {

std::string_view source_revision() { return QUORVA_SOURCE_REVISION; }

std::string product_line() {
    return fmt::format("{} {} (build {}, {})", PRODUCT, VERSION, BUILD_NUMBER, source_revision());
}

}  // namespace build_settings
