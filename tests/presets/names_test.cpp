// Display names, keys, ordering and the preset extension of the preset library.
#include "presets/names.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

namespace fs = std::filesystem;
using presets::Entry;
using presets::EntryKind;

// The count n is in copies of unit, not bytes: repeat("e\xcc\x81", 128) is 384 bytes long. An n of
// 0 gives an empty string.
std::string repeat(std::string_view unit, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += unit;
    return out;
}

TEST(Listed, CleansDisplayTexts) {
    struct Case { std::string in, out; };
    // Some literals are split in two, as in "\x7f" "b", because a hex escape takes in every hex
    // digit that follows it. Joined up, \x7fb would be read as one oversized escape instead of a
    // control character and a letter.
    const Case cases[] = {
        {"Crunch", "Crunch"},
        {"  Crunch \t Lead\n", "Crunch Lead"},                  // runs fold, ends vanish
        {"a\x01\x7f" "b", "a b"},                               // control characters space
        {"a\xc2\xa0\xe3\x80\x80" "b", "a b"},                   // NBSP + ideographic space
        {"So\xc2\xad" "ft\xe2\x80\x8b" "ly", "Softly"},         // soft hyphen, zero width space dropped
        {"\xe2\x80\xae" "evil\xe2\x80\xac", "evil"},            // bidi overrides dropped
        {"   ", ""},
        {"\xe3\x85\xa4\xe3\x85\xa4", ""},                       // U+3164 fillers only
        {"\xe2\x80\x8d \xe2\xa0\x80", ""},                      // ZWJ, space, braille blank
        {"Stra\xc3\x9f" "e", "Stra\xc3\x9f" "e"},
        {"\xd0\x9a\xd1\x80\xd0\xb0\xd1\x83\xd0\xbd\xd1\x87", "\xd0\x9a\xd1\x80\xd0\xb0\xd1\x83\xd0\xbd\xd1\x87"},
        {"bad\xff" "byte", "bad\xef\xbf\xbd" "byte"},
    };
    for (const auto& c : cases) EXPECT_EQ(presets::listed(c.in), c.out) << c.in;
}

TEST(Listed, ShortensByGraphemeClusters) {
    EXPECT_EQ(presets::listed(repeat("x", 128)), repeat("x", 128));
    // The ellipsis counts towards the limit of 128, so a text that is too long keeps 127 clusters
    // and not 128.
    EXPECT_EQ(presets::listed(repeat("x", 200)), repeat("x", 127) + "\xe2\x80\xa6");
    // e + combining acute is one cluster: 128 of them are 256 characters but stay whole.
    const std::string accented = "e\xcc\x81";
    EXPECT_EQ(presets::listed(repeat(accented, 128)), repeat(accented, 128));
    // The cut falls between clusters, so 127 whole accented letters (254 characters) survive and
    // no letter loses its accent.
    EXPECT_EQ(presets::listed(repeat(accented, 129)), repeat(accented, 127) + "\xe2\x80\xa6");
    // A space before the cut is not left dangling before the ellipsis.
    EXPECT_EQ(presets::listed(repeat("x", 126) + " yy" + repeat("z", 10)), repeat("x", 126) + "\xe2\x80\xa6");
    // More than 1024 retained characters: truncated even though the clusters are few.
    const std::string zalgo = repeat("a", 1) + repeat("\xcc\x81", 1100);
    // The accents all join the one "a", making a single cluster of 1101 characters. It doesn't fit
    // in the limit of 1024 and can't be split, so nothing is left but the ellipsis.
    EXPECT_EQ(presets::listed(zalgo), "\xe2\x80\xa6");
}

TEST(UserKey, JoinsComponentsWithSlashes) {
    const fs::path root = "/home/u/presets";
    struct Case { fs::path file; std::string key; };
    const Case cases[] = {
        {"/home/u/presets/Crunch.norvepreset", "user:Crunch.norvepreset"},
        {"/home/u/presets/Live/Crunch.norvepreset", "user:Live/Crunch.norvepreset"},
        {"/home/u/presets/a/b/c/d.norvepreset", "user:a/b/c/d.norvepreset"},
        {"/home/u/presets//Live/./x.norvepreset", "user:Live/x.norvepreset"},
        {"/home/u/presetsX/x.norvepreset", "user://home/u/presetsX/x.norvepreset"},  // not a component prefix
        {"/elsewhere/x.norvepreset", "user://elsewhere/x.norvepreset"},
        {"/home/u/presets/bad\xff.norvepreset", "user:bad\xef\xbf\xbd.norvepreset"},
    };
    for (const auto& c : cases) EXPECT_EQ(presets::user_key(root, c.file), c.key) << c.file;
}

// An ending that matches in any letter case is replaced by the lower-case one, while a different
// ending counts as part of the name and stays. Just the last extension is looked at, so
// "x.norvepreset.bak" gains a second one.
TEST(PresetFile, GivesThePresetExtension) {
    struct Case { fs::path in, out; };
    const Case cases[] = {
        {"Crunch", "Crunch.norvepreset"},
        {"Crunch.NORVEPRESET", "Crunch.norvepreset"},
        {"x.NorvePreset", "x.norvepreset"},
        {"My.preset", "My.preset.norvepreset"},
        {"x.norvepreset.bak", "x.norvepreset.bak.norvepreset"},
        {"Live/Crunch", "Live/Crunch.norvepreset"},
    };
    for (const auto& c : cases) EXPECT_EQ(presets::preset_file(c.in), c.out) << c.in;
}

Entry user(std::optional<std::string> folder, std::string name, fs::path path) {
    // Braces evaluate their items from left to right, so path.string() is read for the key before
    // path is moved from. The key must stay ahead of the path here.
    return Entry{"user:" + path.string(), std::move(name), std::move(folder), std::move(path), EntryKind::User};
}

// "Live" and "live" count as the same folder, which puts "Alpha" ahead of both crunches. Those two
// tie on folder and name once lower-cased, so their paths decide: /p/A before /p/B.
TEST(ListingOrder, FolderlessFirstThenLowerCasedNamesThenPaths) {
    std::vector<Entry> entries = {
        user(std::string("Live"), "crunch", "/p/B/crunch.norvepreset"),
        user(std::string("Live"), "Crunch", "/p/A/Crunch.norvepreset"),
        user(std::string("live"), "Alpha", "/p/live/Alpha.norvepreset"),
        user(std::nullopt, "b", "/p/b.norvepreset"),
        user(std::string("\xc3\x84rger"), "x", "/p/x.norvepreset"),  // "Ä" lower-cases to "ä" (after ASCII)
    };
    // std::sort does not keep equal entries in their original order, so the result is fixed only
    // because the path breaks the last tie.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.listing_order() < b.listing_order(); });
    // Despite its name this collects paths, which differ for all five entries and so show exactly
    // which one landed where.
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.path->string());
    EXPECT_EQ(names, (std::vector<std::string>{"/p/b.norvepreset", "/p/live/Alpha.norvepreset", "/p/A/Crunch.norvepreset",
                                               "/p/B/crunch.norvepreset", "/p/x.norvepreset"}));
}

// Lower-casing can change the length and depends on the neighbours: "\xc4\xb0" grows from two
// bytes to three, and the last sigma of a word becomes \xcf\x82 rather than \xcf\x83. A
// byte-by-byte or one-to-one mapping would fail here.
TEST(Lower, UsesFullUnicodeMapping) {
    EXPECT_EQ(presets::lower("CRUNCH"), "crunch");
    EXPECT_EQ(presets::lower("\xc4\xb0"), "i\xcc\x87");                  // İ -> i + combining dot
    EXPECT_EQ(presets::lower("\xce\x9f\xce\x94\xce\x9f\xce\xa3"), "\xce\xbf\xce\xb4\xce\xbf\xcf\x82");  // final sigma
}

}  // namespace
