#include "host/run/zebfix_run.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "gfx/exit_codes.h"
#include "host/command_line/program_name.h"
#include "host/display/key_line.h"
#include "host/printable.h"
#include "host/records/appmgr_file.h"
#include "host/records/summary.h"
#include "host/run/backup.h"
#include "host/run/failure_hint.h"
#include "host/run/file_bytes.h"
#include "host/run/host_limits.h"
#include "host/run/host_path.h"
#include "host/run/open_failure_hint.h"
#include "host/run/run_drive.h"
#include "host/run/run_lock.h"
#include "host/run/session.h"
#include "machine/machine.h"
#include "shell/patch.h"
#include "system/host_calls.h"

namespace zh {

namespace {

namespace fs = std::filesystem;

int refuse(const std::string& message) {
    host_message(message);
    return zm::EXIT_MACHINE_ERROR;
}

// The program could open the user's file for update.
bool opens_for_update(const RunDrive& drive) {
    struct stat st {};
    return drive.user_fd.valid() && fstat(drive.user_fd.get(), &st) == 0 &&
           (st.st_mode & 0222) != 0 && ::access(drive.user_file.c_str(), W_OK) == 0;
}

// Another program holds a lock on the user's file, shared or exclusive, so
// a run's own lock would be refused. Only probed: the lock taken to find out
// is let go at once (a dry run never holds it).
bool in_use_elsewhere(int fd) {
    const zm::host_calls::LockResult probe = zm::host_calls::try_lock(fd, true);
    if (probe == zm::host_calls::LockResult::locked) zm::host_calls::unlock(fd);
    return probe == zm::host_calls::LockResult::busy;
}

// The file-size limit when it is below the user's file, which no copy can
// then pass; else empty.
std::string size_limit_note(const RunDrive& drive) {
    struct stat st {};
    if (!drive.user_fd.valid() || fstat(drive.user_fd.get(), &st) != 0) return {};
    const std::optional<rlim_t> limit = size_limit_below(st.st_size);
    if (!limit) return {};
    return "; the file-size limit (ulimit -f) of " + std::to_string(*limit) +
           " bytes is below the file's " + std::to_string(st.st_size);
}

// A run that may write the user's file.
bool may_write(const RunSettings& settings, const RunDrive& drive) {
    return settings.data.kind == RunKind::patch && opens_for_update(drive);
}

// The backup's name before its extension: APPMGR on a drive, else the
// given file's own name.
std::string backup_stem(const RunDrive& drive) {
    return drive.lone_file ? drive.user_file.stem().string() : std::string("APPMGR");
}

// Copies the user's file beside itself, proven and waiting for its name.
// The run already holds the file's lock, so no other run is writing it.
BackupResult back_up(const RunDrive& drive, Backup& backup, std::string& error) {
    const zm::UniqueFd source = drive.open_user_file();
    if (!source.valid()) {
        error = "cannot open " + drive.user_file.string() + ": " + error_text(errno);
        return BackupResult::failed;
    }
    const fs::path folder = drive.user_file.parent_path();
    if (!drive.user_folder_fd.valid()) {
        error = "cannot open " + folder.string() + ": " + error_text(drive.folder_errno);
        return BackupResult::failed;
    }
    return make_backup(source.get(), drive.user_file, drive.user_folder_fd.get(), folder,
                       backup_stem(drive), backup, error);
}

// The bytes of the user's file as they are now; false when they cannot be read.
bool user_file_bytes(const RunDrive& drive, std::vector<uint8_t>& bytes) {
    const zm::UniqueFd file = drive.open_user_file();
    mode_t mode = 0;
    std::string ignored;
    return file.valid() && read_open_file(file.get(), drive.user_file, bytes, mode, ignored);
}

// The backup before a run that may write the user's file, unless the
// owner does without one, and the file's bytes before the run, to tell
// afterwards whether the run changed it. False when the run must not
// start, with the refusal to say.
bool back_up_before_run(const RunSettings& settings, const RunDrive& drive,
                        std::optional<Backup>& backup, std::optional<std::vector<uint8_t>>& before,
                        std::string& refusal) {
    if (settings.backup) {
        std::string error;
        switch (back_up(drive, backup.emplace(), error)) {
            case BackupResult::ready:
                break;
            case BackupResult::failed:
                refusal = "no backup could be made, so the run did not start: " + error +
                          size_limit_note(drive) + " (--no-backup runs without one)";
                return false;
            case BackupResult::unproven:
                refusal = "the backup is not sound, so the run did not start: " + error +
                          "; the disk may be failing";
                return false;
        }
    }
    if (backup && backup->made) {
        before = backup->bytes;
    } else if (std::vector<uint8_t> bytes; user_file_bytes(drive, bytes)) {
        before = std::move(bytes);
    }
    return true;
}

SummaryKind summary_kind(RunKind kind) {
    switch (kind) {
        case RunKind::demo:
            return SummaryKind::demo;
        case RunKind::dry_run:
            return SummaryKind::dry_run;
        case RunKind::patch:
        case RunKind::list:
            break;
    }
    return SummaryKind::patch_run;
}

std::string summary_heading(RunKind kind, const RunDrive& drive) {
    if (kind == RunKind::demo)
        return "Demo: a sample " + std::string(APPMGR_PATH) +
               " alone on drive C:, in a temporary file that is not kept";
    const std::string file = printable_text(drive.user_file.string());
    if (kind == RunKind::dry_run) return "Dry run on a private copy of " + file;
    return "Data file: " + file;
}

// What the run left the owner with, as the data file's bytes tell it.
struct Outcome {
    bool unchanged = false;     // the file holds the bytes it held before the run
    bool replaced = false;      // its path names another file now
    std::string replaced_text;  // what that means, for the owner
};

std::string backup_note(RunKind kind, const RunDrive& drive, const std::optional<Backup>& backup,
                        const Outcome& outcome) {
    if (kind == RunKind::demo) return "No backup: the sample is not kept.";
    if (kind == RunKind::dry_run) {
        std::string note = "Nothing was written to " + printable_text(drive.user_file.string()) +
                           " and no backup was made.";
        // The copy could be patched; say so when the real file cannot be.
        if (!opens_for_update(drive))
            note += "\nA real run would stop with \"Could not open " + std::string(APPMGR_PATH) +
                    "\": " + printable_text(why_not_opened(drive)) + ".";
        else if (const zm::UniqueFd file = drive.open_user_file(); in_use_elsewhere(file.get()))
            note += "\nThe file is in use: " + lock_holder_text(file.get()) +
                    ", so a real run would stop before its backup; let it finish first.";
        return note;
    }
    std::string note;
    const std::string path = printable_text(backup ? backup->path.string() : std::string());
    if (!backup)
        note = "No backup was made (--no-backup).";
    else if (!backup->named)
        note = "No backup was kept: nothing was written to the data file.";
    else if (!backup->made)
        note = "Backup: " + path + " (it already held these bytes)";
    else
        note = "Backup: " + path;
    if (outcome.replaced) note += "\n" + outcome.replaced_text;
    return note;
}

// Where the file open at fd is known now: a path that names it, or empty
// when it has no name any more.
std::string where_now(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_nlink == 0) return {};
    const std::string link = zm::host_calls::path_of_open_file(fd);
    std::error_code ec;
    const std::string path = link.empty() ? link : fs::read_symlink(link, ec).string();
    if (ec || path.empty() || path.front() != '/' || path.ends_with(" (deleted)")) return {};
    return path;
}

// What the run left the owner with: whether the file holds its bytes from
// before the run, and whether its path still names the file patched.
Outcome settle(const DataFileSettings& settings, const RunDrive& drive,
               const std::optional<std::vector<uint8_t>>& before) {
    Outcome outcome;
    std::vector<uint8_t> now;
    outcome.unchanged = before && user_file_bytes(drive, now) && now == *before;
    if (settings.kind != RunKind::patch || !drive.user_fd.valid() ||
        path_names_user_file(settings, drive).value_or(true))
        return outcome;
    outcome.replaced = true;
    const std::string file = printable_text(drive.user_file.string());
    if (outcome.unchanged) {
        outcome.replaced_text = "The file at " + file +
                                " was replaced during the run and was not patched; this run "
                                "wrote nothing.";
        return outcome;
    }
    const std::string moved = where_now(drive.user_fd.get());
    outcome.replaced_text =
        "The file at " + file +
        " was replaced during the run and was not patched: the records above were written to "
        "the file that was there before, which " +
        (moved.empty() ? std::string("has no name any more") : "is now " + printable_text(moved)) +
        ".";
    return outcome;
}

std::string unchanged_line(const RunDrive& drive, const std::optional<Backup>& backup) {
    std::string line = drive.user_file.string() + " was not changed";
    if (backup && backup->made && !backup->named)
        line += "; no backup was kept, since nothing was written to it";
    return message_line(program_name(), line);
}

// The run's lock on the user's file, taken before anything else is done to
// it and held until the run returns. False when another holds it and the
// run must not start, with the refusal to say.
bool lock_the_file(const RunSettings& settings, RunDrive& drive, std::string& refusal) {
    switch (lock_for_the_run(drive.user_fd.get())) {
        case RunLock::held: {
            struct stat st {};
            if (fstat(drive.user_fd.get(), &st) == 0)
                drive.session.locked_by_host = zm::FileId{st.st_dev, st.st_ino};
            return true;
        }
        case RunLock::busy:
            // Without a backup the program meets the lock itself, and says so.
            if (!settings.backup) return true;
            refusal = drive.user_file.string() +
                      " is in use: " + lock_holder_text(drive.user_fd.get()) +
                      ", so this run did not start and made no backup; let it finish with the "
                      "file, then run again";
            return false;
        case RunLock::unavailable:
            // The program's own lock for update then fails too, and says so.
            return true;
    }
    return true;
}

// No data file to open: said before any box, as the program would say it
// once it came to open the file, with the hint. --force runs the program.
int no_data_file(const RunDrive& drive) {
    std::fprintf(stderr, "Fatal error: Could not open %s\n", APPMGR_PATH);
    FailureFacts facts;
    facts.status = EXIT_OPEN_FAILED;
    facts.drive = &drive;
    facts.open_failure = zm::OpenFailure{drive.drive_error, drive.open_errno};
    std::fputs(failure_hint(facts).c_str(), stderr);
    return EXIT_OPEN_FAILED;
}

}  // namespace

int run_zebfix(const RunSettings& settings) {
    const RunKind kind = settings.data.kind;

    // Prepare the drive: the user's file, a lone file or a private copy.
    // A file that does not look like the palmtop's is refused here.
    std::string error;
    RunDrive drive;
    if (!prepare_drive(settings.data, drive, error)) return refuse(error);
    if (!settings.data.force && kind != RunKind::demo && !drive.user_file_regular())
        return no_data_file(drive);
    // One run at a time on a file it may write, from here to its summary.
    if (may_write(settings, drive) && !lock_the_file(settings, drive, error)) return refuse(error);

    // Open the session: drive C: checked, the trace and the screenshots
    // opened, kept off the data file, and the display opened, so that
    // nothing can stop the run once the backup is made.
    Session session(settings.session, drive.session, "zebfix");
    if (!session.open(zebfix_box_keys(kind == RunKind::dry_run))) return zm::EXIT_MACHINE_ERROR;

    // Back up the file the program may write, now that the run is set up.
    std::optional<Backup> backup;
    std::optional<std::vector<uint8_t>> before;
    if (may_write(settings, drive) && !back_up_before_run(settings, drive, backup, before, error)) {
        session.close_display();  // so that the refusal shows on the terminal
        return refuse(error);
    }
    // The copy gets its name just before the program first writes the file.
    if (backup && backup->made) {
        struct stat st {};
        fstat(drive.user_fd.get(), &st);
        const zm::FileId user_file{st.st_dev, st.st_ino};
        session.guard_writes([&backup, user_file](int fd) {
            struct stat written {};
            if (fstat(fd, &written) != 0) return false;
            return zm::FileId{written.st_dev, written.st_ino} != user_file || backup->give_name();
        });
    }

    // Run the program on the display, with the records as they were before.
    RunSummary summary;
    summary.kind = summary_kind(kind);
    const bool read_before =
        read_appmgr_from(drive.open_patched(), drive.patched_file, summary.before, error);
    const SessionResult result = session.run([] { zebfix_main(); });
    if (!result.program_ran) return result.status;
    const Outcome outcome = settle(settings.data, drive, before);
    int status = result.status;
    if (outcome.replaced && status == 0) status = EXIT_FILE_REPLACED;

    // Report: the records it reached, then what went wrong in host terms.
    // The demo shows its sample whatever the answers; a real run reports
    // once the program has opened the file.
    if (settings.summary && read_before && (kind == RunKind::demo || result.files_opened > 0)) {
        if (!read_appmgr_from(drive.open_patched(), drive.patched_file, summary.after, error)) {
            host_message("after the run: " + error);
            summary.after = summary.before;
        }
        summary.status = result.status;  // how the program ended
        for (const zm::FileLayer::UnsyncedWrite& write : result.writes_not_synced)
            add_records_touched(write.offset, write.size, summary.not_on_disk);
        // The program closes the file only once it has been through every record.
        summary.every_record_reached = result.files_opened > 0 && result.files_open_at_exit == 0;
        summary.heading = summary_heading(kind, drive);
        summary.closing = backup_note(kind, drive, backup, outcome);
        print_summary(stdout, summary);
    }
    FailureFacts facts;
    facts.status = result.status;
    facts.drive = &drive;
    facts.script_keys = settings.session.keys.size();
    facts.write_not_read_back = result.writes_not_read_back > 0;
    if (!result.writes_not_synced.empty()) facts.sync_error = result.writes_not_synced[0].error;
    if (backup && backup->named) facts.backup = backup->path;
    facts.no_backup = !settings.backup;
    facts.open_failure = result.open_failure;
    // A write refused for want of the backup's name is that, not a disk's failure.
    if (backup && !backup->naming_error.empty())
        host_message(backup->naming_error +
                     ", so the program's write was refused: nothing was written");
    else
        std::fputs(failure_hint(facts).c_str(), stderr);
    if (outcome.unchanged && settings.summary)
        std::fputs(unchanged_line(drive, backup).c_str(), stderr);
    if (outcome.replaced) host_message(outcome.replaced_text);
    return status;
}

}  // namespace zh
