// The preset file: the writer's header lines and cleaning, the reader's line rules, round
// trips with a whole tree's blob, and refusal of damaged files.
#include "norve/utils/preset_file.hpp"

#include <gtest/gtest.h>

#include "build_settings.hpp"
#include "norve/core/host_state.hpp"
#include "params.hpp"

namespace {

namespace pf = norve_utils::preset_file;
using pf::Bytes;
using pf::PresetMeta;

// Builds a file by hand, without the writer, so the reader can be given headers the writer would
// not produce. The layout is four magic bytes, a four-byte version, the header length H as a u32
// at offset 8, the header from offset 12, the blob length L as a u64, then the blob. The fixed
// parts add up to 20 bytes.
Bytes file_with_header(const std::string& header, const Bytes& blob = {}) {
    Bytes out = {'N', 'V', 'P', 'S', 1, 0, 0, 0};
    norve_core::custom_state::append_u32(out, uint32_t(header.size()));
    out.insert(out.end(), header.begin(), header.end());
    norve_core::custom_state::append_u64(out, blob.size());
    out.insert(out.end(), blob.begin(), blob.end());
    return out;
}

// Trusts the length stored at offset 8 without a bounds check, so pass it only complete files,
// such as the writer's own output.
std::string header_of(const Bytes& file) {
    const uint32_t h = norve_core::custom_state::load_u32(file.data() + 8);
    return std::string(file.begin() + 12, file.begin() + 12 + h);
}

// 20 fixed bytes plus the 11 of "name=Clean\n" give 31; fields left empty add no line at all.
TEST(PresetFile, OnlyANameGivesThe31ByteFile) {
    PresetMeta meta;
    meta.name = "Clean";
    const Bytes file = pf::write_preset_file(meta, {});
    EXPECT_EQ(file, file_with_header("name=Clean\n"));
    EXPECT_EQ(file.size(), 31u);
}

TEST(PresetFile, WriterHeaderLines) {
    struct Case {
        const char* what;
        PresetMeta meta;
        std::string header;
    };
    // The second case fills PresetMeta by position, so it depends on the order in which the fields
    // are declared. Its comment "x=y" is written unescaped, which works because the reader splits
    // a line at its first equals sign.
    const Case cases[] = {
        {"nothing", {}, ""},
        {"all fields in order",
         {"0f0e0d0c-0b0a-4908-8706-050403020100", "Lead", "Live", "Ann", "x=y", {"warm", "edge"}, true},
         "uuid=0f0e0d0c-0b0a-4908-8706-050403020100\nname=Lead\ncategory=Live\nauthor=Ann\ncomment=x=y\n"
         "tags=warm,edge\ndefault=1\n"},
        {"line breaks dropped", {.name = "A\r\nB"}, "name=AB\n"},
        {"commas dropped from tags", {.tags = {"a,b"}}, "tags=ab\n"},
        {"empty tags left out", {.tags = {"warm", "", "edge"}}, "tags=warm,edge\n"},
        {"two empty tags", {.tags = {"", ""}}, ""},
        {"tags of only commas and line breaks", {.tags = {",", "a", "\r\n", ",\r"}}, "tags=a\n"},
        {"a value of only line breaks", {.name = "\r\n", .comment = "\r"}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(header_of(pf::write_preset_file(c.meta, {})), c.header) << c.what;
}

TEST(PresetFile, ReaderLineRules) {
    struct Case {
        const char* what;
        std::string header;
        PresetMeta meta;
    };
    // Each expected meta names just the fields the header should set; the rest must stay at their
    // defaults. For the flag, only the exact text "1" turns it on, and a later line replaces an
    // earlier one, so 1 followed by 0 ends up off.
    const Case cases[] = {
        {"empty header", "", {}},
        {"tags drop empty pieces", "tags=warm,,edge\n", {.tags = {"warm", "edge"}}},
        {"default 1", "default=1\n", {.is_default = true}},
        {"default true", "default=true\n", {}},
        {"default 1 and a space", "default=1 \n", {}},
        {"default empty", "default=\n", {}},
        {"later default wins", "default=1\ndefault=0\n", {}},
        {"value keeps =", "name=x=y\n", {.name = "x=y"}},
        {"keys are case-sensitive and untrimmed", "Name=x\n name=x\nno equals sign\n", {}},
        {"CR LF line ends", "name=a\r\ncomment=b\r\n", {.name = "a", .comment = "b"}},
        {"last line keeps its CR", "comment=hi\r", {.comment = "hi\r"}},
        {"unknown keys skipped", "colour=red\nauthor=Bo\n", {.author = "Bo"}},
    };
    for (const auto& c : cases) {
        const auto parsed = pf::parse_preset_file(file_with_header(c.header));
        // The next line dereferences the result, so a refused header has to end the test here.
        ASSERT_TRUE(parsed) << c.what;
        EXPECT_EQ(parsed->meta, c.meta) << c.what;
    }
}

// Whatever a file's header holds, the file written from what was read reads back to the same
// header and writes again to the same bytes.
TEST(PresetFile, RewriteIsStable) {
    const std::string headers[] = {
        "tags=\r",                       // a last line keeps its CR: a tag of only a CR
        "tags=a,\r",                     // ... after a real one
        "tags=\r,b\n",                   // a CR before a comma stays in the tag
        "name=\r",                       // a value of only a CR
        "comment=x\rname=\ry\n",          // a CR inside a value
        "tags=,,\nname=n\ntags=a,,b\r\n",  // commas only, then a later line replacing it
    };
    for (const auto& header : headers) {
        // The one-byte blob shows that the payload is carried through both rewrites along with the
        // header.
        const auto first = pf::parse_preset_file(file_with_header(header, {7}));
        ASSERT_TRUE(first) << header;
        const Bytes written = pf::write_preset_file(first->meta, first->blob);
        const auto again = pf::parse_preset_file(written);
        ASSERT_TRUE(again) << header;
        // Compares written bytes, not the two metas, because those may rightly differ: "tags=\r"
        // first reads as one tag holding a CR, the writer drops the CR and then the empty tag, and
        // the second read finds no tags.
        EXPECT_EQ(pf::write_preset_file(again->meta, again->blob), written) << header;
    }
}

TEST(PresetFile, WholeTreeRoundTrips) {
    params::ProParams source;
    const auto infos = source.param_infos();
    // Spreads the values over 0 to 1 so that neighbouring parameters differ: index 0 gets 0, index
    // 1 gets 53/96, index 2 gets 9/96. As 97 is prime, no value repeats within the first 97
    // parameters, and a swapped pair among them would show up.
    for (size_t i = 0; i < infos.size(); ++i) source.set_normalized(infos[i].id, double((i * 53) % 97) / 96.0);
    source.ir_left.load("/irs/a.wav");
    source.preset.set("factory:SC/Glass");
    const Bytes blob = norve_core::host_state::save(source, build_settings::PLUGIN_HASH);
    PresetMeta meta{"1b4e28ba-2fa1-41d2-883f-0016d3cca427", "Glass", "Clean", "Kestrune", "bright", {"clean", "sc"}, true};
    const Bytes file = pf::write_preset_file(meta, blob);
    EXPECT_EQ(file.size(), header_of(file).size() + blob.size() + 20);

    const auto parsed = pf::parse_preset_file(file);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->meta, meta);
    EXPECT_EQ(parsed->blob, blob);
    EXPECT_EQ(pf::write_preset_file(parsed->meta, parsed->blob), file);

    params::ProParams target;
    // Uses the same hash as the save above, and a freshly made target, so what it holds afterwards
    // comes from the blob or its own defaults.
    ASSERT_TRUE(norve_core::host_state::restore(target, parsed->blob, build_settings::PLUGIN_HASH));
    EXPECT_EQ(target.collect_values().values, source.collect_values().values);
    EXPECT_EQ(target.serialize_persist(), source.serialize_persist());
}

TEST(PresetFile, DamagedFilesAreRefused) {
    // The 7-byte header fills offsets 12 to 18, L sits at 19 to 26 and the blob at 27 to 29, 30
    // bytes in all. The offsets patched below rely on this, so changing the header text moves
    // them.
    const Bytes good = file_with_header("name=x\n", {1, 2, 3});
    const auto changed = [&](size_t at, uint8_t value) {
        Bytes b = good;
        b[at] = value;
        return b;
    };
    Bytes long_blob = good;
    long_blob[19] = 4;  // L = 4 with three bytes left
    Bytes huge_blob = good;
    // L becomes the largest u64. A check that added it to the offset 27 would wrap round to 26 and
    // seem to fit in the 30 bytes.
    for (size_t i = 19; i < 27; ++i) huge_blob[i] = 0xFF;
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // 11 bytes stop one short of the end of H. Setting offset 11 changes the top byte of H, and
    // offset 12 + 5 is the "x" of the name, since 0xFF never occurs in UTF-8.
    const Case cases[] = {
        {"11 bytes", Bytes(good.begin(), good.begin() + 11)},
        {"other magic", changed(0, 'X')},
        {"version 2", changed(4, 2)},
        {"H past the end", changed(8, 200)},
        {"H huge", changed(11, 0xFF)},
        {"header not UTF-8", changed(12 + 5, 0xFF)},
        {"L one byte too long", long_blob},
        {"L huge", huge_blob},
    };
    for (const auto& c : cases) EXPECT_FALSE(pf::parse_sections(c.bytes)) << c.what;
    // Every truncation of a valid file is refused.
    for (size_t len = 0; len < good.size(); ++len)
        EXPECT_FALSE(pf::parse_sections(std::span<const uint8_t>(good.data(), len))) << len;
}

TEST(PresetFile, BlobIsHandedOnUncheckedAndTrailingBytesIgnored) {
    // With an empty header the blob starts at offset 20, and the extra byte pushed next lies just
    // past the length that L states.
    Bytes file = file_with_header("", {'n', 'o', 't'});
    file.push_back(42);
    const auto sections = pf::parse_sections(file);
    ASSERT_TRUE(sections);
    EXPECT_EQ(sections->meta, PresetMeta{});
    EXPECT_EQ(Bytes(sections->blob.begin(), sections->blob.end()), (Bytes{'n', 'o', 't'}));
    EXPECT_EQ(sections->blob.data(), file.data() + 20);  // a view into the input
}

}  // namespace
