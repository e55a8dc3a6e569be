#include "commands/render.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fmt/format.h>
#include <memory>

#include "engine.hpp"
#include "ir.hpp"
#include "presets/source.hpp"

namespace render {

namespace {

void put_u16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void put_tag(std::vector<uint8_t>& out, const char (&tag)[5]) { out.insert(out.end(), tag, tag + 4); }

// The IEEE-float sub-format GUID 00000003-0000-0010-8000-00AA00389B71, in its byte order.
constexpr uint8_t FLOAT_SUBFORMAT[16] = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                         0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

std::vector<uint8_t> header(uint32_t rate, uint64_t frames) {
    const uint32_t data_bytes = static_cast<uint32_t>(std::min<uint64_t>(frames * 8, 0xFFFFFFFFull - 60));
    std::vector<uint8_t> out;
    put_tag(out, "RIFF");
    put_u32(out, 60 + data_bytes);  // file length - 8
    put_tag(out, "WAVE");
    put_tag(out, "fmt ");
    put_u32(out, 40);
    put_u16(out, 0xFFFE);
    put_u16(out, 2);
    put_u32(out, rate);
    put_u32(out, rate * 8);
    put_u16(out, 8);
    put_u16(out, 32);
    put_u16(out, 22);
    put_u16(out, 32);
    put_u32(out, 0x3);
    out.insert(out.end(), std::begin(FLOAT_SUBFORMAT), std::end(FLOAT_SUBFORMAT));
    put_tag(out, "data");
    put_u32(out, data_bytes);
    return out;
}

}  // namespace

std::optional<std::string> write_stereo(const std::filesystem::path& path, uint32_t sample_rate,
                                        const std::vector<float>& left, const std::vector<float>& right) {
    const uint64_t frames = std::min(left.size(), right.size());
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    auto error = [&] { return fmt::format("{}: {}", path.string(), std::strerror(errno)); };
    if (!file) return error();
    const auto head = header(sample_rate, frames);
    if (std::fwrite(head.data(), 1, head.size(), file.get()) != head.size()) return error();
    std::vector<uint8_t> chunk;
    chunk.reserve(8 * 4096);
    for (uint64_t i = 0; i < frames; ++i) {
        for (float v : {left[i], right[i]}) put_u32(chunk, std::bit_cast<uint32_t>(v));
        if (chunk.size() >= 8 * 4096 || i + 1 == frames) {
            if (std::fwrite(chunk.data(), 1, chunk.size(), file.get()) != chunk.size()) return error();
            chunk.clear();
        }
    }
    if (std::fflush(file.get()) != 0) return error();
    if (std::fclose(file.release()) != 0) return error();
    return std::nullopt;
}

std::variant<std::shared_ptr<params::ProParams>, std::string> preset_params(
    const std::string& key, const std::vector<commands::Override>& overrides) {
    auto params = params::ProParams::create();
    if (key != "init") {
        if (auto error = apply_preset(key, *params)) return *error;
    }
    for (const auto& o : overrides) {
        if (!params->get_plain(o.id)) return fmt::format("no parameter with id {}", o.id);
        params->set_plain(o.id, o.value);
    }
    return params;
}

std::pair<std::vector<float>, std::vector<float>> render_samples(params::ProParams& params,
                                                                 const std::vector<float>& input, double sample_rate) {
    engine::Engine engine;
    engine.reset(params, BLOCK, /*real_time=*/false, sample_rate);
    const size_t n = input.size();
    std::vector<float> silent(n, 0.0f), left(n, 0.0f), right(n, 0.0f);
    for (size_t start = 0; start < n; start += BLOCK) {
        const auto frames = static_cast<uint32_t>(std::min<size_t>(BLOCK, n - start));
        const float* inputs[2] = {input.data() + start, silent.data() + start};
        float* outputs[2] = {left.data() + start, right.data() + start};
        norve_core::AudioBuffers buffers{.inputs = inputs, .outputs = outputs, .offset = 0, .frames = frames};
        engine.process(params, buffers, *params.telemetry, /*offline=*/true);
    }
    return {std::move(left), std::move(right)};
}

std::variant<uint64_t, std::string> render_file(const std::string& key, const std::string& input_path,
                                                const std::string& output_path,
                                                const std::vector<commands::Override>& overrides) {
    auto made = preset_params(key, overrides);
    if (auto* error = std::get_if<std::string>(&made)) return *error;
    auto& params = *std::get<std::shared_ptr<params::ProParams>>(made);
    auto read = ir::Impulse::read(input_path);
    if (auto* error = std::get_if<std::string>(&read)) return *error;
    const auto& impulse = *std::get<std::shared_ptr<const ir::Impulse>>(read);
    std::vector<float> mono;
    mono.reserve(impulse.samples->size() / impulse.channels);
    for (size_t i = 0; i < impulse.samples->size(); i += impulse.channels) mono.push_back((*impulse.samples)[i]);
    auto [left, right] = render_samples(params, mono, static_cast<double>(impulse.sample_rate));
    if (auto error = write_stereo(output_path, impulse.sample_rate, left, right)) return *error;
    return static_cast<uint64_t>(mono.size());
}

}  // namespace render
