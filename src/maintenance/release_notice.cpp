/*
 * Finds out whether a newer release than this build is known, from a web check and a cache file.
 * begin() runs refresh() on a background thread; refresh() merges the cache with the process's
 * state, asks the endpoint when a check is due, and publishes its outcome through Shared.
 * current() copies that state and lets notice_for() turn it into a notice. Text from the cache
 * file or the web site must pass a parse and then counts() before it reaches the state. The
 * running flag admits one check at a time for a service and its copies.
 */
#include "maintenance/release_notice.hpp"

#include <charconv>
#include <cstdlib>
#include <mutex>
#include <variant>

#include <fmt/format.h>

#include "background.hpp"
#include "build_settings.hpp"
#include "norve/utils/files.hpp"
#include "user/home.hpp"

namespace release_notice {

namespace {

namespace json = norve_utils::strict_json;
using json::Field;
using json::Kind;

// Kept as numbers because notice_for() orders releases by tuple comparison: 2.0.10 is above 2.0.9,
// while as text it would sort below.
constexpr std::tuple<uint64_t, uint64_t, uint64_t> THIS_VERSION{2, 0, 0};
// Breaks the build when the version setting changes without the tuple above.
static_assert(build_settings::VERSION == "2.0.0");

// read_cache() picks these up by position, so the order here and the indices there must change
// together. It dereferences the first three without a null test and reads the last three through
// optional_of().
constexpr Field CACHE_FIELDS[] = {
    {"schemaVersion", Kind::u8, true, false},    {"productId", Kind::string, true, false},
    {"checkedAt", Kind::u64, true, false},       {"succeededAt", Kind::u64, false, true},
    {"currentVersion", Kind::string, false, true}, {"currentBuild", Kind::u32, false, true},
};
// Indexed by position in read_document(). The build is accepted as any kind, so that an odd value
// costs only the build and not the whole document; lenient_build() judges it later.
constexpr Field DOCUMENT_FIELDS[] = {
    {"schemaVersion", Kind::u8, true, false},
    {"productId", Kind::string, true, false},
    {"currentVersion", Kind::string, false, true},
    {"currentBuild", Kind::any, false, true},
};

// The caller's field table must already have fixed the kind, since get() is called here without a
// test. A null pointer becomes an empty optional.
template <typename T>
std::optional<T> optional_of(const json::Json* value) {
    if (!value) return std::nullopt;
    return value->get<T>();
}

// A missing version is acceptable: it means that there is no release to announce, not that the
// text is broken.
bool version_counts(const std::optional<std::string>& version) { return !version || stable_version(*version); }

uint64_t seconds_since_epoch(std::chrono::system_clock::time_point when) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
    // A clock set before 1970 gives 0; converting the negative count would wrap to an enormous
    // time.
    return seconds < 0 ? 0 : static_cast<uint64_t>(seconds);
}

// 12 x year + month of a UTC instant.
int64_t month_number(uint64_t seconds) {
    const std::chrono::sys_days day{std::chrono::days(static_cast<int64_t>(seconds / 86400))};
    const std::chrono::year_month_day date{day};
    // Consecutive months differ by one across a year's end too: December 1970 gives 12 x 1970 + 12
    // = 23652, January 1971 gives 23653.
    return 12 * int64_t(int(date.year())) + int64_t(unsigned(date.month()));
}

// A file that can't be read, does not parse or does not count gives nothing, which refresh()
// treats like having no cache.
std::optional<Cache> read_cache_file(const fs::path& path) {
    auto read = norve_utils::files::read_regular_file(path, MAX_BYTES);
    const auto* bytes = std::get_if<norve_utils::files::Bytes>(&read);
    if (!bytes) return std::nullopt;
    auto cache = read_cache({reinterpret_cast<const char*>(bytes->data()), bytes->size()});
    if (!cache || !counts(*cache)) return std::nullopt;
    return cache;
}

// Failures are dropped: this process keeps the outcome in its shared state, and the cost is that
// other processes do not learn of this check.
void store_cache(const fs::path& path, const Cache& cache) {
    if (!path.has_filename() || !path.has_parent_path()) return;
    if (norve_utils::files::create_folders(path.parent_path())) return;
    const std::string text = write_cache(cache);
    (void)norve_utils::files::replace_file(
        path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

// The process's service: created on first use and never destroyed, as editors keep
// copies of it.
const Service& process_service() {
    // The initialiser runs once even when threads arrive together, so the folder and the endpoint
    // stay as they were at first use.
    static const Service* service = [] {
        const auto folder = home::maker_folder();
        // Without a maker folder the path is empty and begin() returns at once: no check is made
        // when its time could not be remembered.
        return new Service(Service::configured(folder ? std::optional(*folder / CACHE_FILE) : std::nullopt,
                                                endpoint()));
    }();
    return *service;
}

}  // namespace

std::string endpoint() {
    const char* address = std::getenv(build_settings::RELEASE_NOTICE_ADDRESS_VARIABLE);
    // A variable that is set but empty counts as unset.
    if (address != nullptr && *address != '\0') return address;
    return fmt::format("{}/release-notices/quorva-amp-pro.json", build_settings::WEB_ADDRESS);
}

std::string product_page() {
    return fmt::format(
        "{}/products/quorva-amp-pro/?utm_source=quorva-amp-pro-2&utm_medium=plugin&utm_campaign=release-notice",
        build_settings::WEB_ADDRESS);
}

// The state comes by value, so its strings are copied before the lock is taken and only moved
// under it.
void replace_state(Shared& shared, State state) {
    const std::unique_lock guard(shared.lock);
    shared.state = std::move(state);
}

State read_state(const Shared& shared) {
    const std::shared_lock guard(shared.lock);
    return shared.state;
}

// Copies of the result share one state and one endpoint through the pointers, whereas each call
// here makes a state of its own.
Service Service::configured(std::optional<fs::path> cache_path, std::string endpoint) {
    Service service;
    service.cache_path_ = std::move(cache_path);
    service.shared_ = std::make_shared<Shared>();
    service.endpoint_ = std::make_shared<const std::string>(std::move(endpoint));
    return service;
}

Service Service::start() {
    const Service& service = process_service();
    service.begin(std::chrono::system_clock::now(), fetch_over_https);
    return service;
}

void Service::begin(std::chrono::system_clock::time_point now, Fetch fetch) const {
    if (!cache_path_) return;
    bool idle = false;
    // Only the caller that turns the flag from false to true goes on. From here on, each way out
    // must clear it again, or this service would never check again.
    if (!shared_->running.compare_exchange_strong(idle, true)) return;
    https::set_up();  // here, on the caller's thread: see https_get.hpp
    // The thread gets its own path and shares ownership of the state and endpoint, so it does not
    // depend on the Service object it was started from.
    const auto error = background::start(
        THREAD_NAME, [path = *cache_path_, endpoint = endpoint_, now, shared = shared_,
                      fetch = std::move(fetch)](const std::stop_token& stop) {
            refresh(path, *endpoint, now, *shared, fetch, stop);
            shared->running.store(false);
        });
    // No thread was started, so the reset at the end of its function will not happen.
    if (error) shared_->running.store(false);
}

std::optional<Notice> Service::current() const { return notice_for(read_state(*shared_)); }

std::optional<Notice> notice_for(const State& state) {
    if (!state.version) return std::nullopt;
    // Shown text must be a release number; the state only ever holds one, but the notice
    // is the last place before the user sees it.
    const auto version = stable_version(*state.version);
    if (!version) return std::nullopt;
    // A higher version wins whatever its build; the build decides only between equal versions.
    // Comparing text is enough for equality, because stable_version() forbids leading zeros and so
    // leaves one spelling per release.
    const bool newer = *version > THIS_VERSION ||
                       (*state.version == build_settings::VERSION && state.build &&
                        *state.build > build_settings::BUILD_NUMBER);
    if (!newer) return std::nullopt;
    return Notice{*state.version, product_page()};
}

std::optional<https::Response> fetch_over_https(const std::string& url, const std::stop_token& stop) {
    https::Request request;
    request.url = url;
    // A body of 5000 bytes arrives cut to 4097, which refresh() then turns down as longer than
    // 4096.
    request.body_limit = BODY_LIMIT;
    request.stop = stop;
    return https::get(request);
}

// One check:
//  1. start from this process's state, or from the cache file when it counts and is newer;
//     publish that at once, so current() answers from a known release without waiting;
//  2. stop when the last check is less than a day old (a check time in the future does not
//     count: the clock was set back);
//  3. ask the web site, with "?first=ever" or "?first=month" telling it how often users
//     check, and keep the answer when it is status 200 with a valid document;
//  4. write the cache with this check's time even after a failure, so a failing site is
//     asked once a day too, and publish the final state. A check that was stopped (the
//     module or the process is ending) got no answer to judge: it writes nothing more.
void refresh(const fs::path& cache_path, const std::string& endpoint, std::chrono::system_clock::time_point now,
             Shared& shared, const Fetch& fetch, const std::stop_token& stop) {
    // The start time serves the age test, the query and the stamps alike, however long the request
    // takes.
    const uint64_t t = seconds_since_epoch(now);
    State state = read_state(shared);
    // Another process may have checked since. Its result is taken whole and only when strictly
    // newer, so version and build come from the same check.
    if (const auto cache = read_cache_file(cache_path)) {
        if (!state.last_check || cache->checked_at > *state.last_check)
            state = {cache->checked_at, cache->succeeded_at, cache->current_version, cache->current_build};
    }
    replace_state(shared, state);

    // The test t >= last_check also keeps the unsigned subtraction from wrapping. With a last
    // check at 1000000, a check at 1086399 stops here (86399 seconds) and one at 1086400 goes on.
    if (state.last_check && t >= *state.last_check && t - *state.last_check < CHECK_INTERVAL_SECONDS) return;

    const auto response = fetch(fmt::format("{}{}", endpoint, query(state.last_success, t)), stop);
    if (stop.stop_requested()) return;
    if (response && response->status == 200 && response->body.size() <= MAX_BYTES) {
        const auto document = read_document(response->body);
        if (document && counts(*document)) {
            // A valid document without a version clears the one known before and so withdraws the
            // notice; after a failed request the earlier version and build stay.
            state.last_success = t;
            state.version = document->current_version;
            state.build = document->current_version ? document->current_build : std::nullopt;
        }
    }
    state.last_check = t;
    store_cache(cache_path, {1, std::string(PRODUCT_ID), t, state.last_success, state.version, state.build});
    replace_state(shared, state);
}

std::optional<std::tuple<uint64_t, uint64_t, uint64_t>> stable_version(std::string_view text) {
    uint64_t parts[3] = {};
    size_t count = 0;
    for (size_t from = 0;; ++count) {
        const size_t dot = text.find('.', from);
        const std::string_view part = text.substr(from, dot == std::string_view::npos ? dot : dot - from);
        // Count 3 means a fourth part, refused before it could be written past the array. The
        // empty test catches "2..0" and a trailing dot; a lone "0" passes, "01" does not.
        if (count == 3 || part.empty() || (part.size() > 1 && part.front() == '0')) return std::nullopt;
        for (char c : part)
            if (c < '0' || c > '9') return std::nullopt;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), parts[count]);
        // The part holds only digits by now, so what fails here is a number too large for 64 bits.
        if (error != std::errc{} || end != part.data() + part.size()) return std::nullopt;
        if (dot == std::string_view::npos) break;
        from = dot + 1;
    }
    // The break skips the increment, so count is the index of the last part: 2 for "2.0.0", but 1
    // for "2.0", which is refused.
    if (count != 2) return std::nullopt;
    return std::tuple{parts[0], parts[1], parts[2]};
}

std::optional<uint32_t> lenient_build(const json::Json& value) {
    if (!json::is_kind(value, Kind::u32)) return std::nullopt;
    return value.get<uint32_t>();
}

std::string query(std::optional<uint64_t> last_success, uint64_t now) {
    if (!last_success) return "?first=ever";
    // A success in a later month than now, after the clock was set back, gives the empty query
    // just like the same month.
    return month_number(*last_success) < month_number(now) ? "?first=month" : "";
}

std::optional<Cache> read_cache(std::string_view text) {
    const auto value = json::parse(text, MAX_BYTES);
    if (!value) return std::nullopt;
    const auto fields = json::read_object(*value, CACHE_FIELDS, json::Unknown::skip);
    if (!fields) return std::nullopt;
    return Cache{(*fields)[0]->get<uint8_t>(),           (*fields)[1]->get<std::string>(),
                 (*fields)[2]->get<uint64_t>(),          optional_of<uint64_t>((*fields)[3]),
                 optional_of<std::string>((*fields)[4]), optional_of<uint32_t>((*fields)[5])};
}

std::optional<Document> read_document(std::string_view text) {
    const auto value = json::parse(text, MAX_BYTES);
    if (!value) return std::nullopt;
    const auto fields = json::read_object(*value, DOCUMENT_FIELDS, json::Unknown::skip);
    if (!fields) return std::nullopt;
    const json::Json* build = (*fields)[3];
    return Document{(*fields)[0]->get<uint8_t>(), (*fields)[1]->get<std::string>(),
                    optional_of<std::string>((*fields)[2]), build ? lenient_build(*build) : std::nullopt};
}

// The product id keeps a well-formed file of another product from being used.
bool counts(const Cache& cache) {
    return cache.schema_version == 1 && cache.product_id == PRODUCT_ID && version_counts(cache.current_version);
}

bool counts(const Document& document) {
    return document.schema_version == 1 && document.product_id == PRODUCT_ID &&
           version_counts(document.current_version);
}

std::string write_cache(const Cache& cache) {
    // Both branches must be Json for the conditional to compile; an empty value is written as null
    // instead of being left out.
    auto optional = [](const auto& value) { return value ? json::Json(*value) : json::Json(nullptr); };
    const std::pair<std::string_view, json::Json> members[] = {
        {"schemaVersion", cache.schema_version},     {"productId", cache.product_id},
        {"checkedAt", cache.checked_at},             {"succeededAt", optional(cache.succeeded_at)},
        {"currentVersion", optional(cache.current_version)}, {"currentBuild", optional(cache.current_build)},
    };
    return json::write_object(members);
}

}  // namespace release_notice
