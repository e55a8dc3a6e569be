// Host input to the framework shell: arbitrary block lengths (also beyond the announced
// maximum), missing channels and parameter changes with any id, offset and value, cut
// into chunks and rendered by the plug-in object. Must never crash or touch memory
// outside the host's buffers.
#include <cstddef>
#include <cstdint>
#include <cstring>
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
    const double rates[] = {22050, 44100, 48000, 96000, 192000};
    shell.set_layout(in.take<uint8_t>() % 3);
    shell.reset({rates[in.take<uint8_t>() % 5], in.take<uint16_t>() % 4096u, norve_core::ProcessMode::Realtime});
    for (int block = 0; block < 4 && in.size > 0; ++block) {
        const uint32_t frames = in.take<uint16_t>() % 5000u;
        const uint8_t missing = in.take<uint8_t>();
        std::vector<float> a(frames, 0.1f), b(frames, -0.1f), l(frames), r(frames);
        const float* ins[] = {missing & 1 ? nullptr : a.data(), missing & 2 ? nullptr : b.data()};
        float* outs[] = {missing & 4 ? nullptr : l.data(), missing & 8 ? nullptr : r.data()};
        const size_t in_count = (missing >> 4) % 3;
        const size_t out_count = (missing >> 6) % 3;
        for (uint8_t c = in.take<uint8_t>() % 64; c > 0 && in.size > 0; --c)
            shell.add_change(in.take<uint16_t>(), in.take<uint16_t>() % 2000u, in.take<double>());
        shell.process_block({ins, in_count}, {outs, out_count}, frames, {(missing & 1) != 0},
                            norve_core::ProcessMode::Realtime);
    }
    return 0;
}
