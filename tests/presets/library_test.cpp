// The preset library: the list with its keys, names and order, loading the factory and
// user presets, saving, applying, and the 1.3 import into the user folder.
#include "presets.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <map>

#include "build_settings.hpp"
#include "norve/core/state_blob.hpp"
#include "norve/utils/preset_file.hpp"
#include "presets/factory.hpp"
#include "support/temp_folder.hpp"
#include "tools/factory_presets.hpp"

namespace {

namespace fs = std::filesystem;
using presets::Entry;
using presets::EntryKind;
using presets::Message;
using test_support::read_bytes;
using test_support::write_bytes;
using test_support::write_text;

// Gives the placeholder instead of throwing when the outcome holds a value, so a call that should
// have failed shows up as a plain text mismatch in the EXPECT_EQ around it.
template <class T>
std::string message_of(const presets::Outcome<T>& outcome) {
    const auto* m = std::get_if<Message>(&outcome);
    return m ? m->text : "<no message>";
}

// Records the message as a test failure first, because std::get then throws on an outcome that
// holds a Message and would not say why. The result is a reference into the outcome: called on a
// temporary, it must be copied within the same statement, as the tests do with "const auto x =
// value_of(...)".
template <class T>
const T& value_of(const presets::Outcome<T>& outcome) {
    if (const auto* m = std::get_if<Message>(&outcome)) ADD_FAILURE() << m->text;
    return std::get<T>(outcome);
}

// Lets a test look up one id without depending on the order of the pairs. The tests read it with
// at(), which throws for an id that is missing, so a missing value cannot pass as 0.
std::map<uint32_t, double> as_map(const presets::Pairs& pairs) {
    std::map<uint32_t, double> out;
    for (const auto& [id, v] : pairs) out.emplace(id, v);  // first occurrence wins
    return out;
}

// A preset file as another program or an older save would have left it.
std::vector<uint8_t> preset_bytes(norve_utils::preset_file::PresetMeta meta, uint64_t hash, const presets::Pairs& pairs = {},
                                  const std::vector<uint8_t>& persisted = {}) {
    // serialize_state takes ids and values as two parallel arrays, so both are filled in the same
    // pass: index i of one belongs to index i of the other.
    std::vector<uint32_t> ids;
    std::vector<double> values;
    for (const auto& [id, v] : pairs) {
        ids.push_back(id);
        values.push_back(v);
    }
    return norve_utils::preset_file::write_preset_file(meta, norve_core::state_blob::serialize_state(hash, ids, values, {}, persisted));
}

// Fixture shared by the tests below, with a temporary folder and a library of its own for each
// test. Its name hides nothing that is needed: the class under test is written presets::Library
// throughout.
class Library : public ::testing::Test {
protected:
    // Sets the path only and creates nothing on disk, so a test that adds no file runs against a
    // user folder that does not exist yet.
    void SetUp() override { library.user_folder = user(); }
    fs::path user() const { return tmp / "presets"; }
    // Writes a valid preset with the single value 7.0 for id 100. The header name differs from the
    // file names on purpose: a list that took names from the header would show "stored name". The
    // files also share one uuid, so presets must be told apart by path. Passing another hash makes
    // the file belong to a different plug-in.
    void add(const fs::path& relative, std::string category = "", uint64_t hash = build_settings::PLUGIN_HASH) {
        norve_utils::preset_file::PresetMeta meta;
        meta.name = "stored name";
        meta.category = std::move(category);
        meta.uuid = "00000000-0000-4000-8000-000000000000";
        write_bytes(user() / relative, preset_bytes(meta, hash, {{100, 7.0}}));
    }
    // The names in a folder of the user folder, sorted: no temporary may be left among them.
    std::vector<std::string> names_in(const fs::path& relative) const {
        // Looks at one folder level only. directory_iterator gives no particular order, hence the
        // sort before the result is compared with a fixed list.
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(user() / relative)) out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Keeps the order in which the library lists its entries; the ordering checks rely on that, so
    // the result must not be sorted here.
    std::vector<std::string> user_keys() const {
        std::vector<std::string> out;
        for (const auto& e : library.entries())
            if (e.kind == EntryKind::User) out.push_back(e.key);
        return out;
    }

    // Declared before the library because members are destroyed in reverse order: the library goes
    // first, while its folder object still exists.
    test_support::TempFolder tmp;
    presets::Library library;
};

// With no user files the list is exactly 1 Init entry and 16 factory entries, 17 in all, so entry
// i + 1 belongs to table row i.
TEST_F(Library, ListsInitThenTheFactoryPresetsInTableOrder) {
    const auto entries = library.entries();
    ASSERT_EQ(entries.size(), 17u);
    EXPECT_EQ(entries[0], (Entry{"init", "Init", std::nullopt, std::nullopt, EntryKind::Initial}));
    for (size_t i = 0; i < 16; ++i) {
        const auto& row = factory_presets::rows()[i];
        // The folder shown for a factory preset is the first two characters of its path:
        // "HB/compact.norvepreset" gives "HB".
        EXPECT_EQ(entries[i + 1], (Entry{"factory:" + std::string(row.path), std::string(row.name),
                                         std::string(row.path.substr(0, 2)), std::nullopt, EntryKind::Factory}));
    }
}

TEST_F(Library, FactoryPresetsLoadAsWritten) {
    params::ProParams tree;
    for (const auto& row : factory_presets::rows()) {
        const auto entry = library.find("factory:" + std::string(row.path));
        ASSERT_TRUE(entry) << row.path;
        // Two things are checked apart: value_of fails if the library answered with a message, and
        // the ASSERT below fails if it succeeded without giving a state.
        const auto state = value_of(library.state(*entry));
        ASSERT_TRUE(state);
        EXPECT_EQ(state->parameters, factory_presets::values(row));  // 300 pairs, no 0, 4, 11, 12
        // The row's index is found by subtracting the start of the table from the row's address.
        // This works only because the loop binds row by reference; with a copy the subtraction
        // would be meaningless.
        const auto file = norve_utils::preset_file::parse_sections(presets::factory_file(&row - factory_presets::rows().data()));
        ASSERT_TRUE(file);
        norve_utils::preset_file::PresetMeta header;  // exactly the uuid and name lines
        header.uuid = std::string(row.uuid);
        header.name = std::string(row.name);
        EXPECT_EQ(file->meta, header);
        // Flipping the lowest bit gives a hash that surely differs from the plug-in's, so a blob
        // that still loaded would mean the hash is not checked.
        EXPECT_FALSE(norve_core::state_blob::deserialize_state(file->blob, build_settings::PLUGIN_HASH ^ 1));
        EXPECT_FALSE(state->extra);
        params::ProParams loaded;
        // The persisted part is loaded into a fresh tree to show that each factory file carries
        // its own list key.
        loaded.load_persist(state->persisted);
        EXPECT_EQ(loaded.preset.get(), entry->key);
        const auto tone = library.tone(*entry, tree);
        // The file holds 300 pairs, and the tone fills in the one parameter it lacks, id 12, which
        // makes 301.
        EXPECT_EQ(tone.values.size(), 301u);
        EXPECT_EQ(as_map(tone.values).at(12), 0.0);  // Cabinet Link takes its default
        EXPECT_TRUE(tone.ir_left.empty() && tone.ir_right.empty());
    }
}

// An expected nullopt means that the key must not be found. "factory:sc/..." differs from the
// shipped "factory:SC/..." only in letter case, and the empty key must not match anything either.
TEST_F(Library, FindComparesKeysExactly) {
    struct Case { std::string key; std::optional<std::string> name; };
    const Case cases[] = {
        {"factory:SC/boxy.norvepreset", "boxy"}, {"factory:sc/boxy.norvepreset", std::nullopt},
        {"init", "Init"}, {"", std::nullopt}, {"factory:HB/pushing pre.norvepreset", "pushing pre"},
    };
    for (const auto& c : cases) {
        const auto found = library.find(c.key);
        EXPECT_EQ(found ? std::optional(found->name) : std::nullopt, c.name) << c.key;
    }
}

TEST_F(Library, UserPresetsAreNamedFromTheirFilesAndOrdered) {
    add("b.norvepreset");
    add("Live/a.norvepreset");
    // These two carry the category "Live" while they lie in A and B: the category in the header
    // wins over the folder name. Their names are equal once lower-cased, which leaves only the
    // path to order them.
    add("A/crunch.norvepreset", "Live");
    add("B/Crunch.norvepreset", "Live");
    // Without a category the folder shown is the innermost one, here "still", not the whole path.
    add("deep/er/still/x.norvepreset");
    add("   .norvepreset");
    add("\xe3\x85\xa4.norvepreset");  // U+3164 only
    // 200 letters are cut to 127 plus one ellipsis, 128 characters in all. The file name itself is
    // 212 bytes long, within the usual limit of 255.
    add(std::string(200, 'q') + ".norvepreset");
    add("\xd0\x91\xd0\xb0\xd1\x81.norvepreset");  // Cyrillic
    add("Cafe\xcc\x81.norvepreset");              // combining mark
    add("other plug-in.norvepreset", "", build_settings::PLUGIN_HASH + 1);
    write_text(user() / "notes.norvepreset", "not a preset");
    write_text(user() / "readme.txt", "hello");

    std::map<std::string, Entry> by_key;
    for (const auto& e : library.entries())
        if (e.kind == EntryKind::User) by_key.emplace(e.key, e);
    // 13 files were written. The one with the foreign hash, the text that is no preset and
    // readme.txt are left out, which leaves 10.
    EXPECT_EQ(by_key.size(), 10u);
    struct Case { std::string key, name; std::optional<std::string> folder; };
    const Case cases[] = {
        {"user:b.norvepreset", "b", std::nullopt},
        {"user:Live/a.norvepreset", "a", "Live"},
        {"user:A/crunch.norvepreset", "crunch", "Live"},
        {"user:deep/er/still/x.norvepreset", "x", "still"},
        {"user:   .norvepreset", "Untitled", std::nullopt},
        {"user:\xe3\x85\xa4.norvepreset", "Untitled", std::nullopt},
        {"user:" + std::string(200, 'q') + ".norvepreset", std::string(127, 'q') + "\xe2\x80\xa6", std::nullopt},
        {"user:\xd0\x91\xd0\xb0\xd1\x81.norvepreset", "\xd0\x91\xd0\xb0\xd1\x81", std::nullopt},
        {"user:Cafe\xcc\x81.norvepreset", "Cafe\xcc\x81", std::nullopt},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(by_key.count(c.key)) << c.key;
        EXPECT_EQ(by_key[c.key].name, c.name) << c.key;
        EXPECT_EQ(by_key[c.key].folder, c.folder) << c.key;
        // substr(5) drops "user:", so the rest of the key is the path relative to the user folder.
        EXPECT_EQ(by_key[c.key].path, user() / c.key.substr(5)) << c.key;
    }
    // Folderless first; same folder and lower-cased name fall back to the path: A before B.
    const auto keys = user_keys();
    // Gives the position in the list, or keys.size() for a key that is absent. The loop above has
    // already required the keys that are compared with EXPECT_LT below, so an absent one cannot
    // satisfy those checks.
    auto at = [&](const std::string& key) { return std::find(keys.begin(), keys.end(), key) - keys.begin(); };
    EXPECT_LT(at("user:b.norvepreset"), at("user:Live/a.norvepreset"));
    // Checks direct neighbours, not just the order: nothing may be listed between two presets that
    // differ only by path.
    EXPECT_EQ(at("user:A/crunch.norvepreset") + 1, at("user:B/Crunch.norvepreset"));
    EXPECT_LT(at("user:Live/a.norvepreset"), at("user:A/crunch.norvepreset"));  // "live" + "a" < "live" + "crunch"
}

TEST_F(Library, SkipsFilesThatAreNotReadableRegularFiles) {
    add("good.norvepreset");
    add("locked.norvepreset");
    ::chmod((user() / "locked.norvepreset").c_str(), 0);
    ASSERT_EQ(::mkfifo((user() / "pipe.norvepreset").c_str(), 0600), 0);  // must not block the listing
    // The link resolves to a device that never reaches an end of file, so the listing has to judge
    // by the type of the target before it reads.
    fs::create_symlink("/dev/zero", user() / "device.norvepreset");
    const bool root = ::geteuid() == 0;  // root reads mode-0 files anyway
    // Root sees good and locked, any other user only good. The pipe and the device count for
    // neither.
    EXPECT_EQ(user_keys().size(), root ? 2u : 1u);
}

TEST_F(Library, WithoutAUserFolderOnlyInitAndFactoryRemain) {
    library.user_folder.reset();
    EXPECT_EQ(library.entries().size(), 17u);
    params::ProParams tree;
    EXPECT_EQ(message_of(library.browse_root()), "No preset directory is available on this system.");
    EXPECT_EQ(message_of(library.save("/x/Crunch", tree)), "No preset directory is available on this system.");
    // Having no user folder is no error here: import_legacy answers 0 presets. import_from reports
    // the missing folder instead, as EveryMessageOfTheLibrary shows.
    EXPECT_EQ(value_of(library.import_legacy()), 0u);
    EXPECT_FALSE(library.holds_unconverted());
}

TEST_F(Library, SavingWritesTheLiveSoundWithoutInputCabinetSwitchOrOversampling) {
    params::ProParams tree;
    // The three excluded parameters get values away from their defaults, so one that leaked into
    // the file would be seen after the preset is applied to another tree.
    tree.set_plain(0, 12);   // Input
    tree.set_plain(4, 0);    // Cabinet Enabled
    tree.set_plain(11, 2);   // Oversampling
    tree.set_plain(100, 8.25);
    tree.ir_left.load("/irs/left.wav");
    // The path has no extension; the save adds ".norvepreset", and the key, the name and the
    // folder of the entry all follow from the resulting path.
    const auto entry = value_of(library.save(user() / "Live/Crunch", tree));
    EXPECT_EQ(entry, (Entry{"user:Live/Crunch.norvepreset", "Crunch", "Live", user() / "Live/Crunch.norvepreset",
                            EntryKind::User}));

    const auto state = value_of(library.state(entry));
    ASSERT_TRUE(state);
    EXPECT_EQ(state->parameters.size(), 301u);
    for (const auto& [id, v] : state->parameters) EXPECT_TRUE(id != 0 && id != 4 && id != 11) << id;
    // The saved state names its own file as the current preset, although the live tree it was
    // taken from still has an empty key.
    params::ProParams fields;
    fields.load_persist(state->persisted);
    EXPECT_EQ(fields.preset.get(), "user:Live/Crunch.norvepreset");
    EXPECT_EQ(fields.ir_left.path(), "/irs/left.wav");
    EXPECT_EQ(tree.preset.get(), "");  // the live key is the editor's to set

    const auto parsed = norve_utils::preset_file::parse_sections(read_bytes(entry.path->string()));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->meta.name, "Crunch");
    EXPECT_EQ(parsed->meta.uuid.size(), 36u);

    params::ProParams other;
    // Input differs from the 12 of the saved tree, so that a preset which overwrote it would be
    // noticed.
    other.set_plain(0, -6);
    const auto applied = library.apply(entry.key, other);
    EXPECT_EQ(value_of(applied), entry);
    EXPECT_EQ(other.get_plain(0), -6.0);  // never part of a preset
    // The saved tree had 0 here and 2 for id 11. The other tree keeps its defaults, 1 and 0, as
    // neither value is in the file.
    EXPECT_EQ(other.get_plain(4), 1.0);
    EXPECT_EQ(other.get_plain(11), 0.0);
    EXPECT_EQ(other.get_plain(100), 8.25);
    EXPECT_EQ(other.ir_left.path(), "");  // apply leaves the impulse responses alone
    // Only the values are compared, since apply did not load the impulse response and the paths of
    // the two trees differ. The next check can compare whole tones, because library.tone takes the
    // paths from the stored state.
    EXPECT_EQ(presets::Tone::current(other).values, presets::Tone::current(tree).values);
    EXPECT_EQ(library.tone(entry, other), presets::Tone::current(tree));
    EXPECT_EQ(names_in("Live"), std::vector<std::string>{"Crunch.norvepreset"});
}

TEST_F(Library, OverwritingKeepsTheUuidAndDropsTheRestOfTheHeader) {
    norve_utils::preset_file::PresetMeta meta;
    meta.uuid = "5b0c8f1e-2a7d-4c3b-9e4f-123456789abc";
    meta.name = "Old name";
    meta.category = "Live";
    meta.author = "someone";
    meta.comment = "bright";
    meta.tags = {"a", "b"};
    // The file to be overwritten must be a readable preset, as its uuid has to be taken from its
    // header.
    write_bytes(user() / "Crunch.norvepreset", preset_bytes(meta, build_settings::PLUGIN_HASH));
    params::ProParams tree;
    value_of(library.save(user() / "Crunch.norvepreset", tree));
    const auto parsed = norve_utils::preset_file::parse_sections(read_bytes(user() / "Crunch.norvepreset"));
    ASSERT_TRUE(parsed);
    norve_utils::preset_file::PresetMeta expected;
    expected.uuid = meta.uuid;
    expected.name = "Crunch";
    // Comparing the whole header shows that category, author, comment and tags are gone, not only
    // that uuid and name are right.
    EXPECT_EQ(parsed->meta, expected);
}

TEST_F(Library, SavingFromOutsideTheFolderNeverOverwrites) {
    params::ProParams tree;
    // Only the file name of an outside path is used: Desktop/Crunch.norvepreset is written
    // directly into the user folder.
    const auto entry = value_of(library.save(tmp / "Desktop/Crunch.norvepreset", tree));
    EXPECT_EQ(entry.path, user() / "Crunch.norvepreset");
    // The extension is recognised in any letter case, so this name means the same
    // Crunch.norvepreset that the save above has just created.
    EXPECT_EQ(message_of(library.save(tmp / "Desktop/Crunch.NORVEPRESET", tree)),
              "A preset of that name is already in the preset folder. Choose another name.");
    // A path that reaches the folder through ".." resolves into it and may overwrite.
    fs::create_directories(user() / "Live");
    const auto inside = value_of(library.save(user() / "Live/../Live/Lead", tree));
    EXPECT_EQ(inside.path, user() / "Live/Lead.norvepreset");
    EXPECT_EQ(inside.key, "user:Live/Lead.norvepreset");
}

TEST_F(Library, NamesMustNotBeBlank) {
    params::ProParams tree;
    EXPECT_EQ(message_of(library.save(user() / "   .norvepreset", tree)), "Choose a preset name.");
    // These bytes are U+3000, the ideographic space: a name counts as blank by Unicode, not just
    // by ASCII.
    EXPECT_EQ(message_of(library.save(user() / "\xe3\x80\x80.norvepreset", tree)), "Choose a preset name.");
    EXPECT_EQ(message_of(library.save(user() / "..", tree)), "Choose a preset name.");
    const auto entry = value_of(library.save(user() / " Crunch ", tree));
    EXPECT_EQ(entry.path, user() / " Crunch .norvepreset");
    EXPECT_EQ(entry.name, "Crunch");  // the list cleans it
    const auto parsed = norve_utils::preset_file::parse_sections(read_bytes(user() / " Crunch .norvepreset"));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->meta.name, " Crunch ");  // the header keeps both blanks
}

TEST_F(Library, AFolderInThePresetsPlaceIsRefusedAndNothingIsLeft) {
    // The folder has content, so it could not be swapped for a file without losing something. The
    // save must report it and leave both the folder and its content in place.
    fs::create_directories(user() / "Crunch.norvepreset/inside");
    params::ProParams tree;
    const auto message = message_of(library.save(user() / "Crunch", tree));
    EXPECT_EQ(message, (user() / "Crunch.norvepreset").string() + ": Is a directory");
    EXPECT_EQ(names_in(""), std::vector<std::string>{"Crunch.norvepreset"});
    EXPECT_TRUE(fs::is_directory(user() / "Crunch.norvepreset/inside"));
}

TEST_F(Library, MessagesForPresetsThatCannotBeLoaded) {
    add("Broken.norvepreset");
    write_text(user() / "Broken.norvepreset", "damaged");
    // Built by hand because the list leaves out files that do not parse, so find could not return
    // this entry.
    const Entry broken{"user:Broken.norvepreset", "Broken", std::nullopt, user() / "Broken.norvepreset", EntryKind::User};
    struct Case { Entry entry; std::string message; };
    const Case cases[] = {
        {{"factory:HB/missing.norvepreset", "missing", "HB", std::nullopt, EntryKind::Factory},
         "Factory preset missing is not shipped."},
        {{"factory:hb/compact.norvepreset", "compact", "HB", std::nullopt, EntryKind::Factory},
         "Factory preset compact is not shipped."},
        {{"user:x.norvepreset", "x", std::nullopt, std::nullopt, EntryKind::User}, "Preset x could not be loaded."},
        {{"user:gone.norvepreset", "gone", std::nullopt, user() / "gone.norvepreset", EntryKind::User},
         "Preset gone could not be loaded."},
        {broken, "Preset Broken could not be loaded."},
    };
    params::ProParams tree;
    for (const auto& c : cases) {
        EXPECT_EQ(message_of(library.state(c.entry)), c.message) << c.entry.key;
        // A preset that cannot be loaded still yields a tone, the same one as for no state at all;
        // the message comes only from state.
        EXPECT_EQ(library.tone(c.entry, tree), presets::Library::tone_of(std::nullopt, tree));  // default tone
    }
    // A factory key repeated in front still names the shipped preset.
    const Entry doubled{"factory:factory:SC/boxy.norvepreset", "boxy", "SC", std::nullopt, EntryKind::Factory};
    // Only state accepts the doubled prefix. Library::apply_factory refuses a key of this form, as
    // a later test checks.
    EXPECT_TRUE(value_of(library.state(doubled)));
}

TEST_F(Library, ApplyReportsAndChangesNothingWhenThePresetCannotBeRead) {
    params::ProParams tree;
    EXPECT_EQ(message_of(library.apply("user:nothing.norvepreset", tree)), "Unknown preset user:nothing.norvepreset");
    add("Lead.norvepreset");
    // The entry is fetched while the file is still good. apply_entry works from this held entry
    // without a new lookup, which is how it can meet a file that has changed or vanished since.
    const auto entry = library.find("user:Lead.norvepreset");
    ASSERT_TRUE(entry);
    // Two values away from their defaults serve as markers: after all the failed attempts they
    // must be unchanged, so the file has to be read completely before the tree is touched.
    tree.set_plain(100, 9);
    tree.set_plain(1, -4);
    for (const char* content : {"damaged", ""}) {
        write_text(user() / "Lead.norvepreset", content);  // changed since it was listed
        EXPECT_EQ(message_of(library.apply_entry(*entry, tree)), "Preset Lead could not be loaded.");
    }
    fs::remove(user() / "Lead.norvepreset");
    EXPECT_EQ(message_of(library.apply_entry(*entry, tree)), "Preset Lead could not be loaded.");
    EXPECT_EQ(tree.get_plain(100), 9.0);
    EXPECT_EQ(tree.get_plain(1), -4.0);
}

TEST_F(Library, ApplyingAFactoryPresetSetsItsValuesAndCabinetLinkOff) {
    params::ProParams tree;
    // The factory file does not store id 12, so it is switched on first; only then does its return
    // to 0 show that parameters absent from a preset are reset to their defaults.
    tree.set_plain(12, 1);
    tree.set_plain(0, 3);
    tree.ir_right.load("/irs/r.wav");
    const auto entry = value_of(library.apply("factory:HB/compact.norvepreset", tree));
    EXPECT_EQ(entry.name, "compact");
    // Row 1 has to be HB/compact, the preset applied above. If the table is reordered, the index
    // must follow.
    for (const auto& [id, v] : factory_presets::values(factory_presets::rows()[1])) EXPECT_EQ(tree.get_plain(id), v) << id;
    EXPECT_EQ(tree.get_plain(12), 0.0);
    EXPECT_EQ(tree.get_plain(0), 3.0);
    EXPECT_EQ(tree.ir_right.path(), "/irs/r.wav");
    // "init" applies the defaults.
    value_of(library.apply("init", tree));
    EXPECT_EQ(tree.get_plain(100), 3.5);
}

// The tools apply factory keys without building a library; they must get what the library
// gives, and hand every other key (the library's to refuse or find) back untouched.
TEST_F(Library, FactoryKeysApplyWithoutALibraryAsTheLibraryDoes) {
    for (const auto& entry : library.entries()) {
        if (entry.kind != EntryKind::Factory) continue;
        params::ProParams direct, listed;
        const auto applied = presets::Library::apply_factory(entry.key, direct);
        ASSERT_TRUE(applied.has_value()) << entry.key;
        // applied has two layers: an empty optional means the key is not a factory key, while a
        // filled one holds the usual outcome, an entry or a message.
        EXPECT_EQ(value_of(*applied), entry);
        value_of(library.apply(entry.key, listed));
        EXPECT_EQ(direct.collect_values().values, listed.collect_values().values) << entry.key;
        // The bare path, as the standalone host also reads keys, is the same preset.
        params::ProParams bare;
        const std::string path = entry.key.substr(std::string_view("factory:").size());
        ASSERT_TRUE(presets::Library::apply_factory(path, bare).has_value()) << path;
        EXPECT_EQ(bare.collect_values().values, listed.collect_values().values) << path;
        // find accepts the bare path as well, and the entry it returns still carries the full key
        // with "factory:".
        EXPECT_EQ(library.find(path), entry) << path;
    }
    for (const char* key : {"init", "user:Lead.norvepreset", "factory:nope", "factory:factory:HB/compact.norvepreset",
                            "hb/compact.norvepreset", "factory:hb/compact.norvepreset"}) {
        params::ProParams tree;
        EXPECT_FALSE(presets::Library::apply_factory(key, tree).has_value()) << key;
        // A refused key must leave the tree as it was, which here means equal to a newly built
        // one.
        EXPECT_EQ(tree.collect_values().values, params::ProParams().collect_values().values) << key;
    }
}

TEST_F(Library, ToneOfAStateTakesTheFirstValueOfAnId) {
    params::ProParams tree;
    norve_core::state_blob::DeserializedState state;
    // Id 100 comes twice and 99999 belongs to no parameter. The tone takes 1.5, fills 101 with its
    // default 5.0 and stays at 301 values, so the unknown id adds nothing.
    state.parameters = {{100, 1.5}, {100, 9.0}, {99999, 3.0}};
    const auto tone = presets::Library::tone_of(state, tree);
    EXPECT_EQ(as_map(tone.values).at(100), 1.5);
    EXPECT_EQ(as_map(tone.values).at(101), 5.0);
    EXPECT_EQ(tone.values.size(), 301u);
}

TEST_F(Library, BrowseRootCreatesTheFolderOrReportsWhy) {
    EXPECT_EQ(value_of(library.browse_root()), user());
    EXPECT_TRUE(fs::is_directory(user()));
    // A regular file stands where a parent folder is needed, so creating the folder fails for any
    // user, root included.
    write_text(tmp / "file", "x");
    library.user_folder = tmp / "file/presets";
    EXPECT_EQ(message_of(library.browse_root()), (tmp / "file/presets").string() + ": Not a directory");
}

// Every sentence the library can answer with, each from the situation that produces it.
TEST_F(Library, EveryMessageOfTheLibrary) {
    params::ProParams tree;
    write_text(tmp / "file", "x");
    write_text(user() / "Taken.norvepreset", "x");
    // Copies, so that each can be given its own user folder while the original library stays
    // usable for the other cases.
    presets::Library homeless = library;
    homeless.user_folder.reset();
    presets::Library blocked = library;
    blocked.user_folder = tmp / "file/presets";
    const Entry unshipped{"factory:HB/none.norvepreset", "none", "HB", std::nullopt, EntryKind::Factory};
    const Entry pathless{"user:x.norvepreset", "x", std::nullopt, std::nullopt, EntryKind::User};

    struct Case { const char* situation; std::function<std::string()> run; std::string message; };
    // The calls are stored as lambdas and run in table order by the loop below. They capture by
    // reference, so the tree, the libraries and the entries above have to outlive the table. The
    // name of 250 letters grows to 262 bytes with its extension, beyond the file system's limit.
    const Case cases[] = {
        {"factory key not shipped", [&] { return message_of(library.state(unshipped)); }, "Factory preset none is not shipped."},
        {"user entry without a file", [&] { return message_of(library.state(pathless)); }, "Preset x could not be loaded."},
        {"save without a user folder", [&] { return message_of(homeless.save(tmp / "a", tree)); },
         "No preset directory is available on this system."},
        {"browse without a user folder", [&] { return message_of(homeless.browse_root()); },
         "No preset directory is available on this system."},
        {"import without a user folder", [&] { return message_of(homeless.import_from(tmp.path())); },
         "No preset directory is available on this system."},
        {"save a path without a file name", [&] { return message_of(library.save(tmp / "a/..", tree)); }, "Choose a preset name."},
        {"save a blank name", [&] { return message_of(library.save(user() / "  \t.norvepreset", tree)); }, "Choose a preset name."},
        {"write a blank stem", [&] { return message_of(presets::Library::write(library.state_hash, user(), user() / " ", tree)); },
         "Choose a preset name."},
        {"save from elsewhere over a taken name", [&] { return message_of(library.save(tmp / "Taken", tree)); },
         "A preset of that name is already in the preset folder. Choose another name."},
        {"write where no folder can be made", [&] { return message_of(blocked.save(tmp / "file/presets/a", tree)); },
         (tmp / "file/presets").string() + ": Not a directory"},
        {"browse where no folder can be made", [&] { return message_of(blocked.browse_root()); },
         (tmp / "file/presets").string() + ": Not a directory"},
        {"write over a link to nothing",
         [&] {
             // The link is made only when this case runs. Its name is taken but leads to no file,
             // and the save must report that rather than replace the link.
             fs::create_symlink(tmp / "nowhere.norvepreset", user() / "Gone.norvepreset");
             return message_of(library.save(user() / "Gone", tree));
         },
         (user() / "Gone.norvepreset").string() + ": No such file or directory"},
        {"write a name too long for the file system", [&] { return message_of(library.save(user() / std::string(250, 'n'), tree)); },
         (user() / (std::string(250, 'n') + ".norvepreset")).string() + ": File name too long"},
        {"apply an unknown key", [&] { return message_of(library.apply("factory:nope", tree)); }, "Unknown preset factory:nope"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.run(), c.message) << c.situation;
}

// Stores a single parameter, so every other value in a converted preset comes from the defaults
// and the conversion itself.
std::string legacy_text(const std::string& drive) {
    return "<?xml version=\"1.0\"?>\n<APVTSQuorvaAmpPro>\n  <PARAM id=\"id_preAmp_drive\" value=\"" + drive +
           "\"/>\n</APVTSQuorvaAmpPro>\n";
}

TEST_F(Library, ImportsLegacyPresetsOnce) {
    // One source lies inside the user folder and has an upper-case extension; the other two lie in
    // the old program's folder next to it. import_legacy has to search both places.
    write_text(user() / "Old/Lead.XML", legacy_text("8"));
    write_text(tmp / "Quorva Amp Pro/Clean/Nice.xml", legacy_text("2"));  // the 1.3 folder beside
    write_text(tmp / "Quorva Amp Pro/HB/airy drive.xml", legacy_text("2"));
    EXPECT_TRUE(library.holds_unconverted());
    // Lead and Nice are converted. The third file is a copy of a factory preset and is skipped,
    // and it must not keep holds_unconverted true afterwards either.
    EXPECT_EQ(value_of(library.import_legacy()), 2u);
    EXPECT_FALSE(library.holds_unconverted());
    EXPECT_EQ(value_of(library.import_legacy()), 0u);
    EXPECT_TRUE(fs::exists(user() / "Old/Lead.XML"));  // 1.3 files are never removed

    const auto lead = library.find("user:Old/Lead.norvepreset");
    ASSERT_TRUE(lead);
    EXPECT_EQ(lead->name, "Lead");
    params::ProParams tree;
    EXPECT_EQ(as_map(library.tone(*lead, tree).values).at(100), 8.0);
    // Id 108 is not in the file, yet its value has changed: the conversion trims the tone stack
    // even where it starts from defaults.
    EXPECT_NEAR(as_map(library.tone(*lead, tree).values).at(108), 4.01, 1e-12);
    // The subfolder is kept relative to the folder that was searched, so Clean/Nice.xml becomes
    // Clean/Nice.norvepreset in the user folder.
    const auto nice = library.find("user:Clean/Nice.norvepreset");
    ASSERT_TRUE(nice);
    EXPECT_EQ(as_map(library.tone(*nice, tree).values).at(100), 2.0);
    EXPECT_FALSE(library.find("user:HB/airy drive.norvepreset"));
}

// A damaged 1.3 file whose values are not finite numbers stores the defaults in their place
// (a value "inf" once became Output +35 dB), and nothing that is not finite.
TEST_F(Library, ImportedValuesThatAreNotFiniteNumbersStoreTheDefault) {
    write_text(tmp / "old/Damaged.xml",
               "<APVTSQuorvaAmpPro><PARAM id=\"id_outputLevel\" value=\"inf\"/><PARAM id=\"id_gateLevel\" value=\"nan\"/>"
               "<PARAM id=\"id_gateTime\" value=\"1e400\"/><PARAM id=\"id_preAmp_drive_m\" value=\"5\"/>"
               "<PARAM id=\"id_preAmp_drive_s\" value=\"800\"/><PARAM id=\"id_preAmp_drive\" value=\"8\"/>"
               "</APVTSQuorvaAmpPro>");
    presets::ImportReport report;
    EXPECT_EQ(value_of(library.import_from(tmp / "old", &report)), 1u);
    // The three are the values of ids 1, 2 and 3. The spread of 800 is not among them: the number
    // itself is finite, and only its sinh overflows, which the conversion has to absorb.
    EXPECT_EQ(report.ignored.size(), 3u);
    const auto damaged = library.find("user:Damaged.norvepreset");
    ASSERT_TRUE(damaged);
    params::ProParams tree;
    const auto stored = as_map(library.tone(*damaged, tree).values);
    for (const uint32_t id : {1u, 2u, 3u}) EXPECT_EQ(stored.at(id), params::info(id).default_value) << id;
    for (const auto& [id, v] : stored) EXPECT_TRUE(std::isfinite(v)) << id;
}

TEST_F(Library, AFailureInTheOldFolderEndsTheImport) {
    // The name consists of blanks only, so no preset can be written for it. The old folder is
    // imported before the user folder, and this failure ends the run before Mine.xml is reached.
    write_text(tmp / "Quorva Amp Pro/   .xml", legacy_text("8"));
    write_text(user() / "Mine.xml", legacy_text("8"));
    EXPECT_EQ(message_of(library.import_legacy()), "Choose a preset name.");
    EXPECT_FALSE(fs::exists(user() / "Mine.norvepreset"));
    // Importing the user folder alone converts Mine.xml, which shows that the file was sound and
    // only the earlier failure had kept it from being converted.
    EXPECT_EQ(value_of(library.import_from(user())), 1u);
}

}  // namespace
