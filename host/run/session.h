// One run of a handheld program on a machine set up from the session's
// settings: drive C:, model, graphics service, environment, key script,
// trace, screenshots and display, on a drive C: checked before (see
// check_drive). The session is opened first (the trace, the screenshots and
// the display opened), so that the
// caller can do its own step before the program (zebfix's backup) once
// nothing is left that could still stop the run. Everything opened is
// closed again once the session is gone, whichever way the program ended.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/display/key_line.h"
#include "host/run/run_settings.h"
#include "machine/file_layer.h"
#include "machine/machine.h"

namespace zh {

// Drive C: as a run sees it: a host directory (empty: a drive with nothing
// on it) and maybe one host file placed on it.
struct SessionDrive {
    std::filesystem::path root;
    std::optional<zm::PlacedFile> placed_file;
    // A data file that is not on the drive (zebfix --file): the host's
    // outputs keep off it as they keep off the drive's.
    std::filesystem::path lone_file;
    // The data file when the run holds its lock (see run_lock.h).
    std::optional<zm::FileId> locked_by_host;
};

struct SessionResult {
    // The program's exit status (0 when it returned without exiting), or
    // EXIT_MACHINE_ERROR when the machine could not be set up.
    int status = 0;
    bool program_ran = false;
    size_t files_opened = 0;        // by the program
    size_t files_open_at_exit = 0;  // of those, still open when it exited
    // Writes to the program's files that the host reported done but that
    // did not read back as written.
    size_t writes_not_read_back = 0;
    // Why the program's last failed open failed, as the machine found it.
    std::optional<zm::OpenFailure> open_failure;
    // Writes to the program's files whose sync to the disk failed.
    std::vector<zm::FileLayer::UnsyncedWrite> writes_not_synced;
};

class Display;
class Screenshots;

class Session {
public:
    // `name` labels the session's messages and the window's title.
    Session(SessionSettings settings, SessionDrive drive, std::string name);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Opens the trace and the screenshots, keeping them
    // off the data file and its folder, and opens the display (`keys` tells
    // it how the program's boxes are answered); then checks that the
    // open-files limit leaves enough for the rest of the run. False, with
    // the reason said on the error stream, when one cannot be had.
    bool open(const BoxKeys& keys);

    // Has check called before the first write of each of the program's
    // streams that reaches a host file (see zm::MachineConfig::before_write).
    void guard_writes(std::function<bool(int fd)> check) {
        config_.before_write = std::move(check);
    }

    // Closes the display without a run: what the caller says next shows on
    // the ordinary terminal.
    void close_display();

    // Runs program on the machine and closes the display again, then says
    // what became of the trace and the screenshots.
    SessionResult run(const std::function<void()>& program);

private:
    struct FileCloser {
        void operator()(FILE* file) const { std::fclose(file); }
    };

    bool open_outputs(std::string& error);
    void report_setup_failure(const std::string& message) const;
    void report_outputs();

    SessionSettings settings_;
    SessionDrive drive_;
    std::string name_;
    zm::MachineConfig config_;
    std::unique_ptr<FILE, FileCloser> trace_;
    std::unique_ptr<Screenshots> screenshots_;
    std::unique_ptr<Display> display_;
};

// A session opened and the program run in it, for a program with nothing
// of its own to do in between.
SessionResult run_session(const SessionSettings& settings, const SessionDrive& drive,
                          const std::string& name, const BoxKeys& keys,
                          const std::function<void()>& program);

}  // namespace zh
