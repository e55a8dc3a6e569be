// Generates the built-in impulse-response bank from physical models, deterministically:
// running it again gives identical bytes (a test checks the committed files against it).
//
//   irgen <folder>   writes speakers.f32 (4 x 2048 taps) and microphones.f32 (384 x 2048
//                    taps), little-endian IEEE single precision, 96 kHz.
//
// Speaker filters: a moving-coil driver's on-axis response, i.e. the low resonance of the
// cone in its box, the mass-controlled flat region of a baffled piston, a handful of narrow
// cone break-up modes and the voice-coil and cone roll-off. The broad voicing (big presence
// peaks, upper corner) belongs to the recursive cabinet shape model, so the filters here
// only add fine structure and do not repeat its peaks.
//
// Microphone responses, indexed by microphone, cabinet size, position across the cone,
// distance and tilt: every path from a radiator to the microphone (the cone itself, the
// other cones of bigger cabinets, diffraction from the baffle edges, the floor and the wall
// behind the microphone) contributes the piston's directivity towards the microphone
// (with break-up shrinking the radiating area at high frequencies), the microphone's polar
// pattern with the proximity effect of its pressure-gradient part and off-axis treble loss,
// its spreading loss and its extra delay. The direct sound always arrives at the same
// sample, so neighbouring grid points blend without comb notches. Each response is
// levelled in the midrange; one global factor then gives the default cabinet the energy a
// user impulse response is normalised to.
//
// Only double arithmetic, <cmath> and the transform below: no platform FFT, no randomness.
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using cplx = std::complex<double>;
constexpr double PI = 3.14159265358979323846;
constexpr double RATE = 96000.0;
constexpr double SOUND = 343.0;      // m/s
constexpr size_t TAPS = 2048;
constexpr size_t FFT_SIZE = 8192;    // room for ringing that must not wrap into the taps
constexpr size_t BINS = FFT_SIZE / 2 + 1;
constexpr double ONSET = 16.0;       // samples before the direct sound
constexpr size_t FADE = 256;         // half-Hann fade at the end of every response
constexpr double CONE_RADIUS = 0.12; // m, effective radius of a 12-inch cone
constexpr double BREAKUP = 1800.0;   // Hz where the radiating area starts to shrink

// In-place radix-2 complex FFT; sign -1 forward, +1 inverse (unscaled).
void fft(std::vector<cplx>& a, int sign) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = sign * 2.0 * PI / double(len);
        for (size_t start = 0; start < n; start += len) {
            for (size_t k = 0; k < len / 2; ++k) {
                const cplx w(std::cos(angle * double(k)), std::sin(angle * double(k)));
                const cplx u = a[start + k];
                const cplx v = a[start + k + len / 2] * w;
                a[start + k] = u + v;
                a[start + k + len / 2] = u - v;
            }
        }
    }
}

// Bessel function J1 (rational approximations, Abramowitz and Stegun 9.4.4 and 9.4.6).
double bessel_j1(double x) {
    const double ax = std::fabs(x);
    if (ax <= 3.0) {
        const double y = (x / 3.0) * (x / 3.0);
        return x * (0.5 + y * (-0.56249985 + y * (0.21093573 + y * (-0.03954289 + y * (0.00443319 + y * (-0.00031761 + y * 0.00001109))))));
    }
    const double y = 3.0 / ax;
    const double f = 0.79788456 + y * (0.00000156 + y * (0.01659667 + y * (0.00017105 + y * (-0.00249511 + y * (0.00113653 - y * 0.00020033)))));
    const double t = ax - 2.35619449 + y * (0.12499612 + y * (0.00005650 + y * (-0.00637879 + y * (0.00074348 + y * (0.00079824 - y * 0.00029166)))));
    const double r = f * std::cos(t) / std::sqrt(ax);
    return x < 0.0 ? -r : r;
}

// Far-field directivity of a baffled piston whose radiating radius shrinks above break-up.
double piston(double frequency, double sin_angle) {
    const double radius = CONE_RADIUS / std::sqrt(1.0 + (frequency / BREAKUP) * (frequency / BREAKUP));
    const double x = 2.0 * PI * frequency / SOUND * radius * sin_angle;
    return std::fabs(x) < 1e-9 ? 1.0 : 2.0 * bessel_j1(x) / x;
}

// Analog sections evaluated at s = j 2 pi f.
cplx jw(double f) { return cplx(0.0, 2.0 * PI * f); }
cplx high_pass2(double f, double corner, double q) {
    const cplx s = jw(f) / (2.0 * PI * corner);
    return s * s / (s * s + s / q + 1.0);
}
cplx low_pass2(double f, double corner, double q) {
    const cplx s = jw(f) / (2.0 * PI * corner);
    return 1.0 / (s * s + s / q + 1.0);
}
cplx low_pass1(double f, double corner) { return 1.0 / (1.0 + jw(f) / (2.0 * PI * corner)); }
cplx peak(double f, double centre, double gain_db, double q) {
    const cplx s = jw(f) / (2.0 * PI * centre);
    const double a = std::pow(10.0, gain_db / 40.0);
    return (s * s + s * (a / q) + 1.0) / (s * s + s / (a * q) + 1.0);
}

struct Mode { double centre, gain_db, q; };
struct Speaker {
    double resonance, resonance_q;
    Mode modes[5];
    double coil_corner, cone_corner, cone_q;
};
constexpr Speaker SPEAKERS[4] = {
    {75, 1.1, {{1650, 2.5, 6}, {2500, -2, 5}, {3300, 3, 7}, {4700, -2.5, 6}, {6100, 2, 8}}, 7000, 11000, 0.7},
    {95, 0.9, {{1400, 2, 5}, {2200, 3, 6}, {3600, -2, 5}, {5200, 2.5, 7}, {6800, -3, 6}}, 8500, 12000, 0.7},
    {70, 1.3, {{1800, 3, 7}, {2900, -2.5, 6}, {3900, 2, 5}, {5600, 3, 8}, {7600, -2, 6}}, 9000, 13000, 0.7},
    {110, 1.0, {{1250, 2, 4}, {2050, -2, 6}, {3100, 3.5, 8}, {4400, 2, 6}, {5900, -3, 7}}, 6000, 10000, 0.7},
};

// Microphones: pressure fraction of the polar pattern (1 omni, 0.5 cardioid, 0 figure of
// eight), capsule presence peak and treble roll-off.
struct Microphone {
    double pressure;
    double presence, presence_db, presence_q;
    double treble, treble_q;
};
constexpr Microphone MICROPHONES[4] = {
    {0.5, 5200, 5.0, 1.2, 13000, 0.8},   // dynamic cardioid
    {0.5, 11000, 3.0, 0.9, 20000, 0.7},  // large-diaphragm condenser
    {0.0, 4000, 0.0, 1.0, 9000, 0.6},    // ribbon, figure of eight
    {0.37, 3800, 4.0, 1.5, 11000, 0.8},  // dynamic supercardioid
};
constexpr double GRADIENT_CORNER = 25.0;  // the diaphragm's own low cut bounds the proximity boost

struct Vec { double x, y, z; };
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double length(Vec v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Cabinet sizes: height of the cone above the floor, other cones, baffle edges (points on
// the baffle plane, relative to the cone).
struct Cabinet {
    double height;
    std::vector<Vec> cones;
    std::vector<Vec> edges;
};
const Cabinet CABINETS[3] = {
    {0.45, {}, {{-0.22, 0, 0}, {0.25, 0, 0}, {0, 0.20, 0}, {0, -0.30, 0}}},
    {0.55, {{0.32, 0, 0}}, {{-0.20, 0, 0}, {0.52, 0, 0}, {0, 0.22, 0}, {0, -0.25, 0}}},
    {0.75, {{0.32, 0, 0}, {0, 0.32, 0}, {0.32, 0.32, 0}}, {{-0.18, 0, 0}, {0.50, 0, 0}, {0, 0.50, 0}, {0, -0.20, 0}}},
};
constexpr double POSITIONS[4] = {0.0, 0.035, 0.07, 0.11};  // m from the cone's centre
constexpr double DISTANCES[4] = {0.02, 0.06, 0.18, 0.5};   // m from the baffle
constexpr double TILTS[2] = {0.0, 35.0 * PI / 180.0};      // mic axis turned toward the centre
constexpr double FLOOR_REFLECTION = 0.6;
constexpr double WALL_REFLECTION = 0.5;
constexpr double WALL_DISTANCE = 2.5;  // m from the baffle to the wall behind the microphone
constexpr double EDGE_DIFFRACTION = -0.25;

// One way from a radiator to the microphone.
struct Path {
    double gain;
    double delay;          // s, relative to the direct sound
    double emit_sin;       // sine of the angle off the radiator's axis
    double arrive_cos;     // cosine of the angle off the microphone's axis
    double distance;       // m, for the proximity effect
};

std::vector<double> to_taps(std::vector<cplx> spectrum_half) {
    std::vector<cplx> full(FFT_SIZE);
    for (size_t k = 0; k < BINS; ++k) full[k] = spectrum_half[k];
    for (size_t k = 1; k < FFT_SIZE / 2; ++k) full[FFT_SIZE - k] = std::conj(full[k]);
    full[0] = full[0].real();
    full[FFT_SIZE / 2] = full[FFT_SIZE / 2].real();
    fft(full, +1);
    std::vector<double> taps(TAPS);
    for (size_t i = 0; i < TAPS; ++i) {
        double fade = 1.0;
        if (i >= TAPS - FADE) fade = 0.5 + 0.5 * std::cos(PI * double(i - (TAPS - FADE) + 1) / double(FADE));
        taps[i] = full[i].real() / double(FFT_SIZE) * fade;
    }
    return taps;
}

double frequency(size_t k) { return double(k) * RATE / double(FFT_SIZE); }

// Mean power of a spectrum over the guitar's midrange.
double midrange_power(const std::vector<cplx>& h) {
    double sum = 0.0;
    int count = 0;
    for (size_t k = 0; k < BINS; ++k) {
        const double f = frequency(k);
        if (f >= 200.0 && f <= 4000.0) sum += std::norm(h[k]), ++count;
    }
    return sum / count;
}

std::vector<cplx> speaker_spectrum(const Speaker& s) {
    std::vector<cplx> h(BINS);
    for (size_t k = 0; k < BINS; ++k) {
        const double f = frequency(k);
        cplx v = high_pass2(f, s.resonance, s.resonance_q) * low_pass1(f, s.coil_corner) *
                 low_pass2(f, s.cone_corner, s.cone_q);
        for (const Mode& m : s.modes) v *= peak(f, m.centre, m.gain_db, m.q);
        h[k] = v;
    }
    const double level = 1.0 / std::sqrt(midrange_power(h));
    for (auto& v : h) v *= level;
    return h;
}

std::vector<Path> paths(const Cabinet& cab, double position, double distance, double tilt) {
    const Vec mic{position, 0.0, distance};
    // The axis points at the baffle, turned toward the cone's centre (leftward at the centre).
    const Vec axis{-std::sin(tilt), 0.0, -std::cos(tilt)};
    const double direct = length(mic - Vec{0, 0, 0});
    auto make = [&](Vec source, Vec normal, double gain) {
        const Vec to_mic = mic - source;
        const double r = length(to_mic);
        const double cos_emit = std::max(0.0, dot(to_mic, normal) / r);
        const double sin_emit = std::sqrt(std::max(0.0, 1.0 - cos_emit * cos_emit));
        const double arrive = dot(axis, source - mic) / r;
        return Path{gain * direct / r, (r - direct) / SOUND, sin_emit, arrive, r};
    };
    const Vec forward{0, 0, 1};
    std::vector<Path> out{make({0, 0, 0}, forward, 1.0)};
    for (const Vec& cone : cab.cones) out.push_back(make(cone, forward, 1.0));
    for (const Vec& edge : cab.edges) {
        // An edge re-radiates, with inverted sign, what reaches it along the baffle: the
        // cone's grazing output, late by the way there.
        const double along = length(edge);
        Path p = make(edge, forward, EDGE_DIFFRACTION * CONE_RADIUS / along);
        p.delay += along / SOUND;
        p.emit_sin = 1.0;
        out.push_back(p);
    }
    out.push_back(make({0, -2.0 * cab.height, 0}, forward, FLOOR_REFLECTION));
    out.push_back(make({0, 0, 2.0 * WALL_DISTANCE}, Vec{0, 0, -1}, WALL_REFLECTION));
    return out;
}

std::vector<cplx> microphone_spectrum(const Microphone& m, const std::vector<Path>& ways) {
    std::vector<cplx> h(BINS);
    for (size_t k = 0; k < BINS; ++k) {
        const double f = frequency(k);
        const double wavenumber = 2.0 * PI * f / SOUND;
        const cplx capsule = peak(f, m.presence, m.presence_db, m.presence_q) * low_pass2(f, m.treble, m.treble_q);
        const cplx gradient_cut = high_pass2(f, GRADIENT_CORNER, 0.7071);
        cplx sum = 0.0;
        for (const Path& p : ways) {
            // Pressure part plus gradient part with its near-field boost 1 + 1/(j k r).
            const cplx proximity = f > 0.0 ? 1.0 + gradient_cut / cplx(0.0, wavenumber * std::max(p.distance, 0.03)) : 1.0;
            const cplx pattern = m.pressure + (1.0 - m.pressure) * p.arrive_cos * proximity;
            // Off-axis sound loses treble at the diaphragm.
            const double sin2 = 1.0 - p.arrive_cos * p.arrive_cos;
            const cplx off_axis = low_pass1(f, 40000.0 / (1.0 + 6.0 * sin2));
            const double delay = ONSET / RATE + p.delay;
            sum += p.gain * piston(f, p.emit_sin) * pattern * off_axis * std::polar(1.0, -2.0 * PI * f * delay);
        }
        h[k] = sum * capsule;
    }
    return h;
}

std::vector<double> convolve(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> out(a.size() + b.size() - 1, 0.0);
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j) out[i + j] += a[i] * b[j];
    return out;
}

bool write_floats(const std::string& path, const std::vector<double>& values) {
    std::vector<uint8_t> bytes(values.size() * 4);
    for (size_t i = 0; i < values.size(); ++i) {
        const float f = static_cast<float>(values[i]);
        uint32_t u;
        std::memcpy(&u, &f, 4);
        for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<uint8_t>(u >> (8 * b));
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: irgen <output folder>\n");
        return 2;
    }
    const std::string folder = argv[1];

    std::vector<double> speakers;
    std::vector<std::vector<double>> speaker_taps;
    for (const Speaker& s : SPEAKERS) {
        speaker_taps.push_back(to_taps(speaker_spectrum(s)));
        speakers.insert(speakers.end(), speaker_taps.back().begin(), speaker_taps.back().end());
    }

    std::vector<double> microphones;
    for (size_t m = 0; m < 4; ++m)
        for (size_t z = 0; z < 3; ++z)
            for (size_t p = 0; p < 4; ++p)
                for (size_t d = 0; d < 4; ++d)
                    for (size_t t = 0; t < 2; ++t) {
                        auto h = microphone_spectrum(MICROPHONES[m], paths(CABINETS[z], POSITIONS[p], DISTANCES[d], TILTS[t]));
                        const double level = 1.0 / std::sqrt(midrange_power(h));
                        for (auto& v : h) v *= level;
                        const auto taps = to_taps(h);
                        microphones.insert(microphones.end(), taps.begin(), taps.end());
                    }

    // The default cabinet (speaker 0, microphone 0, size 2, position 1, distance 0, tilt 0),
    // after the 0.2 the model applies, gets the energy a user response is normalised to at
    // 48 kHz (1/64); at 96 kHz that is half as much.
    const size_t default_index = (((0 * 3 + 2) * 4 + 1) * 4 + 0) * 2 + 0;
    std::vector<double> mic(microphones.begin() + default_index * TAPS, microphones.begin() + (default_index + 1) * TAPS);
    for (auto& v : mic) v *= 0.2;
    double energy = 0.0;
    for (double v : convolve(mic, speaker_taps[0])) energy += v * v;
    const double scale = std::sqrt((1.0 / 128.0) / energy);
    for (auto& v : microphones) v *= scale;

    if (!write_floats(folder + "/speakers.f32", speakers) || !write_floats(folder + "/microphones.f32", microphones)) {
        std::fprintf(stderr, "irgen: cannot write to %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
