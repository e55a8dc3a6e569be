// Release 1.3.0's power-stage drive, which the preamp-level calibration is tuned to match:
// the drive scale it applied at ten drive positions, the feed it produced on the audition
// recordings for each preamp-level cell (model-major, 41 drive positions per tone-stack
// circuit), and the output factor that matched its Init level.
#pragma once

#include <array>
#include <span>

namespace released {

inline constexpr std::array<float, 10> RELEASE_DRIVE_SCALE = {
    0.002f, 0.002f, 0.00111f, 0.000351f, 0.000113f, 4.52e-05f, 3.1e-05f, 2.89e-05f, 2.39e-05f, 2.08e-05f};

inline constexpr float RELEASED_OUTPUT = 1.6398f;

// clang-format off
inline constexpr std::array<float, 123> RELEASED_FEED = {
    // Mode 1
    0.84855f, 0.84855f, 0.84855f, 0.84855f, 0.84855f, 0.80092f, 0.71587f, 0.71353f, 0.79053f, 0.85813f, 0.92842f,
    0.97086f, 0.96305f, 0.87185f, 0.86984f, 0.92779f, 0.94587f, 0.89599f, 0.80918f, 0.87762f, 0.91857f, 0.91576f,
    0.85062f, 0.90783f, 1.0009f, 1.0811f, 1.1422f, 1.2175f, 1.3506f, 1.4768f, 1.5935f, 1.6988f, 1.7537f,
    1.7874f, 1.804f, 1.8046f, 1.8067f, 1.815f, 1.8139f, 1.805f, 1.7917f,
    // Mode 2
    1.3479f, 1.3479f, 1.3479f, 1.3479f, 1.3479f, 1.2723f, 1.1372f, 1.1341f, 1.2575f, 1.3655f, 1.4774f,
    1.5446f, 1.5315f, 1.3855f, 1.3812f, 1.4718f, 1.4988f, 1.418f, 1.2783f, 1.3834f, 1.4437f, 1.434f,
    1.326f, 1.4078f, 1.5434f, 1.657f, 1.7394f, 1.8404f, 2.0247f, 2.1945f, 2.3468f, 2.4793f, 2.5364f,
    2.5625f, 2.564f, 2.5434f, 2.5252f, 2.5153f, 2.4926f, 2.4595f, 2.4215f,
    // Mode 3
    1.1482f, 1.1482f, 1.1482f, 1.1482f, 1.1482f, 1.0838f, 0.96872f, 0.96057f, 1.0563f, 1.1412f, 1.2307f,
    1.284f, 1.2713f, 1.1491f, 1.1447f, 1.2191f, 1.241f, 1.1737f, 1.058f, 1.1449f, 1.1948f, 1.187f,
    1.098f, 1.1663f, 1.2795f, 1.3747f, 1.4443f, 1.5297f, 1.6846f, 1.8279f, 1.9569f, 2.0699f, 2.1203f,
    2.145f, 2.1495f, 2.1357f, 2.1238f, 2.1191f, 2.1035f, 2.0789f, 2.05f,
};
// clang-format on

// The level at which release 1.3.0 fed its power stage, relative to the input clip, for drive
// value v when the preamp stages and tone stack turned `input` into `output`.
float release_feed_factor(float drive_value, std::span<const float> input, std::span<const float> output);

}  // namespace released
