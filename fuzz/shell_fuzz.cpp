// Host input to the framework shell: any sample rate and maximum block at set-up (only what
// is no rate at all is refused; rates the engine does not run at play silence; none may
// crash), arbitrary block lengths (also beyond the
// announced maximum), missing channels and parameter changes with any id, offset and value, cut
// into chunks and rendered by the plug-in object. Must never crash or touch memory
// outside the host's buffers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "lib.hpp"

namespace {

struct Reader {
    const uint8_t* data;
    size_t size;
    template <typename T>
    T take() {
        T value{};
        const size_t n = std::min(sizeof(T), size);
        std::memcpy(&value, data, n);
        data += n;
        size -= n;
        return value;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static norve_shell::Shell shell{quorva_plugin_class()};
    Reader in{data, size};
    // Usual rates, the edges of the engine's range, rates outside it (silent), what is no
    // rate at all (refused: silent too), blocks beyond every bound, and any rate or block
    // the bytes spell.
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double rates[] = {22050, 44100, 48000, 96000, 192000, 8000, 384000, 7999.99, 384000.01,
                            0, -48000, 1e9, 1e300, inf, -inf, std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::denorm_min()};
    const uint32_t blocks[] = {0, 1, 4096, 65536, 65537, 1u << 20, (1u << 20) + 1, UINT32_MAX};
    shell.set_layout(in.take<uint8_t>() % 3);
    const uint8_t pick = in.take<uint8_t>();
    const double rate = pick < 224 ? rates[pick % std::size(rates)] : in.take<double>();
    const uint8_t block_pick = in.take<uint8_t>();
    const uint32_t max_block = block_pick < 128   ? in.take<uint16_t>() % 4096u
                               : block_pick < 224 ? blocks[block_pick % std::size(blocks)]
                                                  : in.take<uint32_t>();
    const bool accepted = shell.reset({rate, max_block, norve_core::ProcessMode::Realtime});
    if (accepted != norve_core::is_sample_rate(rate)) __builtin_trap();
    const bool silent = !engine::runs_at(rate);
    for (int block = 0; block < 4 && in.size > 0; ++block) {
        const uint32_t frames = in.take<uint16_t>() % 5000u;
        const uint8_t missing = in.take<uint8_t>();
        std::vector<float> a(frames, 0.1f), b(frames, -0.1f), l(frames, 7.0f), r(frames, 7.0f);
        const float* ins[] = {missing & 1 ? nullptr : a.data(), missing & 2 ? nullptr : b.data()};
        float* outs[] = {missing & 4 ? nullptr : l.data(), missing & 8 ? nullptr : r.data()};
        const size_t in_count = (missing >> 4) % 3;
        const size_t out_count = (missing >> 6) % 3;
        for (uint8_t c = in.take<uint8_t>() % 64; c > 0 && in.size > 0; --c)
            shell.add_change(in.take<uint16_t>(), in.take<uint16_t>() % 2000u, in.take<double>());
        shell.process_block({ins, in_count}, {outs, out_count}, frames, {(missing & 1) != 0},
                            norve_core::ProcessMode::Realtime);
        // A rate the engine does not run at plays nothing, and never leaves the host's memory
        // as it was.
        if (silent && out_count > 0 && outs[0] && std::any_of(l.begin(), l.end(), [](float x) { return x != 0.0f; }))
            __builtin_trap();
    }
    return 0;
}
