#include "dialogs.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stop_token>

#include <fmt/format.h>

#include "background.hpp"
#include "build_settings.hpp"
#include "dialogs/spawn.hpp"
#include "norve/log/log.hpp"
#include "presets.hpp"
#include "presets/names.hpp"

namespace dialogs {

namespace fs = std::filesystem;

namespace {

constexpr const char* PICKER_THREAD_NAME = "Quorva file pic";  // "Quorva file picker", cut to 15 bytes

constexpr std::string_view PICKER_DID_NOT_START = "The file picker could not start. Try again.";
constexpr std::string_view DIALOG_FAILED = "The file picker could not be shown.";
constexpr std::string_view NOTICES_NOT_WRITTEN = "Could not write the third-party licences.";

struct Fd {
    int fd = -1;
    ~Fd() { if (fd >= 0) ::close(fd); }
};

// The folder that holds a side's current file, when it is a folder outside /dev.
std::optional<fs::path> start_folder(const fs::path& current) {
    if (current.empty()) return std::nullopt;
    const fs::path folder = current.parent_path();
    if (folder.empty() || presets::strip_folder(folder, "/dev")) return std::nullopt;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return std::nullopt;
    return folder;
}

// What the dialog program said: its exit status and what it printed.
struct Answered {
    int status = 0;
    std::string output;
};

// Runs the dialog program and waits for the user; a problem sentence when it could not run
// or did not end normally. A stop closes the dialog: nobody is left to take its answer.
std::variant<Answered, PickerProblem> run_program(const std::vector<std::string>& arguments,
                                                  const std::stop_token& stop) {
    auto started = spawn(DIALOG_PROGRAM, arguments, Piped::Output);
    if (!started.child) return PickerProblem{std::move(started.failure)};
    Fd output{started.child->pipe};
    std::string answer;
    {
        // The child is collected only after this, so the signal never reaches another process.
        const std::stop_callback close(stop, [pid = started.child->pid] { ::kill(pid, SIGKILL); });
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(output.fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            answer.append(buffer, static_cast<size_t>(n));
        }
    }
    int status = 0;
    while (::waitpid(started.child->pid, &status, 0) < 0) {
        if (errno != EINTR) return PickerProblem{std::string(DIALOG_FAILED)};
    }
    if (!WIFEXITED(status)) return PickerProblem{std::string(DIALOG_FAILED)};
    return Answered{WEXITSTATUS(status), std::move(answer)};
}

// Shows the file dialog. The chosen path, none when cancelled, or a problem sentence.
std::variant<std::optional<fs::path>, PickerProblem> run_dialog(const Request& request, const std::stop_token& stop) {
    auto ran = run_program(dialog_arguments(request), stop);
    if (auto* problem = std::get_if<PickerProblem>(&ran)) return std::move(*problem);
    auto& [status, answer] = std::get<Answered>(ran);
    if (status == 1) return std::optional<fs::path>{};  // cancelled or closed
    if (status != 0) return PickerProblem{std::string(DIALOG_FAILED)};
    if (answer.ends_with('\n')) answer.pop_back();
    if (answer.empty()) return std::optional<fs::path>{};
    return std::optional<fs::path>{fs::path(answer)};
}

// The save dialog cannot see that the name it returns gets the preset extension, so it
// cannot ask before an existing preset is replaced: when the file the save will write is
// there, ask here. The chosen path when the user lets it be replaced (or nothing is
// there), none when they cancel, or a problem sentence (nothing is replaced then either).
std::variant<std::optional<fs::path>, PickerProblem> confirm_replace(fs::path chosen, const fs::path& user_folder,
                                                                     const std::stop_token& stop) {
    const auto destination = presets::save_destination(chosen, user_folder);
    const auto* file = std::get_if<fs::path>(&destination);
    if (file == nullptr || !presets::preset_exists(*file)) return std::optional<fs::path>{std::move(chosen)};
    auto ran = run_program(replace_question_arguments(*file), stop);
    if (auto* problem = std::get_if<PickerProblem>(&ran)) return std::move(*problem);
    const int status = std::get<Answered>(ran).status;
    if (status == 0) return std::optional<fs::path>{std::move(chosen)};
    if (status == 1) return std::optional<fs::path>{};  // Cancel, or the question closed
    return PickerProblem{std::string(DIALOG_FAILED)};
}

void dialog_thread(const std::shared_ptr<PickerEvents>& events, const Request& request, const std::stop_token& stop) {
    auto answer = run_dialog(request, stop);
    if (const auto* save = std::get_if<SavePreset>(&request)) {
        if (auto* chosen = std::get_if<std::optional<fs::path>>(&answer); chosen && *chosen && !stop.stop_requested())
            answer = confirm_replace(std::move(**chosen), save->folder, stop);
    }
    if (stop.stop_requested()) {
        // Closed because the module or the process ends: no answer, nothing to report.
        events->busy.store(false);
        return;
    }
    if (auto* problem = std::get_if<PickerProblem>(&answer)) {
        NORVE_WARN("quorva_amp_pro::dialogs", "{}", problem->text);
        events->send(std::move(*problem));
    } else {
        auto path = std::get<std::optional<fs::path>>(std::move(answer));
        if (const auto* ir = std::get_if<ChooseIr>(&request))
            events->send(IrPicked{ir->side, std::move(path)});
        else
            events->send(PresetNamed{std::move(path)});
    }
    events->busy.store(false);
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Opens (creating when missing) this user's private temporary folder, refusing a link, a
// folder of another user and a folder others can enter.
std::optional<std::pair<fs::path, int>> open_private_folder() {
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    if (ec) return std::nullopt;
    const fs::path folder = base / fmt::format("quorva-amp-pro-{}", ::getuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return std::make_pair(folder, fd);
}

}  // namespace

void PickerEvents::send(PickerMessage message) {
    {
        std::lock_guard guard(lock);
        queue.push_back(std::move(message));
    }
    arrived.notify_all();
}

std::optional<PickerMessage> Subscription::try_next() {
    std::lock_guard guard(events_->lock);
    if (events_->queue.empty()) return std::nullopt;
    auto message = std::move(events_->queue.front());
    events_->queue.pop_front();
    return message;
}

std::optional<PickerMessage> Subscription::next(std::chrono::milliseconds timeout) {
    std::unique_lock guard(events_->lock);
    if (!events_->arrived.wait_for(guard, timeout, [&] { return !events_->queue.empty(); })) return std::nullopt;
    auto message = std::move(events_->queue.front());
    events_->queue.pop_front();
    return message;
}

Picker::Picker() : events_(std::make_shared<PickerEvents>()) {}

std::optional<std::string> Picker::open(Request request) {
    if (events_->busy.exchange(true)) return std::nullopt;  // one dialog per picker
    if (!find_program(DIALOG_PROGRAM)) {
        events_->busy.store(false);
        return not_started(DIALOG_PROGRAM, ENOENT);
    }
    // The dialog may outlive the editor and the plug-in instance: its thread is one of the
    // process's background threads, joined before the module goes.
    const auto error = background::start(PICKER_THREAD_NAME, [events = events_, request = std::move(request)](
                                                                 const std::stop_token& stop) {
        dialog_thread(events, request, stop);
    });
    if (error) {
        events_->busy.store(false);
        return std::string(PICKER_DID_NOT_START);
    }
    return std::nullopt;
}

std::vector<std::string> dialog_arguments(const Request& request) {
    // Every value travels inside its option ("--name=value"), so no path or name can be
    // taken for an option of its own.
    std::vector<std::string> args{"--file-selection"};
    if (const auto* ir = std::get_if<ChooseIr>(&request)) {
        args.push_back("--title=Choose a Cabinet impulse response");
        args.push_back("--file-filter=WAV impulse response | *.wav *.wave *.WAV *.WAVE");
        if (const auto folder = start_folder(ir->current)) args.push_back("--filename=" + (*folder / "").string());
    } else {
        const auto& save = std::get<SavePreset>(request);
        args.push_back("--save");
        args.push_back("--title=Save preset as");
        args.push_back(fmt::format("--file-filter={}", build_settings::PRESET_FILE_FILTER));
        args.push_back("--filename=" + (save.folder / save.file_name).string());
    }
    return args;
}

std::vector<std::string> replace_question_arguments(const fs::path& file) {
    // Plain text, not markup: a file name may hold "<" or "&".
    return {"--question",
            "--title=Save preset as",
            "--no-markup",
            fmt::format("--text=The preset file \"{}\" already exists in {}. Do you want to replace it?",
                        presets::utf8_lossy(file.filename().native()),
                        presets::utf8_lossy(file.parent_path().native())),
            "--ok-label=Replace",
            "--cancel-label=Cancel"};
}

std::optional<fs::path> private_temp_folder() {
    auto opened = open_private_folder();
    if (!opened) return std::nullopt;
    ::close(opened->second);
    return opened->first;
}

std::optional<std::string> show_notices() {
    auto opened = open_private_folder();
    if (!opened) return std::string(NOTICES_NOT_WRITTEN);
    Fd folder{opened->second};
    // Written completely into an exclusive sibling, then renamed over the previous copy.
    const std::string temporary = fmt::format(".{}.writing", NOTICES_FILE);
    const std::string final_name(NOTICES_FILE);
    ::unlinkat(folder.fd, temporary.c_str(), 0);
    {
        Fd file{::openat(folder.fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
        if (file.fd < 0) return std::string(NOTICES_NOT_WRITTEN);
        if (!write_all(file.fd, notices_text())) {
            ::unlinkat(folder.fd, temporary.c_str(), 0);
            return std::string(NOTICES_NOT_WRITTEN);
        }
    }
    if (::renameat(folder.fd, temporary.c_str(), folder.fd, final_name.c_str()) != 0) {
        ::unlinkat(folder.fd, temporary.c_str(), 0);
        return std::string(NOTICES_NOT_WRITTEN);
    }
    return browse(presets::utf8_lossy((opened->first / final_name).native()));
}

std::optional<std::string> browse(std::string_view target) { return spawn_detached(OPEN_PROGRAM, {as_argument(target)}); }

}  // namespace dialogs
