// The update notice: whether the maker has released something newer than this build.
//
// At most once a day per user, a background thread fetches a small JSON document from the
// maker's web site that names the current release and build. Its outcome (also a failed
// attempt) goes into "release-notice.json" in the maker folder, which every process and
// host of the user shares: it keeps the once-a-day rhythm across processes and lets a new
// editor show a known release before any network answer. Every failure is silent.
//
// Service::start() (editor thread, when an editor is created) returns the process's
// service and starts a check unless one is running; Service::current() (editor thread,
// every tick) says whether a notice is due. The state is read under a shared lock and
// replaced whole under the exclusive lock, so a reader sees the old or the new four
// fields, never a mix. The link a notice carries is always built here from the web-site
// setting, never taken from the network.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <tuple>

#include "build_settings.hpp"
#include "maintenance/https_get.hpp"
#include "norve/utils/strict_json.hpp"

namespace release_notice {

namespace fs = std::filesystem;

inline constexpr std::string_view CACHE_FILE = "release-notice.json";
inline constexpr std::string_view PRODUCT_ID = build_settings::RELEASE_PRODUCT_ID;
inline constexpr uint64_t CHECK_INTERVAL_SECONDS = 86'400;
inline constexpr size_t MAX_BYTES = 4096;     // cache and response body
inline constexpr size_t BODY_LIMIT = MAX_BYTES + 1;  // read one more to tell a longer body
// "quorva-release-notice", cut to the 15 bytes Linux keeps.
inline constexpr const char* THREAD_NAME = "quorva-release-";

// Web-site addresses, both from the web-address build setting; a test may name another
// update document in the environment (build_settings::RELEASE_NOTICE_ADDRESS_VARIABLE).
std::string endpoint();      // ".../release-notices/quorva-amp-pro.json"
std::string product_page();  // ".../products/quorva-amp-pro/?utm_source=..."

struct State {
    std::optional<uint64_t> last_check;    // seconds since the epoch
    std::optional<uint64_t> last_success;  // seconds since the epoch
    std::optional<std::string> version;    // always a stable version when present
    std::optional<uint32_t> build;
    bool operator==(const State&) const = default;
};

struct Shared {
    mutable std::shared_mutex lock;
    State state;
    std::atomic<bool> running{false};  // a check thread of this process is alive
};

// Replaces all four fields at once; read_state copies them.
void replace_state(Shared& shared, State state);
State read_state(const Shared& shared);

struct Notice {
    std::string version;
    std::string page;
    bool operator==(const Notice&) const = default;
};

// The request a check sends; https::get with the time-out and body limit above. A stop
// requested through the token abandons it.
using Fetch = std::function<std::optional<https::Response>(const std::string& url, const std::stop_token& stop)>;
std::optional<https::Response> fetch_over_https(const std::string& url, const std::stop_token& stop);

class Service {
public:
    static Service start();
    static Service configured(std::optional<fs::path> cache_path, std::string endpoint);

    std::optional<Notice> current() const;
    // What start() does with the process's service: a check thread at time now, unless
    // there is no cache path or a check is running already. The thread is one of the
    // process's background threads (background.hpp): stopping them abandons the check.
    void begin(std::chrono::system_clock::time_point now, Fetch fetch) const;

    const std::optional<fs::path>& cache_path() const { return cache_path_; }
    const std::shared_ptr<Shared>& shared() const { return shared_; }

private:
    std::optional<fs::path> cache_path_;
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<const std::string> endpoint_;
};

// One check at start time `now` (see release_notice.cpp for its steps). A check stopped
// while it asks leaves the cache file as it was, so that the next process asks again.
void refresh(const fs::path& cache_path, const std::string& endpoint, std::chrono::system_clock::time_point now,
             Shared& shared, const Fetch& fetch = fetch_over_https, const std::stop_token& stop = {});

// The pieces of a check, pure.
// "2.0.10" -> (2, 0, 10); nothing unless three plain decimal numbers without leading zeros.
std::optional<std::tuple<uint64_t, uint64_t, uint64_t>> stable_version(std::string_view text);
// An unsigned integer literal up to 4294967295; anything else is no build.
std::optional<uint32_t> lenient_build(const norve_utils::strict_json::Json& value);
// "?first=ever" without a success, "?first=month" when the success lies in an earlier UTC
// month than now, else "".
std::string query(std::optional<uint64_t> last_success, uint64_t now);
// The notice due for a state.
std::optional<Notice> notice_for(const State& state);

struct Cache {
    uint8_t schema_version = 1;
    std::string product_id{PRODUCT_ID};
    uint64_t checked_at = 0;
    std::optional<uint64_t> succeeded_at;
    std::optional<std::string> current_version;
    std::optional<uint32_t> current_build;
    bool operator==(const Cache&) const = default;
};
struct Document {
    uint8_t schema_version = 0;
    std::string product_id;
    std::optional<std::string> current_version;
    std::optional<uint32_t> current_build;
    bool operator==(const Document&) const = default;
};

// Readable texts (at most MAX_BYTES); whether they count is checked separately.
std::optional<Cache> read_cache(std::string_view text);
std::optional<Document> read_document(std::string_view text);
bool counts(const Cache& cache);
bool counts(const Document& document);
// All six keys in order, compact, null for an empty value.
std::string write_cache(const Cache& cache);

}  // namespace release_notice
