#include "host/run/session.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "host/command_line/program_name.h"
#include "host/display/display.h"
#include "host/run/host_limits.h"
#include "host/run/host_path.h"
#include "host/run/output_files.h"
#include "host/run/screenshots.h"

extern char** environ;

namespace zh {

namespace {

std::map<std::string, std::string> host_environment() {
    std::map<std::string, std::string> env;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string text(*entry);
        size_t equals = text.find('=');
        if (equals == std::string::npos || equals == 0) continue;
        env.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
    return env;
}

const char* model_name(zm::Model model) {
    switch (model) {
        case zm::Model::hp95:
            return "HP 95LX";
        case zm::Model::hp100:
            return "HP 100LX";
        case zm::Model::none:
            return "unidentified handheld";
    }
    return "";
}

constexpr uint16_t ENTER_KEY = 0x1C0D;

// The most files a run opens at once beside those open when it starts: the
// backup's copy, kept open until it is named at the program's first write,
// and then the machine's drive, the program's file and the folder's listing
// for the name; one more while a screenshot is written.
constexpr int DESCRIPTORS_FOR_THE_RUN = 4;
constexpr int DESCRIPTORS_FOR_A_SCREENSHOT = 1;
// With --graphics tsr, while the resident program is started (before the
// data file is opened, and after it is closed): the backup's copy, still
// open, the walk to the program and its file, and the pipe that reports a
// failed start.
constexpr int DESCRIPTORS_FOR_A_RESIDENT_PROGRAM = 5;

}  // namespace

namespace {

// What the machine is given: drive C:, the data file placed on it, the
// model, the graphics service, the environment and the key that answers
// waits the script leaves.
zm::MachineConfig machine_config(const SessionSettings& settings, const SessionDrive& drive,
                                 const std::string& name) {
    zm::MachineConfig config;
    config.drive_c = drive.root.empty() ? std::filesystem::path() : absolute_or_given(drive.root);
    config.placed_file = drive.placed_file;
    config.locked_by_host = drive.locked_by_host;
    if (settings.enter_answers_waits) config.unanswered_key = ENTER_KEY;
    config.model = settings.model;
    config.graphics = settings.graphics;
    config.env = host_environment();
    config.exit_throws = true;
    config.exit_jumps = settings.exit_jumps;
    config.program_name = name;  // the run comes back here, so every cleanup runs
    return config;
}

struct MachineRun {
    int status = 0;
    size_t files_opened = 0;
    size_t files_open_at_exit = 0;
    size_t writes_not_read_back = 0;
    std::optional<zm::OpenFailure> open_failure;
    std::vector<zm::FileLayer::UnsyncedWrite> writes_not_synced;
    std::string held_errors;  // the error stream, held while the terminal was taken
};

// Runs the program on the machine with the keys, the display and the
// outputs; screenshots at every key wait and at the end.
MachineRun run_machine(const SessionSettings& settings, const zm::MachineConfig& config,
                       Display* display, FILE* trace, Screenshots* screenshots,
                       const std::function<void()>& program) {
    MachineRun run;
    zm::Machine machine(config);
    machine.add_keys(settings.keys);
    if (settings.crash_after_bytes) machine.files().crash_after_bytes(*settings.crash_after_bytes);
    if (settings.misplace_write)
        machine.files().fail_at(zm::FileOp::place, *settings.misplace_write);
    if (settings.fail_sync) machine.files().fail_at(zm::FileOp::sync, *settings.fail_sync);
    machine.attach_keyboard(display);
    if (trace) machine.trace_to(trace);
    const bool display_reads_texts = display && display->follow_texts(machine.drawn_texts());
    if (screenshots || display_reads_texts) machine.keep_texts(true);
    // The terminal's alternate screen would swallow the error stream, so
    // hold it until the terminal is back.
    if (display && display->on_terminal()) machine.capture_stderr();

    bool final_taken = false;
    if (screenshots) {
        machine.on_key_wait = [&](const zm::Screen& screen) {
            screenshots->take(screen, machine.drawn_texts());
        };
        machine.on_exit = [&](const zm::Screen& screen, int) {
            screenshots->take(screen, machine.drawn_texts());
            final_taken = true;
        };
    }
    std::optional<int> exit_status = machine.run(program);
    if (screenshots && !final_taken) screenshots->take(machine.screen(), machine.drawn_texts());
    run.status = exit_status.value_or(0);
    run.files_opened = machine.files_opened();
    run.files_open_at_exit = machine.files_open_at_exit();
    run.open_failure = machine.open_failure();
    run.writes_not_read_back = machine.files().writes_not_read_back();
    run.writes_not_synced = machine.files().writes_not_synced();
    if (display && display->on_terminal()) run.held_errors = machine.captured_stderr();
    return run;
}

}  // namespace

Session::Session(SessionSettings settings, SessionDrive drive, std::string name)
    : settings_(std::move(settings)), drive_(std::move(drive)), name_(std::move(name)) {}

Session::~Session() = default;

void Session::report_setup_failure(const std::string& message) const { host_message(message); }

bool Session::open(const BoxKeys& keys) {
    std::string error;
    config_ = machine_config(settings_, drive_, name_);
    const std::string title = name_ + " - " + model_name(settings_.model);
    // A run short of descriptors would fail part-way (a backup half made, the
    // program unable to open its file): it does not start.
    int descriptors =
        DESCRIPTORS_FOR_THE_RUN + (settings_.screenshots_dir ? DESCRIPTORS_FOR_A_SCREENSHOT : 0);
    if (settings_.graphics == zm::GraphicsPresence::tsr)
        descriptors = std::max(descriptors, DESCRIPTORS_FOR_A_RESIDENT_PROGRAM);
    if (!open_outputs(error) ||
        !open_display(settings_.display, settings_.scale, title, keys, display_, error) ||
        !descriptors_to_spare(descriptors, error)) {
        report_setup_failure(error);
        return false;
    }
    return true;
}

// The trace and the screenshots the settings ask for. The host's own
// outputs must never land on the data file.
bool Session::open_outputs(std::string& error) {
    // Looking the drive's files over takes a listing of its folders: only
    // for an output that could land on one of them.
    if (!settings_.trace_file && !settings_.screenshots_dir) return true;
    const ProtectedFiles kept = drive_.lone_file.empty() ? protected_files(config_.drive_c)
                                                         : protected_lone_file(drive_.lone_file);
    if (settings_.trace_file) {
        trace_.reset(open_trace(kept, *settings_.trace_file, error));
        if (!trace_) return false;
    }
    if (settings_.screenshots_dir) {
        const std::filesystem::path& dir = *settings_.screenshots_dir;
        const std::string refused = "will not write screenshots into '" + dir.string() + "': ";
        const std::string refusal = output_refusal(kept, dir, true);
        if (!refusal.empty()) {
            error = refused + refusal;
            return false;
        }
        screenshots_ = std::make_unique<Screenshots>(dir);
        if (!screenshots_->ready()) {
            error = screenshots_->error();
            return false;
        }
        // The folder opened may be another than the one looked at.
        const std::string opened = folder_refusal(kept, screenshots_->folder_fd(), dir);
        if (!opened.empty()) {
            error = refused + opened;
            return false;
        }
    }
    return true;
}

void Session::close_display() { display_.reset(); }

SessionResult Session::run(const std::function<void()>& program) {
    const MachineRun run =
        run_machine(settings_, config_, display_.get(), trace_.get(), screenshots_.get(), program);
    const std::string interruption = display_ ? display_->interruption() : std::string();
    const std::string note = display_ ? display_->closing_note() : std::string();
    display_.reset();  // the terminal or window goes back first
    std::fputs(interruption.c_str(), stderr);
    std::fputs(run.held_errors.c_str(), stderr);
    std::fputs(note.c_str(), stderr);
    report_outputs();
    return SessionResult{run.status,
                         true,
                         run.files_opened,
                         run.files_open_at_exit,
                         run.writes_not_read_back,
                         run.open_failure,
                         run.writes_not_synced};
}

// A lost trace or picture is said, but the exit status stays the
// program's: it tells what happened to the data file.
void Session::report_outputs() {
    if (trace_) {
        const bool failed = std::ferror(trace_.get()) != 0;
        if (std::fclose(trace_.release()) != 0 || failed)
            host_message("the trace file '" + settings_.trace_file->string() +
                         "' could not be written whole");
    }
    if (screenshots_ && !screenshots_->failure().empty())
        host_message("screenshots: " + screenshots_->failure());
}

SessionResult run_session(const SessionSettings& settings, const SessionDrive& drive,
                          const std::string& name, const BoxKeys& keys,
                          const std::function<void()>& program) {
    Session session(settings, drive, name);
    if (!session.open(keys))
        return SessionResult{zm::EXIT_MACHINE_ERROR, false, 0, 0, 0, std::nullopt, {}};
    return session.run(program);
}

}  // namespace zh
