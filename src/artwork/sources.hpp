// The four bake scripts (tools/bake), embedded in the program as data. They are hashed
// into the source fingerprint that every baked scene must carry, and never run or parsed:
// a package is accepted only by the build whose bake scripts made it.
#pragma once

#include <array>
#include <string_view>

namespace artwork {

struct Source {
    std::string_view name;  // the file name with its extension
    std::string_view text;
};

// scene, lighting, bake and package, in the order they are hashed.
const std::array<Source, 4>& baker_sources();

}  // namespace artwork
