// Runs a fuzz target without libFuzzer, as a test of the sanitizer build: every seed file it is
// given (files, or folders of them), then a fixed number of inputs made from them by small
// random edits (from nothing when there are no seeds). The edits come from a generator with a
// fixed start, so every run feeds the same inputs and a failure repeats. Each input is handed
// over in a buffer of exactly its size, so the address sanitizer sees any read past its end.
//
// This finds the crashes that lie a few edits from a valid file. Coverage-guided fuzzing, which
// goes much further, is the clang fuzz preset's job: there the same targets link libFuzzer.
//
// Usage: <target> [-runs=N] [seed file or folder]...
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

// Inputs never grow past this, as libFuzzer bounds its own.
constexpr size_t MAX_SIZE = 1 << 20;

// Bytes that mean something to the readers: bounds of integers, quotes, brackets, separators.
constexpr std::array<uint8_t, 14> TELLING{0, 1, 0x7f, 0x80, 0xff, '"', '\\', '{', '}', '[', ']', ',', ':', '\n'};

// xorshift64*: small, and the same sequence on every machine.
struct Random {
    uint64_t state = 0x9e3779b97f4a7c15ull;
    uint64_t next() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 0x2545f4914f6cdd1dull;
    }
    size_t below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(next() % n); }
};

// One random edit: flip a bit, write a telling byte, remove a span, insert random bytes, copy a
// span elsewhere, or cut the end off.
void edit(Bytes& b, Random& r) {
    const size_t at = r.below(b.size() + 1);
    switch (r.below(6)) {
    case 0:
        if (!b.empty()) b[r.below(b.size())] ^= static_cast<uint8_t>(1u << r.below(8));
        break;
    case 1:
        if (!b.empty()) b[r.below(b.size())] = TELLING[r.below(TELLING.size())];
        break;
    case 2:
        if (at < b.size()) b.erase(b.begin() + at, b.begin() + at + 1 + r.below(std::min<size_t>(b.size() - at, 64)));
        break;
    case 3: {
        Bytes fresh(1 + r.below(16));
        for (auto& x : fresh) x = static_cast<uint8_t>(r.next());
        b.insert(b.begin() + at, fresh.begin(), fresh.end());
        break;
    }
    case 4:
        if (!b.empty()) {
            const size_t from = r.below(b.size());
            const Bytes span(b.begin() + from, b.begin() + from + 1 + r.below(std::min<size_t>(b.size() - from, 64)));
            b.insert(b.begin() + at, span.begin(), span.end());
        }
        break;
    default:
        b.resize(at);
        break;
    }
    if (b.size() > MAX_SIZE) b.resize(MAX_SIZE);
}

void run(const Bytes& input) {
    // A buffer of exactly the input's size, so a read past its end is a reported overflow.
    auto exact = std::make_unique<uint8_t[]>(input.size());
    std::copy(input.begin(), input.end(), exact.get());
    LLVMFuzzerTestOneInput(exact.get(), input.size());
}

bool read_file(const std::filesystem::path& path, Bytes& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    size_t runs = 5000;
    std::vector<Bytes> seeds;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("-runs=", 0) == 0) {
            runs = std::strtoull(arg.c_str() + 6, nullptr, 10);
            continue;
        }
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(arg)) {
            for (const auto& e : std::filesystem::directory_iterator(arg))
                if (e.is_regular_file()) files.push_back(e.path());
            std::sort(files.begin(), files.end());  // the same order on every file system
        } else {
            files.push_back(arg);
        }
        for (const auto& f : files) {
            Bytes b;
            if (!read_file(f, b)) {
                std::fprintf(stderr, "cannot read seed %s\n", f.c_str());
                return 1;
            }
            seeds.push_back(std::move(b));
        }
    }
    if (seeds.empty()) seeds.emplace_back();

    for (const Bytes& s : seeds) run(s);
    Random r;
    for (size_t n = 0; n < runs; ++n) {
        Bytes b = seeds[r.below(seeds.size())];
        for (size_t e = 1 + r.below(4); e > 0; --e) edit(b, r);
        run(b);
    }
    std::printf("%zu seeds and %zu edited inputs run\n", seeds.size(), runs);
    return 0;
}
