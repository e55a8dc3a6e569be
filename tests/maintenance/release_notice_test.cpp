// The update check with an injected fetch: the once-a-day rule, the query, what counts as a
// valid answer, the cache written after every attempt, and when a notice is due.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "background.hpp"
#include "build_settings.hpp"
#include "maintenance/release_notice.hpp"
#include "support/deadline.hpp"
#include "support/temp_folder.hpp"

namespace {

namespace rn = release_notice;
using std::chrono::seconds;
using std::chrono::system_clock;

// 2024-02-20 12:00:00 UTC
constexpr uint64_t T = 1708430400;
// Passed to refresh in place of the built-in address. The fetch is a lambda in each test, so this
// text is only compared with the URL asked for and never connected to.
constexpr std::string_view ENDPOINT = "https://maker.test/release-notices/quorva-amp-pro.json";

// Takes Unix seconds, so the tests choose the time of each check themselves and no result depends
// on the machine's clock.
system_clock::time_point at(uint64_t s) { return system_clock::time_point(seconds(s)); }

// The argument is pasted straight after productId, so it must be empty or begin with a comma. The
// doubled braces are fmt's escape for single ones: `,"currentBuild":600` ends up as the last
// member of the object.
std::string document(std::string_view version_and_build) {
    return fmt::format(R"({{"schemaVersion":1,"productId":"QuorvaAmpPro"{}}})", version_and_build);
}

// A caller that passes its own rest replaces the default, so succeededAt is then missing from the
// file altogether, not null, unless the caller names it.
std::string cache_text(uint64_t checked_at, std::string_view rest = R"(,"succeededAt":null)") {
    return fmt::format(R"({{"schemaVersion":1,"productId":"QuorvaAmpPro","checkedAt":{}{}}})", checked_at, rest);
}

// Stands for one process with its own folder, cache file and shared state. Loops build a new one
// for each case, so no state or file carries over. folder is declared before cache because the
// path is made from it.
struct Check {
    test_support::TempFolder folder;
    // Nothing here creates the subfolder. Tests that call run without writing the file first still
    // expect to find the cache there afterwards.
    std::filesystem::path cache = folder / "Kestrune DSP" / "release-notice.json";
    rn::Shared shared;
    std::vector<std::string> urls;
    // nullopt stands for a request that brought no answer at all, as opposed to an answer with a
    // bad status or body.
    std::optional<https::Response> answer = https::Response{200, document(R"(,"currentVersion":"2.1.0")")};

    // The tests read urls, the state and the cache file right after this returns, so refresh has
    // to do all its work, the fetch included, on the calling thread.
    void run(uint64_t now) {
        rn::refresh(cache, std::string(ENDPOINT), at(now), shared, [this](const std::string& url, const std::stop_token&) {
            urls.push_back(url);
            return answer;
        });
    }
    rn::State state() const { return rn::read_state(shared); }
    std::optional<rn::Cache> cache_file() const {
        return rn::read_cache(test_support::read_text(cache));
    }
};

TEST(ReleaseNotice, OnceADay) {
    struct Case {
        int64_t checked_before;  // seconds before T; negative: in the future
        bool asks;
    };
    // The edge is exact: 86399 seconds is still the same day's check, 86400 asks again. For -100
    // the unsigned subtraction wraps round to T + 100, a check time in the future, which must not
    // hold back requests until the clock catches up.
    const Case cases[] = {{86399, false}, {86400, true}, {0, false}, {-100, true}};
    for (const auto& c : cases) {
        Check check;
        test_support::write_text(check.cache, cache_text(T - c.checked_before));
        check.run(T);
        EXPECT_EQ(check.urls.size(), c.asks ? 1u : 0u) << c.checked_before;
        // Without a request last_check is still the time from the file, which shows that the cache
        // is published even when nothing is asked.
        EXPECT_EQ(check.state().last_check, c.asks ? T : T - c.checked_before);
    }
}

TEST(ReleaseNotice, QueryTellsHowOftenUsersCheck) {
    struct Case {
        std::optional<uint64_t> succeeded;
        uint64_t now;
        std::string_view query;
    };
    // What counts is the UTC calendar month, not the time gone by: twelve hours across midnight on
    // 31 January give first=month, while nineteen days within February give an empty query.
    const Case cases[] = {
        {std::nullopt, T, "?first=ever"},
        {1706702400, 1706745600, "?first=month"},  // 2024-01-31 12:00 -> 2024-02-01 00:00
        {1704023999, 1704067200, "?first=month"},  // 2023-12-31 11:59:59 -> 2024-01-01 00:00
        {1706745600, T, ""},                       // 2024-02-01 -> 2024-02-20
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rn::query(c.succeeded, c.now), c.query);
        Check check;
        // With no earlier success the key is left out of the file, which has to read as never
        // succeeded.
        const std::string succeeded = c.succeeded ? fmt::format(R"(,"succeededAt":{})", *c.succeeded) : "";
        // Exactly a day old, so a request is due. In the two month rows the success is later than
        // this check time, 1706702400 against 1706659200 for example, and the cache must be
        // accepted all the same.
        test_support::write_text(check.cache, cache_text(c.now - 86400, succeeded));
        check.run(c.now);
        ASSERT_EQ(check.urls.size(), 1u);
        EXPECT_EQ(check.urls[0], fmt::format("{}{}", ENDPOINT, c.query));
    }
}

TEST(ReleaseNotice, StableVersion) {
    using V = std::tuple<uint64_t, uint64_t, uint64_t>;
    struct Case {
        std::string_view text;
        std::optional<V> version;
    };
    // A version is exactly three decimal numbers. A lone 0 is fine but a leading zero is not, and
    // 18446744073709551615, the largest uint64_t, is the limit: one more gives no version instead
    // of wrapping round to 0.
    const Case cases[] = {
        {"2.0.10", V{2, 0, 10}},
        {"0.0.0", V{0, 0, 0}},
        {"18446744073709551615.1.2", V{18446744073709551615u, 1, 2}},
        {"18446744073709551616.1.2", std::nullopt},
        {"2.0", std::nullopt},
        {"2.0.0.1", std::nullopt},
        {"2.0.0-beta", std::nullopt},
        {"02.0.0", std::nullopt},
        {"2.00.0", std::nullopt},
        {"+2.0.0", std::nullopt},
        {"2..0", std::nullopt},
        {"2.0.", std::nullopt},
        {" 2.0.0", std::nullopt},
        {"2.0.0 ", std::nullopt},
        {"", std::nullopt},
        {"\xd9\xa2.0.0", std::nullopt},  // a non-ASCII digit
    };
    for (const auto& c : cases) EXPECT_EQ(rn::stable_version(c.text), c.version) << c.text;
}

TEST(ReleaseNotice, LenientBuild) {
    struct Case {
        std::string_view build;
        bool valid_document;
        std::optional<uint32_t> read;
    };
    // Two kinds of bad build are kept apart. Valid JSON of the wrong type, or above the uint32_t
    // limit of 4294967295, loses only the build; the last two rows are not JSON at all, so the
    // whole document is refused.
    const Case cases[] = {
        {"560", true, 560},
        {"0", true, 0},
        {"4294967295", true, 4294967295u},
        {"4294967296", true, std::nullopt},
        {"\"560\"", true, std::nullopt},
        {"560.0", true, std::nullopt},
        {"5.6e2", true, std::nullopt},
        {"-1", true, std::nullopt},
        {"true", true, std::nullopt},
        {"null", true, std::nullopt},
        {"[560]", true, std::nullopt},
        {"{\"n\":560}", true, std::nullopt},
        {"[560,", false, std::nullopt},
        {"05", false, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto read = rn::read_document(document(fmt::format(R"(,"currentVersion":"2.0.0","currentBuild":{})", c.build)));
        ASSERT_EQ(read.has_value(), c.valid_document) << c.build;
        if (read) {
            EXPECT_EQ(read->current_build, c.read) << c.build;
        }
    }
}

TEST(ReleaseNotice, WhatCountsAsASuccess) {
    // The last check is exactly a day old, so every case asks. Version and build differ from those
    // in the answers, so a kept value cannot be mistaken for a new one.
    const rn::State before{T - 86400, T - 86400, "2.0.1", 570};
    struct Case {
        std::string_view name;
        std::optional<https::Response> answer;
        rn::State after;
    };
    const std::string padded = document(R"(,"currentVersion":"2.1.0","currentBuild":600)");
    // A failure moves only last_check to T and keeps the rest; a success replaces everything, so a
    // document without a version clears the old one and drops its own build 600 too. An older
    // release is still stored, because comparing versions is left to notice_for. The size rows add
    // trailing spaces, which JSON allows, so that only the length differs.
    const Case cases[] = {
        {"success", https::Response{200, padded}, {T, T, "2.1.0", 600}},
        {"4096 bytes", https::Response{200, padded + std::string(4096 - padded.size(), ' ')}, {T, T, "2.1.0", 600}},
        {"4097 bytes", https::Response{200, padded + std::string(4097 - padded.size(), ' ')}, {T, T - 86400, "2.0.1", 570}},
        {"no version clears", https::Response{200, document(R"(,"currentBuild":600)")}, {T, T, std::nullopt, std::nullopt}},
        {"older release", https::Response{200, document(R"(,"currentVersion":"1.9.9")")}, {T, T, "1.9.9", std::nullopt}},
        {"pre-release", https::Response{200, document(R"(,"currentVersion":"2.0.0-beta")")}, {T, T - 86400, "2.0.1", 570}},
        {"repeated key", https::Response{200, R"({"schemaVersion":1,"productId":"QuorvaAmpPro","productId":"QuorvaAmpPro"})"},
         {T, T - 86400, "2.0.1", 570}},
        {"schema 2", https::Response{200, R"({"schemaVersion":2,"productId":"QuorvaAmpPro"})"}, {T, T - 86400, "2.0.1", 570}},
        {"other product", https::Response{200, R"({"schemaVersion":1,"productId":"Other"})"}, {T, T - 86400, "2.0.1", 570}},
        {"version a number", https::Response{200, document(R"(,"currentVersion":2)")}, {T, T - 86400, "2.0.1", 570}},
        {"not json", https::Response{200, "<html>"}, {T, T - 86400, "2.0.1", 570}},
        {"status 304", https::Response{304, padded}, {T, T - 86400, "2.0.1", 570}},
        {"status 404", https::Response{404, padded}, {T, T - 86400, "2.0.1", 570}},
        {"status 500", https::Response{500, padded}, {T, T - 86400, "2.0.1", 570}},
        {"no answer", std::nullopt, {T, T - 86400, "2.0.1", 570}},
    };
    for (const auto& c : cases) {
        Check check;
        // No cache file exists yet, so the check starts from this state in memory.
        rn::replace_state(check.shared, before);
        check.answer = c.answer;
        check.run(T);
        EXPECT_EQ(check.state(), c.after) << c.name;
        // The cache records every attempt, failed ones with the values from before.
        const auto cache = check.cache_file();
        ASSERT_TRUE(cache) << c.name;
        EXPECT_EQ(*cache, (rn::Cache{1, "QuorvaAmpPro", T, c.after.last_success, c.after.version, c.after.build}))
            << c.name;
    }
}

TEST(ReleaseNotice, CacheFileIsCompactWithEveryKeyInOrder) {
    Check check;
    check.answer = https::Response{200, document(R"(,"currentVersion":"2.1.0","currentBuild":600)")};
    check.run(T);
    // Compared as text, so key order, spacing and the null for a missing value are all fixed by
    // this test. A first success has the same time in checkedAt and succeededAt.
    EXPECT_EQ(test_support::read_text(check.cache),
              fmt::format(R"({{"schemaVersion":1,"productId":"QuorvaAmpPro","checkedAt":{0},"succeededAt":{0},)"
                          R"("currentVersion":"2.1.0","currentBuild":600}})",
                          T));
    check.answer = std::nullopt;
    Check failed;
    // A first attempt that fails has no earlier values to keep, yet the file is still written,
    // with nulls, so the once-a-day rule holds for failures too.
    failed.answer = std::nullopt;
    failed.run(T);
    EXPECT_EQ(test_support::read_text(failed.cache),
              fmt::format(R"({{"schemaVersion":1,"productId":"QuorvaAmpPro","checkedAt":{},"succeededAt":null,)"
                          R"("currentVersion":null,"currentBuild":null}})",
                          T));
    // No temporary file stays behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(check.cache.parent_path()), {}), 1);
}

TEST(ReleaseNotice, WhichCacheIsTheStartingPoint) {
    const std::string newer = cache_text(T - 100, R"(,"succeededAt":1,"currentVersion":"2.1.0","currentBuild":5)");
    struct Case {
        std::string_view name;
        std::string file;
        std::optional<uint64_t> state_check;
        std::optional<std::string> version;
    };
    // The cache and the state in memory are compared by check time: T - 100 in the file beats T -
    // 200 but loses to T - 50. The padding goes before the closing brace: size - 1, plus 4096 -
    // size spaces, plus the brace makes 4096 bytes. Reading is stricter than for the server's
    // document: a build of 5.0 discards the whole cache, its valid version included.
    const Case cases[] = {
        {"fresh process takes the cache", newer, std::nullopt, "2.1.0"},
        {"newer cache wins", newer, T - 200, "2.1.0"},
        {"older cache loses", newer, T - 50, "2.0.5"},
        {"4096 bytes are read", newer.substr(0, newer.size() - 1) + std::string(4096 - newer.size(), ' ') + "}",
         std::nullopt, "2.1.0"},
        {"4097 bytes are not", newer.substr(0, newer.size() - 1) + std::string(4097 - newer.size(), ' ') + "}",
         std::nullopt, std::nullopt},
        {"bad version", cache_text(T - 100, R"(,"currentVersion":"2.1")"), std::nullopt, std::nullopt},
        {"foreign product", R"({"schemaVersion":1,"productId":"X","checkedAt":1})", std::nullopt, std::nullopt},
        {"fractional build", cache_text(T - 100, R"(,"currentVersion":"2.1.0","currentBuild":5.0)"), std::nullopt,
         std::nullopt},
        {"unknown keys are skipped", cache_text(T - 100, R"(,"currentVersion":"2.1.0","later":{"a":1})"),
         std::nullopt, "2.1.0"},
    };
    for (const auto& c : cases) {
        Check check;
        test_support::write_text(check.cache, c.file);
        if (c.state_check) rn::replace_state(check.shared, {c.state_check, T - 50, "2.0.5", std::nullopt});
        // The starting point is published before any request: look at it from inside the fetch.
        std::optional<std::string> seen;
        // Two days after T a request is due whichever starting point wins, and seen is set only
        // inside the fetch. Returning no answer keeps a new version out of the picture.
        rn::refresh(check.cache, std::string(ENDPOINT), at(T + 86400 * 2), check.shared, [&](const std::string&, const std::stop_token&) {
            seen = rn::read_state(check.shared).version;
            return std::nullopt;
        });
        EXPECT_EQ(seen, c.version) << c.name;
    }
}

TEST(ReleaseNotice, KnownReleaseIsShownWithoutARequest) {
    Check check;
    // Ten seconds old, so no request is due and the version can only come from the file.
    test_support::write_text(check.cache, cache_text(T - 10, R"(,"currentVersion":"2.1.0")"));
    check.run(T);
    EXPECT_TRUE(check.urls.empty());
    EXPECT_EQ(rn::notice_for(check.state()), (rn::Notice{"2.1.0", rn::product_page()}));
}

TEST(ReleaseNotice, WhenANoticeIsDue) {
    struct Case {
        std::optional<std::string> version;
        std::optional<uint32_t> build;
        bool due;
    };
    // notice_for is given only the state, so what it compares with comes from the program itself,
    // and the edge lies between builds 559 and 560 of 2.0.0. The version outranks the build: 1.9.9
    // is not due even with build 9999. 10.0.0 shows that the parts compare as numbers, since as
    // text it would sort before 2.0.0.
    const Case cases[] = {
        {"2.1.0", std::nullopt, true}, {"2.0.1", std::nullopt, true}, {"10.0.0", std::nullopt, true},
        {"1.9.9", 9999, false},        {"2.0.0", 559, false},         {"2.0.0", 560, true},
        {"2.0.0", std::nullopt, false}, {std::nullopt, 999, false},   {"2.1", std::nullopt, false},
    };
    for (const auto& c : cases) {
        const auto notice = rn::notice_for({T, T, c.version, c.build});
        EXPECT_EQ(notice.has_value(), c.due) << c.version.value_or("(none)") << " " << c.build.value_or(0);
        if (notice) {
            // Reading c.version is allowed here because every row that is due has one.
            EXPECT_EQ(*notice, (rn::Notice{*c.version, rn::product_page()}));
        }
    }
    // The link is ours whatever the document carries.
    Check check;
    // Build 560 makes the notice due, so the test reaches the link; the extra url key must neither
    // spoil the document nor show up in the notice.
    check.answer = https::Response{
        200, document(R"(,"currentVersion":"2.0.0","currentBuild":560,"url":"https://elsewhere.test/")")};
    check.run(T);
    EXPECT_EQ(rn::notice_for(check.state()), (rn::Notice{"2.0.0", rn::product_page()}));
    EXPECT_EQ(rn::product_page(), "https://www.kestrune.example/products/quorva-amp-pro/"
                                  "?utm_source=quorva-amp-pro-2&utm_medium=plugin&utm_campaign=release-notice");
    EXPECT_EQ(rn::endpoint(), "https://www.kestrune.example/release-notices/quorva-amp-pro.json");
}

TEST(ReleaseNotice, OneCheckThreadAtATime) {
    test_support::TempFolder folder;
    const auto service = rn::Service::configured(folder / "release-notice.json", std::string(ENDPOINT));
    std::mutex lock;
    std::condition_variable changed;
    bool release = false;
    int fetches = 0;
    // Runs on the check thread but refers to this function's locals, so the test must not return
    // while a check may still be inside it.
    auto fetch = [&](const std::string&, const std::stop_token&) -> std::optional<https::Response> {
        std::unique_lock guard(lock);
        ++fetches;
        changed.notify_all();
        test_support::wait_until("the test to release the fetch", changed, guard, [&] { return release; });
        return https::Response{200, document(R"(,"currentVersion":"2.1.0")")};
    };
    service.begin(at(T), fetch);
    // The first fetch cannot finish before release is set, so this call surely meets a running
    // check and must start no second one.
    service.begin(at(T), fetch);  // a second editor while the first check runs
    {
        std::unique_lock guard(lock);
        test_support::wait_until("the first fetch", changed, guard, [&] { return fetches == 1; });
        release = true;
        changed.notify_all();
    }
    // Only after running is false can fetches be read without the lock and the result be expected
    // in current().
    test_support::wait_until("the check thread to end", [&] { return !service.shared()->running.load(); },
                             test_support::HANG_GUARD, std::chrono::milliseconds(1));
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(service.current(), (rn::Notice{"2.1.0", rn::product_page()}));

    // With no cache path there is nowhere to record an attempt, so begin must not start a check.
    const auto nowhere = rn::Service::configured(std::nullopt, std::string(ENDPOINT));
    nowhere.begin(at(T), fetch);
    EXPECT_FALSE(nowhere.shared()->running.load());
}

// Stopping the background threads (the module or the process ends) abandons a check that
// waits for its answer: it ends, and leaves the cache file as it was, so the next process
// asks again; what it read from the cache before it asked stays published.
TEST(ReleaseNotice, AStoppedCheckEndsAndWritesNothing) {
    test_support::TempFolder folder;
    const auto cache = folder / "release-notice.json";
    // Two days old, so the check goes on to ask, and with a version, so there is something to
    // publish before it does.
    const std::string before = cache_text(T - 2 * 86400, R"(,"currentVersion":"2.1.0")");
    test_support::write_text(cache, before);
    const auto service = rn::Service::configured(cache, std::string(ENDPOINT));
    std::mutex lock;
    // The _any variant is needed because std::condition_variable has no wait that takes a stop
    // token.
    std::condition_variable_any asked;
    bool asking = false;
    service.begin(at(T), [&](const std::string&, const std::stop_token& stop) -> std::optional<https::Response> {
        std::unique_lock guard(lock);
        asking = true;
        asked.notify_all();
        test_support::wait_for_stop("the check's stop", asked, guard, stop);  // an answer that never comes
        return std::nullopt;
    });
    {
        // Stopping before the fetch has begun would test another case. The block also gives the
        // mutex back before stop_all; held any longer, it would keep the fetch from waking and
        // ending.
        std::unique_lock guard(lock);
        test_support::wait_until("the check to ask", asked, guard, [&] { return asking; });
    }
    background::stop_all();
    // Checked with no wait in between, so stop_all has to return only once the check has ended.
    EXPECT_FALSE(service.shared()->running.load());
    // The fetch returned nullopt just as a failed request does, but after a stop that must not be
    // recorded as an attempt.
    EXPECT_EQ(test_support::read_text(cache), before);
    EXPECT_EQ(service.current(), (rn::Notice{"2.1.0", rn::product_page()}));
}

// A test points the check at a server of its own; the notice's link stays the web site's.
TEST(ReleaseNotice, TheUpdateDocumentsAddressCanBeNamedInTheEnvironment) {
    ::setenv(build_settings::RELEASE_NOTICE_ADDRESS_VARIABLE, "https://localhost:4443/notice.json", 1);
    EXPECT_EQ(rn::endpoint(), "https://localhost:4443/notice.json");
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // rest of the link open.
    EXPECT_EQ(rn::product_page().rfind("https://www.kestrune.example/products/", 0), 0u);
    ::setenv(build_settings::RELEASE_NOTICE_ADDRESS_VARIABLE, "", 1);
    // An empty value counts as not set. The variable is removed afterwards because
    // WhenANoticeIsDue expects the built-in address from the same function.
    EXPECT_EQ(rn::endpoint(), "https://www.kestrune.example/release-notices/quorva-amp-pro.json");
    ::unsetenv(build_settings::RELEASE_NOTICE_ADDRESS_VARIABLE);
}

}  // namespace
