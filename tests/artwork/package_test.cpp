// The package parser against packages crafted here: every refusal with its message and the
// neighbouring value that passes, both record forms, level bounds, inflation sizes, the
// source fingerprint and the check of a package against measured views.
#include "artwork/package.hpp"
#include "artwork/sources.hpp"
#include "fixture.hpp"

#include "layout/digest.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

namespace {

using fixture::Json;

// Stands in for every message that begins with "Artwork header", so the table does not depend on
// the detail the header reader appends.
constexpr const char* HEADER_ERROR = "<header>";

// An accepted package becomes "", so one string compare covers both results. The rfind at position
// 0 is a prefix test: "Truncated artwork header" contains the words later on and is still compared
// in full.
std::string outcome(const std::variant<std::vector<artwork::Scene>, std::string>& r) {
    if (auto* e = std::get_if<std::string>(&r)) return e->rfind("Artwork header", 0) == 0 ? HEADER_ERROR : *e;
    return "";
}

// A view built from a plain literal ends at its first NUL. Cases whose outcome depends on zero
// bytes therefore pass a std::string with an explicit length.
std::vector<uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// One valid scene's header and payload, then a change.
std::vector<uint8_t> edited(const std::function<void(Json&, std::vector<uint8_t>&)>& edit) {
    // The scene fills the payload first, then the header describes it, and the edit sees both
    // before they are packed. Nothing recomputes checksums afterwards, so an edited case can pass
    // only because parsing does not compare them.
    fixture::Payload p;
    Json h = fixture::header({fixture::small_scene(p)});
    edit(h, p.bytes);
    return fixture::package(h, p.bytes);
}

// Base and shadow change together, because a shadow of another size is refused on its own. All
// levels share the same single payload byte, so huge images need no pixels here. At 1728 x 952 the
// height halves to 476, 238 and 119; a fifth level would be 59.5 texels. A side of 65536 halves
// evenly down to 1 over 17 levels, so that case meets a different bound.
void set_image_levels(Json& scene, uint32_t width, uint32_t height, size_t levels) {
    for (const char* name : {"base", "shadow"}) {
        scene[name]["width"] = width;
        scene[name]["height"] = height;
        scene[name]["levels"] = Json::array();
        for (size_t l = 0; l < levels; ++l) scene[name]["levels"].push_back({{"offset", 0}, {"length", 1}});
    }
}

// Where one edit would break a second rule as well, the case adjusts the related field too. Steps
// 33 comes with 34 layers, for example, so the step bound is the only thing left to refuse.
TEST(ArtworkPackage, RefusesWithTheFirstFailingCheck) {
    struct Case {
        const char* name;
        std::function<std::vector<uint8_t>()> make;
        std::string expected;  // "" accepted
    };
    // The explicit reference return matters: a deduced type would copy the scene and the edits
    // would never reach the header.
    const auto scene = [](Json& h) -> Json& { return h["scenes"][0]; };
    // The first rows walk up the fixed 12-byte prefix: 7 bytes are short of a signature, 8
    // complete it but leave no header length, 11 leave that length one byte short, and 12 with a
    // zero length get as far as reading the header.
    const Case cases[] = {
        {"empty", [] { return std::vector<uint8_t>{}; }, ""},
        {"bad magic", [] { return bytes("QUORVA02\0\0\0\0{}"); }, "Invalid artwork signature"},
        {"7 bytes", [] { return bytes("QUORVA0"); }, "Invalid artwork signature"},
        {"8 bytes", [] { return bytes("QUORVA03"); }, "Truncated artwork"},
        {"11 bytes", [] { return bytes(std::string("QUORVA03\0\0\0", 11)); }, "Truncated artwork"},
        {"H past the end", [] { return bytes(std::string("QUORVA03\x03\0\0\0{}", 14)); }, "Truncated artwork header"},
        {"H = 0", [] { return bytes(std::string("QUORVA03\0\0\0\0", 12)); }, HEADER_ERROR},
        {"trailing bytes inside H",
         [] {
             // Header text is passed here and in the duplicate key case, since a Json value can
             // hold neither trailing garbage nor the same key twice.
             fixture::Payload p;
             return fixture::package(fixture::header({fixture::small_scene(p)}).dump() + " x", p.bytes);
         },
         HEADER_ERROR},
        {"duplicate key",
         [] { return fixture::package(std::string(R"({"scenes":[],"schema":6,"schema":6})"), {}); }, HEADER_ERROR},
        {"mistyped steps", [&] { return edited([&](Json& h, auto&) { scene(h)["steps"] = "2"; }); }, HEADER_ERROR},
        {"missing radii", [&] { return edited([&](Json& h, auto&) { scene(h).erase("radii"); }); }, HEADER_ERROR},
        {"negative offset",
         [&] { return edited([&](Json& h, auto&) { scene(h)["base"]["levels"][0]["offset"] = -1; }); }, HEADER_ERROR},
        {"unknown keys ignored",
         [&] { return edited([&](Json& h, auto&) { scene(h)["format"] = "rgb9e5ufloat"; h["note"] = 1; }); }, ""},
        {"schema 5", [&] { return edited([](Json& h, auto&) { h["schema"] = 5; }); }, "Unsupported artwork schema"},
        {"duplicate view",
         [&] { return edited([&](Json& h, auto&) { h["scenes"].push_back(scene(h)); }); }, "Duplicate artwork view"},
        {"stale source",
         [&] { return edited([&](Json& h, auto&) { scene(h)["source_sha256"] = std::string(64, 'f'); }); },
         "Artwork was produced by stale Blender source"},
        {"steps 1",
         [&] { return edited([&](Json& h, auto&) { scene(h)["steps"] = 1; scene(h)["reflections"]["layers"] = 2; }); },
         "Invalid artwork layers"},
        {"steps 33",
         [&] { return edited([&](Json& h, auto&) { scene(h)["steps"] = 33; scene(h)["reflections"]["layers"] = 34; }); },
         "Invalid artwork layers"},
        {"steps 32",
         [&] { return edited([&](Json& h, auto&) { scene(h)["steps"] = 32; scene(h)["reflections"]["layers"] = 33; }); },
         ""},
        {"reflection layers short",
         [&] { return edited([&](Json& h, auto&) { scene(h)["reflections"]["layers"] = 2; }); }, "Invalid artwork layers"},
        {"thumbs 2 layers",
         [&] { return edited([&](Json& h, auto&) { scene(h)["thumbs"]["layers"] = 2; }); }, "Invalid artwork layers"},
        {"radii [26, 26]",
         [&] {
             // A second radius needs its own set of step layers. The accepted cases fit steps x
             // radii + 1, here 2 x 2 + 1 = 5, so the layer check passes and the repeated radius is
             // what gets refused.
             return edited([&](Json& h, auto&) { scene(h)["radii"] = {26, 26}; scene(h)["reflections"]["layers"] = 5; });
         },
         "Invalid artwork geometry"},
        {"radii [20, 26]",
         [&] {
             // The same layer count with two distinct radii is accepted, which pins the refusal
             // above on the repetition.
             return edited([&](Json& h, auto&) { scene(h)["radii"] = {20, 26}; scene(h)["reflections"]["layers"] = 5; });
         },
         ""},
        {"radius overflowing f32",
         [&] { return edited([&](Json& h, auto&) { scene(h)["radii"] = {1e39}; }); }, "Invalid artwork geometry"},
        {"meter height 0",
         [&] { return edited([&](Json& h, auto&) { scene(h)["meter_sizes"][0][1] = 0; }); }, "Invalid artwork geometry"},
        {"shadow narrower",
         [&] { return edited([&](Json& h, auto&) { scene(h)["shadow"]["width"] = 4; }); }, "Invalid artwork geometry"},
        {"thumb as tall as its sprite",
         [&] { return edited([&](Json& h, auto&) { scene(h)["thumb"] = {2, 2}; }); }, "Invalid slider thumb family"},
        {"sprite not whole texels",
         [&] { return edited([&](Json& h, auto&) { scene(h)["thumb_sprite"] = {3, 1.5}; }); },
         "Slider thumb sprite is not a whole number of texels per pixel"},
        {"shadow with one level",
         [&] { return edited([&](Json& h, auto&) { scene(h)["shadow"]["levels"].erase(1); }); },
         "Invalid artwork geometry"},
        {"1728 x 952 with 4 levels",
         [&] { return edited([&](Json& h, auto&) { set_image_levels(scene(h), 1728, 952, 4); }); }, ""},
        {"1728 x 952 with 5 levels",
         [&] { return edited([&](Json& h, auto&) { set_image_levels(scene(h), 1728, 952, 5); }); },
         "Invalid artwork image dimensions"},
        {"17 levels",
         [&] { return edited([&](Json& h, auto&) { set_image_levels(scene(h), 1 << 16, 1 << 16, 17); }); },
         "Invalid artwork image dimensions"},
        {"texel count past 64 bits",
         [&] {
             // The square of 4294967295 is 2^64 - 2^33 + 1, which still fits in 64 bits.
             // Multiplying by the 3 layers is what overflows, so a check on width times height
             // alone would miss it.
             return edited([&](Json& h, auto&) {
                 // The extra pair of braces around the level makes an array of one object; without
                 // it the pairs would become the object itself.
                 scene(h)["thumbs"] = {{"width", 4294967295u}, {"height", 4294967295u}, {"layers", 3},
                                       {"levels", {{{"offset", 0}, {"length", 1}}}}};
                 // The sprite grows with the image to keep one texel per pixel, otherwise the
                 // whole-texel rule would refuse the scene instead.
                 scene(h)["thumb_sprite"] = {4294967295.0, 4294967295.0};
             });
         },
         "Invalid artwork image dimensions"},
        {"level ends at the end",
         [&] {
             return edited([&](Json& h, auto& payload) {
                 // The range ends exactly at the last payload byte, so its exclusive end equals
                 // the payload size and is allowed.
                 scene(h)["thumbs"]["levels"][0] = {{"offset", payload.size() - 10}, {"length", 10}};
             });
         },
         ""},
        {"level one byte past the end",
         [&] {
             return edited([&](Json& h, auto& payload) {
                 // Same start, one more byte: the end is now payload size + 1.
                 scene(h)["thumbs"]["levels"][0] = {{"offset", payload.size() - 10}, {"length", 11}};
             });
         },
         "Truncated artwork pixels"},
        {"offset overflow",
         [&] {
             // Offsets count from the start of the payload, which lies at least 12 bytes into the
             // package. Adding that to UINT64_MAX - 5 wraps, and the small result could look like
             // a valid position.
             return edited([&](Json& h, auto&) { scene(h)["base"]["levels"][0]["offset"] = UINT64_MAX - 5; });
         },
         "Artwork offset overflow"},
        {"length overflow",
         [&] {
             // Here start plus offset is fine and only adding the length wraps, so it gets its own
             // message.
             return edited([&](Json& h, auto&) { scene(h)["base"]["levels"][0]["length"] = UINT64_MAX - 5; });
         },
         "Artwork length overflow"},
        {"different thumb sprite",
         [&] {
             return edited([&](Json& h, auto&) {
                 // A copy is taken, so the first scene keeps its values and growing the array
                 // cannot invalidate what is being appended.
                 Json other = scene(h);
                 // Without a new view name the duplicate check would refuse the package before the
                 // sprites were compared.
                 other["view"] = "pedals";
                 other["thumb_sprite"] = {8, 4};
                 h["scenes"].push_back(other);
             });
         },
         "All views must use the same shared reflection library"},
        {"two views sharing the library",
         [&] {
             return edited([&](Json& h, auto&) {
                 Json other = scene(h);
                 other["view"] = "pedals";
                 // The layout hash may differ between views. Both scenes still point at the same
                 // level ranges, so sharing payload bytes is allowed.
                 other["physical_sha256"] = std::string(64, 'b');
                 h["scenes"].push_back(other);
             });
         },
         ""},
    };
    // Packages are built here, one per row, and EXPECT lets the remaining rows run after a
    // failure.
    for (const auto& c : cases) EXPECT_EQ(outcome(artwork::parse(c.make())), c.expected) << c.name;
}

// Every record written as an array of its values in field order.
Json as_arrays(const Json& j, const char* record) {
    // This order is the contract of the array form, because position replaces the key. A field
    // added to a record must be added here at the place where the parser reads it.
    static const std::map<std::string, std::vector<std::string>> FIELDS{
        {"package", {"scenes", "schema"}},
        {"scene", {"view", "physical_sha256", "source_sha256", "payload_sha256", "steps", "base", "shadow",
                   "reflections", "thumbs", "thumb", "thumb_sprite", "radii", "meter_sizes"}},
        {"image", {"width", "height", "layers", "levels"}},
        {"level", {"offset", "length"}}};
    Json out = Json::array();
    // Iterating over the field list rather than the object makes the order independent of how Json
    // stores keys. Both at() calls throw on an unknown record or a missing field instead of
    // shifting later values.
    for (const auto& key : FIELDS.at(record)) {
        const Json& v = j.at(key);
        if (key == "scenes") {
            Json list = Json::array();
            for (const auto& s : v) list.push_back(as_arrays(s, "scene"));
            out.push_back(list);
        } else if (key == "base" || key == "shadow" || key == "reflections" || key == "thumbs") {
            out.push_back(as_arrays(v, "image"));
        } else if (key == "levels") {
            Json list = Json::array();
            for (const auto& l : v) list.push_back(as_arrays(l, "level"));
            out.push_back(list);
        } else {
            // Pairs and lists such as thumb, radii and meter_sizes are plain values, not records,
            // and keep their shape.
            out.push_back(v);
        }
    }
    return out;
}

TEST(ArtworkPackage, ReadsBothRecordForms) {
    fixture::Payload p;
    artwork::Scene want = fixture::small_scene(p);
    const Json h = fixture::header({want});
    for (const Json& form : {h, as_arrays(h, "package")}) {
        const auto package = fixture::package(form, p.bytes);
        auto parsed = artwork::parse(package);
        // The streamed text is evaluated only when the assertion fails, so std::get does not throw
        // on a successful parse.
        ASSERT_TRUE(std::holds_alternative<std::vector<artwork::Scene>>(parsed)) << std::get<std::string>(parsed);
        const auto& scenes = std::get<std::vector<artwork::Scene>>(parsed);
        ASSERT_EQ(scenes.size(), 1u);
        // The payload starts after the 8-byte signature, the 4-byte length and the header text.
        // The array form drops the keys and is shorter, so the start must be worked out again for
        // each form.
        want.data_start = 12 + form.dump().size();
        EXPECT_EQ(scenes[0], want) << form.dump();
    }
    // An array with a value too many is no record.
    Json wrong = as_arrays(h, "package");
    // Index 0 is the scene list and the next 0 its first scene, which now has 14 values for 13
    // fields.
    wrong[0][0].push_back(1);
    EXPECT_EQ(outcome(artwork::parse(fixture::package(wrong, p.bytes))), HEADER_ERROR);
}

// Parsing must succeed for every stream here, even the damaged ones: a level is inflated only when
// its texels are asked for, so that is where the error appears.
TEST(ArtworkPackage, TexelsInflateToExactlyTheDeclaredSize) {
    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
        // Compared as a prefix, since the inflate message goes on with detail that is not pinned
        // here.
        std::string expected;
    };
    // This gives 128 bytes, so the far too long stream expands to 128000 and must end in the same
    // message as one that is a single byte over.
    const size_t size = 8 * 4 * 4;  // base level 0
    // A non-zero fill tells inflated data apart from a buffer that was only sized and zeroed.
    std::vector<uint8_t> exact(size, 7);
    auto truncated = fixture::deflate_bytes(exact);
    // Half a stream starts well and then runs out of input, while the corrupt one below is damaged
    // in its first byte.
    truncated.resize(truncated.size() / 2);
    auto corrupt = fixture::deflate_bytes(exact);
    corrupt[0] ^= 0xff;
    const Case cases[] = {
        {"exact", fixture::deflate_bytes(exact), ""},
        {"one byte short", fixture::deflate_bytes(std::vector<uint8_t>(size - 1)),
         "Artwork pixels are not the size their image declares"},
        {"one byte long", fixture::deflate_bytes(std::vector<uint8_t>(size + 1)),
         "Artwork pixels are not the size their image declares"},
        {"far too long", fixture::deflate_bytes(std::vector<uint8_t>(size * 1000)),
         "Artwork pixels are not the size their image declares"},
        {"corrupt header", corrupt, "Artwork pixels do not inflate: "},
        {"stream cut short", truncated, "Artwork pixels do not inflate: "},
    };
    for (const auto& c : cases) {
        fixture::Payload p;
        artwork::Scene s = fixture::small_scene(p);
        // The new stream is appended and level 0 redirected to it; the bytes it used before stay
        // in the payload unreferenced.
        s.base.levels[0] = p.add(c.stream);
        const auto package = fixture::package(fixture::header({s}), p.bytes);
        auto parsed = artwork::parse(package);
        ASSERT_TRUE(std::holds_alternative<std::vector<artwork::Scene>>(parsed)) << c.name;
        const artwork::Scene& got = std::get<std::vector<artwork::Scene>>(parsed)[0];
        auto texels = got.base.texels(package, got.data_start, 0);
        if (c.expected.empty()) {
            ASSERT_TRUE(std::holds_alternative<std::vector<uint8_t>>(texels)) << c.name;
            EXPECT_EQ(std::get<std::vector<uint8_t>>(texels), exact);
        } else {
            ASSERT_TRUE(std::holds_alternative<std::string>(texels)) << c.name;
            EXPECT_EQ(std::get<std::string>(texels).substr(0, c.expected.size()), c.expected) << c.name;
        }
    }
}

TEST(ArtworkPackage, LevelBytesAreBoundedInSixtyFourBits) {
    const std::vector<uint8_t> package(100);
    struct Case { uint64_t start, offset, length; std::string expected; };
    // 20 + 70 + 10 is exactly the 100 bytes available, and a length of 11 needs 101. Unchecked,
    // UINT64_MAX + 1 would wrap to 0 and 20 + (UINT64_MAX - 10) to 9, both inside the package.
    const Case cases[] = {
        {20, 70, 10, ""},
        {20, 70, 11, "Truncated artwork pixels"},
        {UINT64_MAX, 1, 0, "Artwork offset overflow"},
        {20, 0, UINT64_MAX - 10, "Artwork length overflow"},
    };
    for (const auto& c : cases) {
        auto r = artwork::level_bytes(package, c.start, c.offset, c.length);
        // A wrong alternative makes std::get throw, which also fails the test.
        if (c.expected.empty()) EXPECT_EQ(std::get<artwork::Bytes>(r).size(), c.length);
        else EXPECT_EQ(std::get<std::string>(r), c.expected);
    }
}

TEST(ArtworkPackage, FingerprintHashesTheBakeScriptsAsShipped) {
    std::string fed;
    // The order is part of the fingerprint: the same scripts fed in another order give another
    // hash.
    for (const char* name : {"scene.py", "lighting.py", "bake.py", "package.py"}) {
        // Binary mode keeps line endings as they are on disk, so the bytes hashed are the bytes of
        // the file.
        std::ifstream in(std::string(QUORVA_SOURCE_DIR) + "/tools/bake/" + name, std::ios::binary);
        ASSERT_TRUE(in) << name;
        fed += name;
        // The NUL marks where the name ends and the contents begin. It must be a char, since
        // appending the literal "\0" would add nothing.
        fed += '\0';
        fed.append(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_EQ(artwork::source_fingerprint(), layout::sha256_hex(fed));
    EXPECT_EQ(artwork::baker_sources()[0].name, "scene.py");
}

// This holds only in a build that embeds no package.
TEST(ArtworkPackage, BuildWithoutAPackageHasNoScenes) {
    EXPECT_TRUE(artwork::embedded_package().empty());
    EXPECT_TRUE(artwork::scenes().empty());
    // Equal addresses show that repeated calls return one shared list, not a fresh one.
    EXPECT_EQ(&artwork::scenes(), &artwork::scenes());
}

// The scene a correct bake of the manifest's view would carry, at 1 texel per point.
artwork::Scene view_scene(fixture::Payload& p, const layout::Manifest& m) {
    // The payload checksum is left unset; callers fill it in after their last change to the scene.
    artwork::Scene s;
    s.view = m.view;
    s.physical_sha256 = m.physical_sha256;
    s.source_sha256 = artwork::source_fingerprint();
    s.steps = 12;
    s.base = p.image(864, 476, 1, 1);
    s.shadow = p.image(864, 476, 1, 1);
    // 12 steps for one radius plus one more layer make 13. Changing the steps or radii means
    // changing this count.
    s.reflections = p.image(256, 96, 13, 1);
    s.thumbs = p.image(41, 31, 3, 1);
    s.thumb = {21, 11};
    s.thumb_sprite = {41, 31};
    // Half the width of a knob 52 wide.
    s.radii = {26};
    s.meter_sizes = {{16, 6.5187f}};
    return s;
}

TEST(ArtworkPackage, ValidatesAgainstMeasuredViews) {
    using Views = std::vector<layout::Manifest>;
    struct Case {
        const char* name;
        std::function<void(Views&)> views;  // before the scene is baked from the first view
        std::function<void(artwork::Scene&, fixture::Payload&)> scene;  // after
        // A flag rather than a scene edit, because the checksum is computed after the edits and
        // would overwrite one.
        bool bad_checksum;
        std::string expected;
    };
    const auto same = [](Views&) {};
    const auto as_baked = [](artwork::Scene&, fixture::Payload&) {};
    // Edits keep the scene parseable so that the comparison with the views is what fails: 11 steps
    // come with 12 layers, and base and shadow shrink together. A knob 52.005 wide has radius
    // 26.0025 and still matches the baked 26, while 52.03 gives 26.015 and does not.
    const Case cases[] = {
        {"current", same, as_baked, false, ""},
        {"no manifests", [](Views& ms) { ms.clear(); }, as_baked, false, ""},
        {"checksum", same, as_baked, true, "Artwork checksum mismatch"},
        {"level does not inflate", same, [](auto& s, auto& p) { s.thumbs.levels[0] = p.add({1, 2, 3}); }, false,
         "Artwork pixels do not inflate: "},
        {"moved layout", same, [](auto& s, auto&) { s.physical_sha256[0] ^= 1; }, false, "Stale artwork geometry: amp"},
        {"other bake size", same, [](auto& s, auto& p) { s.base = s.shadow = p.image(432, 238, 1, 1); }, false,
         "Stale artwork geometry: amp"},
        {"other steps", same, [](auto& s, auto& p) { s.steps = 11; s.reflections = p.image(256, 96, 12, 1); }, false,
         "Stale artwork geometry: amp"},
        {"knob 52.005 wide", [](Views& ms) { ms[0] = fixture::manifest("amp", 52.005f); }, as_baked, false, ""},
        {"knob 52.03 wide", [](Views& ms) { ms[0] = fixture::manifest("amp", 52.03f); }, as_baked, false,
         "Missing reflection family: parameter.1.knob"},
        {"thumb family", same, [](auto& s, auto&) { s.thumb = {21, 12}; }, false,
         "Missing slider thumb family: parameter.304.slider"},
        {"meter family", same, [](auto& s, auto&) { s.meter_sizes = {{16, 7}}; }, false,
         "Missing meter reflection family: utility.meter.input-left"},
    };
    for (const auto& c : cases) {
        fixture::Payload p;
        Views ms{fixture::manifest("amp")};
        c.views(ms);
        // The scene takes its layout hash from the changed manifest, so a wider knob is reported
        // as a missing family and not as stale geometry. With no manifests there is no first
        // element to read, hence the default.
        artwork::Scene s = view_scene(p, ms.empty() ? fixture::manifest("amp") : ms[0]);
        c.scene(s, p);
        // Hashing after the edit keeps the checksum valid, so the intended later check is reached.
        s.payload_sha256 = fixture::payload_sha256(s, p.bytes);
        if (c.bad_checksum) s.payload_sha256[0] ^= 1;
        const auto package = fixture::package(fixture::header({s}), p.bytes);
        auto got = artwork::validate_manifests(package, ms);
        const std::string text = got.value_or("");
        EXPECT_EQ(text.substr(0, c.expected.size()), c.expected) << c.name;
        // An empty expected text is a prefix of anything, so the compare above cannot prove
        // acceptance; this line does.
        EXPECT_EQ(got.has_value(), !c.expected.empty()) << c.name << ": " << text;
    }
    // A second view that was never baked.
    fixture::Payload p;
    artwork::Scene s = view_scene(p, fixture::manifest("amp"));
    s.payload_sha256 = fixture::payload_sha256(s, p.bytes);
    // The amp view matches, so the refusal comes from the second manifest alone.
    EXPECT_EQ(artwork::validate_manifests(fixture::package(fixture::header({s}), p.bytes), {fixture::manifest("amp"), fixture::manifest("pedals")}),
              "Missing baked view: pedals");
    // An empty package passes only when nothing is asked of it.
    EXPECT_EQ(artwork::validate_manifests({}, {fixture::manifest("amp")}), "Missing baked view: amp");
    EXPECT_EQ(artwork::validate_manifests({}, {}), std::nullopt);
}

}  // namespace
