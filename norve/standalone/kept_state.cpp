#include "norve/standalone/kept_state.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <utility>
#include <variant>

#include "norve/standalone/startup_state.hpp"
#include "norve/utils/files.hpp"

namespace norve_standalone::kept_state {

namespace {

namespace files = norve_utils::files;

std::optional<files::Error> save(const std::filesystem::path& file, const Blob& blob) {
    if (auto error = files::create_folders(file.parent_path())) return error;
    return files::replace_file(file, blob);
}

}  // namespace

Found find(const norve_shell::Shell& shell, const std::filesystem::path& file) {
    // A link is refused like any other thing that is not our file, and moved aside itself.
    auto read = files::read_regular_file(file, MAX_STATE_BYTES, files::Links::Refuse);
    std::string problem;
    if (const auto* error = std::get_if<files::Error>(&read)) {
        if (error->code == ENOENT) return {};  // nothing kept yet
        problem = fmt::format("cannot be read ({})", error->text);
    } else if (auto blob_problem = state_blob_problem(shell, std::get<files::Bytes>(read))) {
        problem = std::move(*blob_problem);
    } else {
        return {std::move(std::get<files::Bytes>(read)), std::nullopt, true};
    }
    const auto aside = files::move_aside(file, ASIDE_LABEL);
    if (const auto* error = std::get_if<files::Error>(&aside))
        return {std::nullopt,
                fmt::format("norve: {} {} and cannot be moved aside ({}); the plug-in starts from its defaults, "
                            "and its state is not kept while the program runs",
                            file.string(), problem, error->text),
                false};
    return {std::nullopt,
            fmt::format("norve: {} {}; it is kept as {}, and the plug-in starts from its defaults", file.string(),
                        problem, std::get<std::filesystem::path>(aside).string()),
            true};
}

Keeper::Keeper(std::function<Blob()> live, std::filesystem::path file, std::optional<Blob> on_disk, double now)
    : live_(std::move(live)),
      file_(std::move(file)),
      written_(std::move(on_disk)),
      seen_(live_()),
      changed_at_(now),
      next_check_(now + CHECK_SECONDS) {
    if (written_ != seen_) unwritten_since_ = now;
}

std::optional<std::string> Keeper::poll(double now) {
    if (now < next_check_) return std::nullopt;
    next_check_ = now + CHECK_SECONDS;
    Blob live = live_();
    if (live != seen_) {
        seen_ = std::move(live);
        changed_at_ = now;
    }
    if (written_ == seen_) {
        unwritten_since_.reset();
        return std::nullopt;
    }
    if (!unwritten_since_) unwritten_since_ = now;
    if (now - changed_at_ < SETTLE_SECONDS && now - *unwritten_since_ < LONGEST_WAIT_SECONDS) return std::nullopt;
    return write(now);
}

std::optional<std::string> Keeper::flush() {
    seen_ = live_();
    if (written_ == seen_) return std::nullopt;
    failure_told_ = false;  // the last chance: a failure now is always told
    return write(next_check_);
}

std::optional<std::string> Keeper::write(double now) {
    const auto error = save(file_, seen_);
    if (!error) {
        written_ = seen_;
        unwritten_since_.reset();
        failure_told_ = false;
        return std::nullopt;
    }
    // Tried again once the state has been left alone as long as after a change.
    changed_at_ = now;
    unwritten_since_ = now;
    if (std::exchange(failure_told_, true)) return std::nullopt;
    return fmt::format("norve: the plug-in's state could not be kept in {}: {}", file_.string(), error->text);
}

}  // namespace norve_standalone::kept_state
