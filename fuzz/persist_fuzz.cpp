// Feeds arbitrary bytes to the parameter tree's persisted-field reader: it must never crash,
// read past its input or leave the tree unable to write itself again. The tree only records
// impulse-response paths: a fuzzed path starts no decoding thread that would outlive the input.
#include <cstddef>
#include <cstdint>

#include "params.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto tree = params::ProParams::detached();
    tree->load_persist({data, size});
    (void)tree->serialize_persist();
    return 0;
}
