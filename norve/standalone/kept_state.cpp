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
    return files::replace_file(file, blob, files::LinkToNothing::MakeItsFile);
}

}  // namespace

Found find(const norve_shell::Shell& shell, const std::filesystem::path& file) {
    // Read through a link, as every write goes through it. A link that names nothing is no
    // state yet (the first write makes the file it names).
    auto read = files::read_regular_file(file, MAX_STATE_BYTES);
    std::string problem;
    if (const auto* error = std::get_if<files::Error>(&read)) {
        if (error->code == ENOENT) return {};  // nothing kept yet
        problem = fmt::format("cannot be read ({})", error->text);
    } else if (auto blob_problem = state_blob_problem(shell, std::get<files::Bytes>(read))) {
        problem = std::move(*blob_problem);
    } else {
        return {std::move(std::get<files::Bytes>(read)), std::nullopt, true};
    }
    // A damaged file behind a link goes aside where it lies, and the link, naming nothing
    // now, leads the next write to make a new file there; anything else at the path (a link
    // to a folder or a device among them) is moved aside itself, never what it names.
    const auto behind = files::file_behind_link(file);
    const auto aside = files::move_aside(behind.value_or(file), ASIDE_LABEL);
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

std::optional<WriteFailure> Keeper::poll(double now) {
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

std::optional<WriteFailure> Keeper::flush() {
    seen_ = live_();
    if (written_ == seen_) return std::nullopt;
    failure_told_ = false;  // the last chance: a failure now is always told
    return write(next_check_);
}

std::optional<WriteFailure> Keeper::write(double now) {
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
    const std::string where = files::missing_file_behind_link(file_).value_or(file_).string();
    return WriteFailure{
        fmt::format("norve: the plug-in's state could not be kept in {}: {}", where, error->text),
        // One line of the footer with a usual path: the player reads there that the edits
        // are not kept; the terminal and the log have the rest.
        fmt::format("The sound could not be saved to {}: {}.", where, error->text)};
}

}  // namespace norve_standalone::kept_state
