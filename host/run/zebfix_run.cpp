#include "host/run/zebfix_run.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "host/display/key_line.h"
#include "host/printable.h"
#include "host/records/appmgr_file.h"
#include "host/records/summary.h"
#include "host/run/backup.h"
#include "host/run/failure_hint.h"
#include "host/run/file_bytes.h"
#include "host/run/host_limits.h"
#include "host/run/run_drive.h"
#include "host/run/session.h"
#include "machine/host_calls.h"
#include "machine/machine.h"
#include "shell/patch.h"

namespace zh {

namespace {

namespace fs = std::filesystem;

int refuse(const std::string& message) {
    std::fprintf(stderr, "zebfix: %s\n", printable_text(message).c_str());
    return zm::EXIT_MACHINE_ERROR;
}

// The program could open the user's file for update.
bool opens_for_update(const RunDrive& drive) {
    struct stat st {};
    return drive.user_fd.valid() && fstat(drive.user_fd.get(), &st) == 0 &&
           (st.st_mode & 0222) != 0 && ::access(drive.user_file.c_str(), W_OK) == 0;
}

// Another program holds a lock on the user's file, shared or exclusive, so
// the program's own lock for update would be refused. Only probed: the lock
// taken to find out is let go at once.
bool in_use_elsewhere(int fd) {
    const zm::host_calls::LockResult probe = zm::host_calls::try_lock(fd, true);
    if (probe == zm::host_calls::LockResult::locked) zm::host_calls::unlock(fd);
    return probe == zm::host_calls::LockResult::busy;
}

// The file-size limit when it is below the user's file, which no copy can
// then pass; else empty.
std::string size_limit_note(const RunDrive& drive) {
    struct rlimit limit {};
    struct stat st {};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        !drive.user_fd.valid() || fstat(drive.user_fd.get(), &st) != 0 ||
        static_cast<rlim_t>(st.st_size) <= limit.rlim_cur)
        return {};
    return "; the file-size limit (ulimit -f) of " + std::to_string(limit.rlim_cur) +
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

// What became of the backup before a run.
enum class BackupOutcome { made, in_use, failed };

// Copies the user's file beside itself. A file another program has locked
// for update may be half written, and could be patched once that program
// is done: it is not copied, and the run does not start. The lock is only
// probed, never held, so no other run ever finds this one's backup in its
// way.
BackupOutcome back_up(const RunDrive& drive, Backup& backup, std::string& error) {
    const zm::UniqueFd source = drive.open_user_file();
    if (!source.valid()) {
        error = "cannot open " + drive.user_file.string() + ": " + error_text(errno);
        return BackupOutcome::failed;
    }
    if (in_use_elsewhere(source.get())) return BackupOutcome::in_use;
    const fs::path folder = drive.user_file.parent_path();
    if (!drive.user_folder_fd.valid()) {
        error = "cannot open " + folder.string() + ": " + error_text(drive.folder_errno);
        return BackupOutcome::failed;
    }
    return make_backup(source.get(), drive.user_file, drive.user_folder_fd.get(), folder,
                       backup_stem(drive), backup, error)
               ? BackupOutcome::made
               : BackupOutcome::failed;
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
            case BackupOutcome::made:
                break;
            // Without a backup the program would meet the same lock.
            case BackupOutcome::in_use:
                refusal = drive.user_file.string() +
                          " is in use: another program holds a lock on it, so the run "
                          "did not start; let that program finish with it, then run again";
                return false;
            case BackupOutcome::failed:
                refusal = "no backup could be made, so the run did not start: " + error +
                          size_limit_note(drive) + " (--no-backup runs without one)";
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
    bool unchanged = false;       // the file holds the bytes it held before the run
    bool backup_removed = false;  // this run's backup went, since it was not needed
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
        else if (in_use_elsewhere(drive.open_user_file().get()))
            note +=
                "\nThe file is in use: another program has it locked, so a real run would "
                "stop before its backup; let that program finish with it first.";
        return note;
    }
    if (!backup) return "No backup was made (--no-backup).";
    const std::string path = printable_text(backup->path.string());
    if (outcome.backup_removed) return "No backup was kept: the data file was not changed.";
    if (!backup->made) return "Backup: " + path + " (it already held these bytes)";
    return "Backup: " + path;
}

// A run that left the file as it was needs no backup of it: the one this
// run made goes again, once it is known to be the very file it wrote.
Outcome settle(const RunDrive& drive, const std::optional<std::vector<uint8_t>>& before,
               const std::optional<Backup>& backup) {
    Outcome outcome;
    std::vector<uint8_t> now;
    if (!before || !user_file_bytes(drive, now) || now != *before) return outcome;
    outcome.unchanged = true;
    outcome.backup_removed = backup && backup->made && backup->bytes == now &&
                             remove_backup(*backup, drive.user_folder_fd.get());
    return outcome;
}

std::string unchanged_line(const RunDrive& drive, const std::optional<Backup>& backup,
                           const Outcome& outcome) {
    std::string line = "zebfix: " + printable_text(drive.user_file.string()) + " was not changed";
    if (outcome.backup_removed)
        line += "; the backup this run made of it, " +
                printable_text(backup->path.filename().string()) + ", was removed";
    return line + "\n";
}

}  // namespace

int run_zebfix(const HostOptions& options) {
    // Read the options: what the drive, the session and the report need.
    const RunSettings settings = run_settings(options);
    const RunKind kind = settings.data.kind;

    // Prepare the drive: the user's file, a lone file or a private copy.
    // A file that does not look like the palmtop's is refused here.
    std::string error;
    RunDrive drive;
    if (!prepare_drive(settings.data, drive, error)) return refuse(error);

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

    // Run the program on the display, with the records as they were before.
    RunSummary summary;
    summary.kind = summary_kind(kind);
    const bool read_before =
        read_appmgr_from(drive.open_patched(), drive.patched_file, summary.before, error);
    const SessionResult result = session.run([] { zebfix_main(); });
    if (!result.program_ran) return result.status;
    const Outcome outcome = settle(drive, before, backup);

    // Report: the records it reached, then what went wrong in host terms.
    // The demo shows its sample whatever the answers; a real run reports
    // once the program has opened the file.
    if (settings.summary && read_before && (kind == RunKind::demo || result.files_opened > 0)) {
        if (!read_appmgr_from(drive.open_patched(), drive.patched_file, summary.after, error)) {
            std::fprintf(stderr, "zebfix: after the run: %s\n", printable_text(error).c_str());
            summary.after = summary.before;
        }
        summary.status = result.status;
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
    if (backup && !outcome.backup_removed) facts.backup = backup->path;
    facts.no_backup = !settings.backup;
    facts.open_failure = result.open_failure;
    std::fputs(failure_hint(facts).c_str(), stderr);
    if (outcome.unchanged) std::fputs(unchanged_line(drive, backup, outcome).c_str(), stderr);
    return result.status;
}

}  // namespace zh
