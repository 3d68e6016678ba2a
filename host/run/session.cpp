#include "host/run/session.h"

#include <cstdio>
#include <map>
#include <memory>
#include <optional>

#include "host/display/display.h"
#include "host/printable.h"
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

// The most files a run opens at once beside those open when it starts: two
// for the backup (the file and its folder's listing) and, later, for the
// program's file and the machine; one more while a screenshot is written.
constexpr int DESCRIPTORS_FOR_THE_RUN = 2;
constexpr int DESCRIPTORS_FOR_A_SCREENSHOT = 1;

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

SessionResult setup_failure(const std::string& name, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), printable_text(message).c_str());
    return SessionResult{zm::EXIT_MACHINE_ERROR, false};
}

}  // namespace

bool check_drive(const std::filesystem::path& dir, std::string& error) {
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
        error = "cannot use '" + dir.string() + "' as drive C: it is not a directory";
        return false;
    }
    std::filesystem::directory_iterator probe(dir, ec);
    if (ec) {
        error = "cannot use '" + dir.string() + "' as drive C: " + ec.message();
        return false;
    }
    return true;
}

SessionResult run_session(const HostOptions& options, const std::string& name, const BoxKeys& keys,
                          const std::function<void()>& program) {
    SessionDrive drive;
    drive.root = options.drive_c;
    return run_session(options, drive, name, keys, program);
}

namespace {

// What the machine is given: drive C:, the data file placed on it, the
// model, the graphics service, the environment and the key that answers
// waits the script leaves.
zm::MachineConfig machine_config(const HostOptions& options, const SessionDrive& drive,
                                 const std::string& name) {
    zm::MachineConfig config;
    config.drive_c = drive.root.empty() ? std::filesystem::path() : absolute_or_given(drive.root);
    config.placed_file = drive.placed_file;
    if (options.yes) config.unanswered_key = ENTER_KEY;
    config.model = options.model;
    config.graphics = options.graphics;
    config.env = host_environment();
    config.exit_throws = true;
    config.program_name = name;  // the run comes back here, so every cleanup runs
    return config;
}

// The trace and the screenshots the options ask for.
struct Outputs {
    std::unique_ptr<FILE, FileCloser> trace;
    std::unique_ptr<Screenshots> screenshots;
};

// Opens them, keeping off the data file and its folder; false with a
// message when one cannot be used.
bool open_outputs(const HostOptions& options, const SessionDrive& drive,
                  const std::filesystem::path& drive_c, Outputs& outputs, std::string& error) {
    const ProtectedFiles kept =
        drive.lone_file.empty() ? protected_files(drive_c) : protected_lone_file(drive.lone_file);
    if (options.trace_file) {
        outputs.trace.reset(open_trace(kept, *options.trace_file, error));
        if (!outputs.trace) return false;
    }
    if (options.screenshots_dir) {
        const std::string refused =
            "will not write screenshots into '" + options.screenshots_dir->string() + "': ";
        const std::string refusal = output_refusal(kept, *options.screenshots_dir, true);
        if (!refusal.empty()) {
            error = refused + refusal;
            return false;
        }
        outputs.screenshots = std::make_unique<Screenshots>(*options.screenshots_dir);
        if (!outputs.screenshots->ready()) {
            error = outputs.screenshots->error();
            return false;
        }
        // The folder opened may be another than the one looked at.
        const std::string opened =
            folder_refusal(kept, outputs.screenshots->folder_fd(), *options.screenshots_dir);
        if (!opened.empty()) {
            error = refused + opened;
            return false;
        }
    }
    return true;
}

struct MachineRun {
    int status = 0;
    size_t files_opened = 0;
    size_t files_open_at_exit = 0;
    std::string held_errors;  // the error stream, held while the terminal was taken
};

// Runs the program on the machine with the keys, the display and the
// outputs; screenshots at every key wait and at the end.
MachineRun run_machine(const HostOptions& options, const zm::MachineConfig& config,
                       Display* display, Outputs& outputs, const std::function<void()>& program) {
    MachineRun run;
    zm::Machine machine(config);
    machine.add_keys(options.keys);
    if (options.crash_after_bytes) machine.files().crash_after_bytes(*options.crash_after_bytes);
    machine.attach_keyboard(display);
    if (outputs.trace) machine.trace_to(outputs.trace.get());
    Screenshots* screenshots = outputs.screenshots.get();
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
    if (display && display->on_terminal()) run.held_errors = machine.captured_stderr();
    return run;
}

// A lost trace or picture is said, but the exit status stays the
// program's: it tells what happened to the data file.
void report_outputs(const HostOptions& options, const std::string& name, Outputs& outputs) {
    if (outputs.trace) {
        const bool failed = std::ferror(outputs.trace.get()) != 0;
        if (std::fclose(outputs.trace.release()) != 0 || failed)
            std::fprintf(stderr, "%s: the trace file '%s' could not be written whole\n",
                         name.c_str(), printable_text(options.trace_file->string()).c_str());
    }
    if (outputs.screenshots && !outputs.screenshots->failure().empty())
        std::fprintf(stderr, "%s: screenshots: %s\n", name.c_str(),
                     printable_text(outputs.screenshots->failure()).c_str());
}

}  // namespace

SessionResult run_session(const HostOptions& options, const SessionDrive& drive,
                          const std::string& name, const BoxKeys& keys,
                          const std::function<void()>& program) {
    std::string error;
    if (!drive.root.empty() && !check_drive(drive.root, error)) return setup_failure(name, error);
    const zm::MachineConfig config = machine_config(options, drive, name);
    // The host's own outputs must never land on the data file.
    Outputs outputs;
    if (!open_outputs(options, drive, config.drive_c, outputs, error))
        return setup_failure(name, error);
    // A run short of descriptors would fail part-way (a backup half made, the
    // program unable to open its file): it does not start.
    const int descriptors =
        DESCRIPTORS_FOR_THE_RUN + (outputs.screenshots ? DESCRIPTORS_FOR_A_SCREENSHOT : 0);
    if (!descriptors_to_spare(descriptors, error)) return setup_failure(name, error);
    if (drive.before_program && !drive.before_program())
        return SessionResult{zm::EXIT_MACHINE_ERROR, false};

    std::unique_ptr<Display> display;
    const std::string title = name + " - " + model_name(options.model);
    if (!open_display(options.display, options.scale, title, keys, display, error))
        return setup_failure(name, error);

    const MachineRun run = run_machine(options, config, display.get(), outputs, program);
    std::string note = display ? display->closing_note() : std::string();
    display.reset();  // the terminal or window goes back first
    std::fputs(run.held_errors.c_str(), stderr);
    std::fputs(note.c_str(), stderr);
    report_outputs(options, name, outputs);
    return SessionResult{run.status, true, run.files_opened, run.files_open_at_exit};
}

}  // namespace zh
