// The preset store: safe names, folders and addresses, the scan, identifiers, finding,
// saving, and writes that never leave a half-written file under the final name.
#include "norve/utils/preset_store.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include "norve/utils/files.hpp"
#include "norve/utils/safe_filename.hpp"
#include "support/deadline.hpp"
#include "support/exit_code.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"

namespace {

namespace ps = norve_utils::preset_store;
namespace pf = norve_utils::preset_file;
namespace fs = std::filesystem;
using test_support::TempFolder;

// The state hash that the test store and every readable fixture share. A preset written under
// another hash counts as foreign, which the scan test checks with HASH + 1.
constexpr uint64_t HASH = 0x5eed;
// What the tests hand to save(). Two parameters here against one in preset_bytes() keeps a saved
// preset distinguishable from a planted one.
const std::pair<uint32_t, double> VALUES[] = {{1, -3.0}, {2, 0.5}};

// Builds a whole preset file in memory around a state with one parameter, id 1 at 2.0. The test
// that loads "p" counts on that single parameter.
std::vector<uint8_t> preset_bytes(pf::PresetMeta meta, uint64_t hash = HASH) {
    const uint32_t ids[] = {1};
    const double values[] = {2.0};
    return pf::write_preset_file(meta, norve_core::state_blob::serialize_state(hash, ids, values, {}, {}));
}

// Plants a file without going through the store, so a test can create what it needs the store to
// react to: a missing id, a foreign hash, an odd extension. Tests pass paths whose folders they
// have not made, so this relies on write_bytes creating the parents.
void put_preset(const fs::path& file, pf::PresetMeta meta, uint64_t hash = HASH) {
    test_support::write_bytes(file, preset_bytes(std::move(meta), hash));
}

// Keeps order and duplicates, so one comparison checks sorting and repeated entries together.
std::vector<std::string> names(const std::vector<ps::PresetRef>& refs) {
    std::vector<std::string> out;
    for (const auto& r : refs) out.push_back(r.name);
    return out;
}

// Forbidden characters become a dash and a run of them becomes one dash, so "a::b" gives "a-b".
// Spaces, dots and dashes are then stripped from both ends, which is why "--.." ends up empty and
// the quotes around q leave nothing behind. Accented letters pass unchanged.
TEST(SafeFilename, Rules) {
    // One literal is split before its "b" because b is a hex digit: joined, the compiler would
    // read it as part of the \x85 escape.
    const std::pair<const char*, const char*> cases[] = {
        {"a:b/c", "a-b-c"},     {"a::b", "a-b"},         {" .Hidden. ", "Hidden"},
        {"\t", ""},             {"Amp|Pro", "Amp-Pro"},  {"Caf\xc3\xa9", "Caf\xc3\xa9"},
        {"a\xc2\x85" "b", "a-b"}, {"\xe3\x80\x80x\xe2\x80\x83", "x"}, {"--..", ""},
        {"\"q\"*?<>", "q"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(norve_utils::safe_filename(in), out) << in;
}

// Both slash kinds separate folders, and parts with nothing left after cleaning drop out: " x / ::
// / y " becomes x/y. A ".." refuses the whole path instead of being resolved, and so does a path
// with no parts left.
TEST(PresetFolders, SanitizedUserDir) {
    const std::pair<const char*, std::optional<fs::path>> cases[] = {
        {"Kestrune DSP/Quorva Amp Pro 2", fs::path("Kestrune DSP") / "Quorva Amp Pro 2"},
        {"a/./b", fs::path("a") / "b"},
        {"a\\b", fs::path("a") / "b"},
        {"a/../b", std::nullopt},
        {"/", std::nullopt},
        {" x / :: / y ", fs::path("x") / "y"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(ps::sanitize_preset_user_dir(in), out) << in;
}

// Vendor and plug-in name are cleaned while the id is kept as it is, so "Amp:2" turns into "Amp-2"
// but "id/1" keeps its slash. Splitting therefore has to take everything after the plug-in name as
// the id, as "x/y" shows. An empty part makes the address invalid.
TEST(PresetAddress, BuildAndSplit) {
    EXPECT_EQ(ps::preset_uri("Kestrune DSP", "Amp:2", "id/1"), "norve-preset://Kestrune DSP/Amp-2/id/1");
    const std::pair<const char*, std::optional<ps::PresetAddress>> cases[] = {
        {"norve-preset://V/P/x/y", ps::PresetAddress{"V", "P", "x/y"}},
        {"norve-preset://V//x", std::nullopt},
        {"norve-preset:/V/P/x", std::nullopt},
        {"norve-preset://V/P/", std::nullopt},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(ps::parse_preset_uri(in), out) << in;
}

TEST(PresetIdentifier, MintedUuidShape) {
    // The digits are random, so one round proves little: an unmasked digit at position 19 would
    // pass by luck in 4 of 16 cases.
    for (int i = 0; i < 200; ++i) {
        const std::string id = ps::mint_uuid();
        // The size check has to stop the test on failure, because the next lines index up to
        // position 23.
        ASSERT_EQ(id.size(), 36u);
        for (size_t at : {8, 13, 18, 23}) EXPECT_EQ(id[at], '-');
        // In a random UUID position 14 holds the version, 4, and position 19 holds the variant,
        // whose top two bits leave 8, 9, a or b.
        EXPECT_EQ(id[14], '4');
        EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef-"), std::string::npos);
    }
    EXPECT_NE(ps::mint_uuid(), ps::mint_uuid());
}

TEST(PresetError, Texts) {
    using K = ps::PresetError::Kind;
    // Io is the one kind that passes on its detail, here the system's message; the others have a
    // fixed text.
    const std::pair<ps::PresetError, const char*> cases[] = {
        {{K::NotFound, ""}, "preset not found"},
        {{K::ReadOnly, ""}, "factory / pack presets are read-only"},
        {{K::NoUserDir, ""}, "user preset directory could not be resolved"},
        {{K::Malformed, ""}, "preset state is malformed or from another plugin"},
        {{K::EmptyName, ""}, "preset name is empty"},
        {{K::Io, "No space left on device"}, "preset io: No space left on device"},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(error.text(), text);
}

// A store over a temporary HOME (and no XDG_DATA_HOME), with a factory folder beside it.
class Store : public testing::Test {
protected:
    // Each call gives a fresh store over the same folders, so a test can check what survives
    // without the first store object. The factory folder need not exist: most tests do not create
    // it and still get their user presets.
    ps::PresetStore make_store() {
        ps::PresetStore store("Kestrune DSP", "Quorva Amp Pro 2", HASH, "Kestrune DSP/Quorva Amp Pro 2");
        store.set_factory_root(temp_ / "factory");
        return store;
    }
    // The expected location, spelled out apart from the store's own calculation so that the two
    // can be compared.
    fs::path user_root() const { return temp_ / "home/.local/share/Audio/Presets/Kestrune DSP/Quorva Amp Pro 2"; }

    // Has to be declared before the two environment members: home_ is initialised from its path,
    // and in reverse order of destruction the folder goes last.
    TempFolder temp_;
    test_support::ScopedEnv home_{"HOME", (temp_ / "home").string()};
    // Removed so that a value from the developer's own session cannot lead the store away from the
    // temporary HOME.
    test_support::ScopedEnv data_{"XDG_DATA_HOME", std::nullopt};
};

TEST_F(Store, UserRootFollowsHome) {
    EXPECT_EQ(make_store().user_root(), user_root());
    // Without a folder of its own the plug-in gets norve/vendor/name. A folder that sanitising
    // refuses, such as "a/../b", falls back to that same default.
    EXPECT_EQ(ps::user_preset_root("Kestrune DSP", "Quorva Amp Pro", std::nullopt),
              temp_ / "home/.local/share/Audio/Presets/norve/Kestrune DSP/Quorva Amp Pro");
    EXPECT_EQ(ps::user_preset_root("V", "P", "a/../b"), temp_ / "home/.local/share/Audio/Presets/norve/V/P");
}

TEST_F(Store, WithoutUserFolderOnlyTheFactoryFolderIsListed) {
    put_preset(temp_ / "factory/HB/Crunch.norvepreset", {.uuid = "f1", .name = "Crunch"});
    auto store = make_store();
    store.set_user_root(std::nullopt);  // no home folder at all
    EXPECT_EQ(names(store.enumerate()), std::vector<std::string>{"Crunch"});
    auto saved = store.save({.name = "Mine"}, VALUES, {});
    // std::get throws if save() returned a reference after all, which also fails the test.
    EXPECT_EQ(std::get<ps::PresetError>(saved).kind, ps::PresetError::Kind::NoUserDir);
}

TEST_F(Store, ScanDepthFoldersAndRefusedFiles) {
    fs::path six = user_root();
    // Gives d1/d2/d3/d4/d5/d6. Six levels below the root are still scanned, and Seven, one level
    // deeper, must not appear.
    for (int i = 1; i <= 6; ++i) six /= "d" + std::to_string(i);
    put_preset(six / "Six.norvepreset", {.uuid = "6", .name = "Six"});
    put_preset(six / "d7/Seven.norvepreset", {.uuid = "7", .name = "Seven"});
    put_preset(user_root() / "Root.norvepreset", {.uuid = "r", .name = "Root"});
    put_preset(user_root() / "Live/Lead.norvepreset", {.uuid = "l", .name = "Lead"});
    // Lies in Live but carries its own category, which wins over the folder's name: it is listed
    // under Solo.
    put_preset(user_root() / "Live/Tagged.norvepreset", {.uuid = "t", .name = "Tagged", .category = "Solo"});
    put_preset(user_root() / "Foreign.norvepreset", {.uuid = "x", .name = "Foreign"}, HASH + 1);
    // The extension is matched with its case, so this valid preset is passed over.
    put_preset(user_root() / "Wrong.NORVEPRESET", {.uuid = "w", .name = "Wrong"});
    test_support::write_text(user_root() / "Broken.norvepreset", "NVPS");
    // A folder with the preset extension must not be taken for a preset.
    fs::create_directories(user_root() / "Folder.norvepreset");

    const auto refs = make_store().enumerate();
    // Sorted by folder (absent first, then byte by byte), then by name.
    EXPECT_EQ(names(refs), (std::vector<std::string>{"Root", "Lead", "Tagged", "Six"}));
    // Byte order puts capitals before small letters, hence Live, Solo, d6. For a nested preset the
    // folder is the nearest one, "d6", and not the whole path.
    EXPECT_EQ(refs[0].folder, std::nullopt);
    EXPECT_EQ(refs[1].folder, "Live");
    EXPECT_EQ(refs[2].folder, "Solo");
    EXPECT_EQ(refs[3].folder, "d6");
    EXPECT_EQ(refs[1].uri, "norve-preset://Kestrune DSP/Quorva Amp Pro 2/l");
}

TEST_F(Store, LinksToFoldersAreFollowedAnywhereAndEachFolderIsReadOnce) {
    // A shared preset folder linked into the user folder is listed; every link to "."
    // would otherwise multiply the scan by the number of links at each of the seven levels,
    // and a loop through an outside folder would come back in.
    struct Link {
        std::string name;
        fs::path target;  // relative targets are relative to the link's folder
    };
    struct Case {
        std::string what;
        std::vector<Link> links;
        std::vector<std::string> names;  // in scan order, duplicates kept
    };
    put_preset(temp_ / "outside/Out.norvepreset", {.uuid = "o", .name = "Out"});
    // If every path were walked, eight links to "." would give 8^6 = 262,144 ways to reach the
    // sixth level alone.
    const std::vector<Link> selves = {{"s1", "."}, {"s2", "."}, {"s3", "."}, {"s4", "."},
                                      {"s5", "."}, {"s6", "."}, {"s7", "."}, {"s8", "."}};
    // These lists are in scan order, not the store's sorted order, which would put Root, having no
    // folder, before Lead. The seven ".." in one link name climb from the user folder to the
    // temporary folder, so that link is created inside "outside".
    const Case cases[] = {
        {"eight links to itself", selves, {"Lead", "Root"}},
        {"a link to the parent", {{"up", ".."}}, {"Lead", "Root"}},
        {"a link to a folder outside", {{"out", temp_ / "outside"}}, {"Lead", "Root", "Out"}},
        {"an outside folder linking back in",
         {{"out", temp_ / "outside"}, {"../../../../../../../outside/in", user_root()}},
         {"Lead", "Root", "Out"}},
        {"a link to a folder inside", {{"alias", "Live"}}, {"Lead", "Root"}},
        {"a loop from a subfolder back up", {{"Live/back", ".."}}, {"Lead", "Root"}},
    };
    for (const auto& c : cases) {
        // remove_all deletes links without following them, so the preset in "outside" survives
        // from case to case.
        fs::remove_all(user_root());
        put_preset(user_root() / "Root.norvepreset", {.uuid = "r", .name = "Root"});
        put_preset(user_root() / "Live/Lead.norvepreset", {.uuid = "l", .name = "Lead"});
        // This link lies outside the user folder, so the line above does not reach it. Removing
        // one that is not there is no error.
        fs::remove(temp_ / "outside/in");
        for (const auto& link : c.links) fs::create_directory_symlink(link.target, user_root() / link.name);
        // Scans one folder directly, without the store's merging of equal ids, which could hide a
        // folder that was read twice.
        const auto refs = ps::enumerate_scope(user_root(), ps::Scope::User, "V", "P", HASH);
        EXPECT_EQ(names(refs), c.names) << c.what;
    }
}

// Five files give four entries: the user's preset with the id "same" replaces the factory one,
// while two presets that merely share the name Clean both stay. Scope sorts before folder and
// name, and files under packs/ in the user folder count as Pack.
TEST_F(Store, MergeOrderScopesAndDuplicateIds) {
    put_preset(temp_ / "factory/HB/Crunch.norvepreset", {.uuid = "same", .name = "Crunch"});
    put_preset(temp_ / "factory/HB/Clean.norvepreset", {.uuid = "c", .name = "Clean"});
    put_preset(user_root() / "Crunch.norvepreset", {.uuid = "same", .name = "My Crunch"});
    put_preset(user_root() / "packs/Pack/P.norvepreset", {.uuid = "p", .name = "Packed"});
    put_preset(user_root() / "Clean.norvepreset", {.uuid = "u", .name = "Clean"});

    const auto refs = make_store().enumerate();
    EXPECT_EQ(names(refs), (std::vector<std::string>{"Clean", "Clean", "My Crunch", "Packed"}));
    EXPECT_EQ(refs[0].scope, ps::Scope::Factory);
    EXPECT_EQ(refs[1].scope, ps::Scope::User);
    EXPECT_EQ(refs[2].id, "same");
    EXPECT_EQ(refs[2].scope, ps::Scope::User);
    EXPECT_EQ(refs[3].scope, ps::Scope::Pack);

    auto store = make_store();
    EXPECT_EQ(store.find("Clean")->scope, ps::Scope::Factory);  // factory sorts first
    // The full address reaches the user's Clean, which the name alone cannot since the factory one
    // comes first. An address with another vendor finds nothing even though its id exists.
    EXPECT_EQ(store.find("norve-preset://Kestrune DSP/Quorva Amp Pro 2/u")->name, "Clean");
    EXPECT_FALSE(store.find("norve-preset://Other/Quorva Amp Pro 2/u"));
    EXPECT_FALSE(store.find(""));
    EXPECT_EQ(std::get<ps::PresetError>(store.load("nothing")).kind, ps::PresetError::Kind::NotFound);
    EXPECT_EQ(std::get<norve_core::state_blob::DeserializedState>(store.load("p")).parameters.size(), 1u);
}

TEST_F(Store, APresetWithoutIdGetsOneWrittenIntoItsFile) {
    const fs::path file = user_root() / "Plain.norvepreset";
    put_preset(file, {.name = "Plain", .tags = {"a"}});
    // Kept to show that listing alone changes the file: the id is written during enumerate(), with
    // no save() involved.
    const auto before = test_support::read_bytes(file);
    auto store = make_store();
    const auto first = store.enumerate();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].id.size(), 36u);
    EXPECT_NE(test_support::read_bytes(file), before);
    const auto second = store.enumerate();
    // The second scan has to find the id in the file, and the tags must have survived the rewrite.
    EXPECT_EQ(second[0].id, first[0].id);
    EXPECT_EQ(second[0].tags, std::vector<std::string>{"a"});
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(user_root())) ++files;
    EXPECT_EQ(files, 1u);  // no temporary left behind
}

// Giving a preset its id is an edit of the user's file, not a new file in its place.
TEST_F(Store, AGivenIdKeepsTheFilesModeAndLinks) {
    struct Case {
        std::string what;
        bool linked;           // the user folder holds a link to a shared preset
        fs::perms mode;        // of the real file
        bool writable;         // the real file can be rewritten
    };
    const Case cases[] = {
        {"a private file", false, fs::perms::owner_read | fs::perms::owner_write, true},
        {"a plain file", false, fs::perms(0644), true},
        {"a link to a shared preset", true, fs::perms(0640), true},
        {"a link to a preset that cannot be rewritten", true, fs::perms(0644), false},
    };
    for (const auto& c : cases) {
        fs::remove_all(user_root());
        fs::remove_all(temp_ / "shared");
        const fs::path real = (c.linked ? temp_ / "shared" : user_root()) / "Plain.norvepreset";
        put_preset(real, {.name = "Plain"});
        // Set explicitly, because the mode of a newly written file depends on the process's umask.
        fs::permissions(real, c.mode);
        const fs::path listed = user_root() / "Plain.norvepreset";
        if (c.linked) {
            fs::create_directories(user_root());
            fs::create_symlink(real, listed);
        }
        const auto before = test_support::read_bytes(real);

        // Declared outside the block so that the checks run after the limit is lifted; a failing
        // check may itself have to write to a file.
        std::vector<ps::PresetRef> first, second;
        {
            // A file size limit makes every write fail, also for root.
            const rlimit saved = [] { rlimit r{}; ::getrlimit(RLIMIT_FSIZE, &r); return r; }();
            // By default this signal ends the process at the first write past the limit. Ignored,
            // the write returns an error that the store can handle.
            const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
            if (!c.writable) {
                rlimit tiny = saved;
                // Lowers the soft limit alone. With the hard limit untouched, an unprivileged
                // process may raise it again afterwards.
                tiny.rlim_cur = 1;
                ::setrlimit(RLIMIT_FSIZE, &tiny);
            }
            // Two separate stores must agree on the id even when it could not be saved, so it
            // cannot live in the store object alone.
            first = make_store().enumerate();
            second = make_store().enumerate();
            ::setrlimit(RLIMIT_FSIZE, &saved);
            ::signal(SIGXFSZ, old_handler);
        }
        ASSERT_EQ(first.size(), 1u) << c.what;
        ASSERT_EQ(second.size(), 1u) << c.what;
        EXPECT_EQ(first[0].id.size(), 36u) << c.what;
        EXPECT_EQ(second[0].id, first[0].id) << c.what;  // one id for the whole run
        EXPECT_EQ(first[0].path, listed) << c.what;
        EXPECT_EQ(fs::is_symlink(listed), c.linked) << c.what;
        EXPECT_EQ(fs::status(real).permissions(), c.mode) << c.what;
        // Reads the real file directly to see what it holds: the new id where writing worked, an
        // empty one where it did not.
        const auto reread = ps::read_preset_ref(std::nullopt, real, ps::Scope::User, "V", "P", HASH);
        ASSERT_TRUE(reread) << c.what;
        EXPECT_EQ(reread->id, c.writable ? first[0].id : "") << c.what;
        if (!c.writable) {
            EXPECT_EQ(test_support::read_bytes(real), before) << c.what;
        }
        size_t files = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(real.parent_path())) ++files;
        EXPECT_EQ(files, 1u) << c.what;  // no temporary left behind
    }
}

TEST_F(Store, SaveReplacesSameNameInSameFolderOnly) {
    auto store = make_store();
    // The name cleans to nothing, so there is no file name to save under.
    EXPECT_EQ(std::get<ps::PresetError>(store.save({.name = " .. "}, VALUES, {})).kind, ps::PresetError::Kind::EmptyName);

    auto first = std::get<ps::PresetRef>(store.save({.name = "Lead: Hot", .category = "Live"}, VALUES, {}));
    EXPECT_EQ(first.path, user_root() / "Live/Lead- Hot.norvepreset");
    EXPECT_EQ(first.id.size(), 36u);
    EXPECT_EQ(first.folder, "Live");

    const std::pair<uint32_t, double> louder[] = {{1, 6.0}};
    // Same name and category: the file is overwritten and keeps its id, though none was passed in.
    auto again = std::get<ps::PresetRef>(store.save({.name = "Lead: Hot", .category = "Live"}, louder, {}));
    EXPECT_EQ(again.path, first.path);
    EXPECT_EQ(again.id, first.id);
    const auto loaded = ps::load_preset_file(first.path, HASH);
    ASSERT_TRUE(loaded);
    // Parameter 2 from the first save is gone, so saving replaces the state and does not merge
    // into it.
    EXPECT_EQ(loaded->parameters, (std::vector<std::pair<uint32_t, double>>{{1, 6.0}}));
    EXPECT_TRUE(loaded->persisted.empty());

    // Another category means another folder, so the same name gets a second file with an id of its
    // own.
    auto other = std::get<ps::PresetRef>(store.save({.name = "Lead: Hot", .category = "Home"}, VALUES, {}));
    EXPECT_EQ(other.path, user_root() / "Home/Lead- Hot.norvepreset");
    EXPECT_NE(other.id, first.id);
    auto kept_id = std::get<ps::PresetRef>(store.save({.uuid = "given", .name = "Root"}, VALUES, {}));
    EXPECT_EQ(kept_id.id, "given");
    EXPECT_EQ(kept_id.path, user_root() / "Root.norvepreset");
}

TEST_F(Store, SaveReportsAFolderThatCannotBeCreated) {
    // Occupies the folder's path with a plain file, so creating the folder must fail with the
    // system's "Not a directory".
    test_support::write_text(user_root(), "a file where the folder should be");
    auto saved = make_store().save({.name = "X"}, VALUES, {});
    const auto& error = std::get<ps::PresetError>(saved);
    EXPECT_EQ(error.kind, ps::PresetError::Kind::Io);
    EXPECT_EQ(error.text(), "preset io: Not a directory");
}

// Runs a replacing write of a large preset in a child limited to a small file size. With
// SIGXFSZ at its default the kernel kills the child in the middle of the write; ignored,
// the write fails with EFBIG. Either way the old file must stay whole. The child's exit code
// as a shell reports it.
int write_in_limited_child(const fs::path& target, bool killed) {
    // The limit and signal setting stay in the child. It leaves through _exit, so it does not run
    // the test program's exit handlers or remove the temporary folder its parent still uses.
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, killed ? SIG_DFL : SIG_IGN);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        pf::PresetMeta meta{.name = "New"};
        // Makes the file far larger than the 4096 bytes allowed, so the limit strikes partway
        // through.
        meta.comment.assign(200'000, 'c');
        const auto error = norve_utils::files::replace_file(target, preset_bytes(meta));
        ::_exit(error ? 3 : 0);
    }
    return test_support::exit_code(test_support::wait_child(child, "the size-limited writer to end"));
}

TEST_F(Store, AKilledOrFailedWriteLeavesTheOldFileWhole) {
    const fs::path target = temp_ / "presets/Old.norvepreset";
    put_preset(target, {.uuid = "old", .name = "Old"});
    const auto old_bytes = test_support::read_bytes(target);

    // A shell reports death by a signal as 128 plus its number; 3 below is the child's own code
    // for a reported error.
    EXPECT_EQ(write_in_limited_child(target, true), 128 + SIGXFSZ);
    EXPECT_EQ(test_support::read_bytes(target), old_bytes);

    EXPECT_EQ(write_in_limited_child(target, false), 3);
    EXPECT_EQ(test_support::read_bytes(target), old_bytes);

    // The scan still lists the old preset and nothing else.
    auto refs = ps::enumerate_scope(temp_ / "presets", ps::Scope::User, "V", "P", HASH);
    // Whatever the killed child left in the folder must not be listed as a preset.
    EXPECT_EQ(names(refs), std::vector<std::string>{"Old"});
    // A complete write replaces it.
    ASSERT_FALSE(norve_utils::files::replace_file(target, preset_bytes({.uuid = "new", .name = "New"})));
    EXPECT_EQ(ps::read_preset_ref(std::nullopt, target, ps::Scope::User, "V", "P", HASH)->name, "New");
}

}  // namespace
