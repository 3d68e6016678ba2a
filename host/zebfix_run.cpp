#include "host/zebfix_run.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/answer_keys.h"
#include "host/appmgr_file.h"
#include "host/backup.h"
#include "host/failure_hint.h"
#include "host/printable.h"
#include "host/run_drive.h"
#include "host/session.h"
#include "host/summary.h"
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
bool may_write(const HostOptions& options, const RunDrive& drive) {
    return !options.demo && !options.dry_run && opens_for_update(drive);
}

// The backup's name before its extension: APPMGR on a drive, else the
// given file's own name.
std::string backup_stem(const HostOptions& options, const RunDrive& drive) {
    return options.file ? drive.user_file.stem().string() : std::string("APPMGR");
}

// What became of the backup before a run.
enum class BackupOutcome { made, in_use, failed };

// Copies the user's file beside itself. A file another program has locked
// for update may be half written, and could be patched once that program
// is done: it is not copied, and the run does not start. The lock is only
// probed, never held, so no other run ever finds this one's backup in its
// way.
BackupOutcome back_up(const HostOptions& options, const RunDrive& drive, Backup& backup,
                      std::string& error) {
    const zm::UniqueFd source = drive.open_user_file();
    if (in_use_elsewhere(source.get())) return BackupOutcome::in_use;
    const fs::path folder = drive.user_file.parent_path();
    if (!drive.user_folder_fd.valid()) {
        error = "cannot open " + folder.string();
        return BackupOutcome::failed;
    }
    return make_backup(source.get(), drive.user_file, drive.user_folder_fd.get(), folder,
                       backup_stem(options, drive), backup, error)
               ? BackupOutcome::made
               : BackupOutcome::failed;
}

SummaryKind summary_kind(const HostOptions& options) {
    if (options.demo) return SummaryKind::demo;
    return options.dry_run ? SummaryKind::dry_run : SummaryKind::patch_run;
}

std::string summary_heading(const HostOptions& options, const RunDrive& drive) {
    if (options.demo)
        return "Demo: a sample " + std::string(APPMGR_PATH) +
               " alone on drive C:, in a temporary file that is not kept";
    const std::string file = printable_text(drive.user_file.string());
    if (options.dry_run) return "Dry run on a private copy of " + file;
    return "Data file: " + file;
}

std::string backup_note(const HostOptions& options, const RunDrive& drive,
                        const std::optional<Backup>& backup) {
    if (options.demo) return "No backup: the sample is not kept.";
    if (options.dry_run) {
        std::string note = "Nothing was written to " + printable_text(drive.user_file.string()) +
                           " and no backup was made.";
        // The copy could be patched; say so when the real file cannot be.
        if (!opens_for_update(drive))
            note += "\nA real run would stop with \"Could not open " + std::string(APPMGR_PATH) +
                    "\": " + printable_text(why_not_opened(drive)) + ".";
        else if (in_use_elsewhere(drive.open_user_file().get()))
            note += "\nThe file is in use: another program has it locked, so a real run would "
                    "stop before its backup; let that program finish with it first.";
        return note;
    }
    if (!backup) return "No backup was made (--no-backup).";
    const std::string path = printable_text(backup->path.string());
    if (!backup->made) return "Backup: " + path + " (it already held these bytes)";
    return "Backup: " + path;
}

}  // namespace

int run_zebfix(const HostOptions& options) {
    // Prepare the drive: the user's file, a lone file or a private copy.
    std::string error;
    RunDrive drive;
    if (!prepare_drive(options, drive, error)) return refuse(error);

    // Back up the file the program may write, once the run is set up.
    std::optional<Backup> backup;
    if (!options.no_backup && may_write(options, drive)) {
        drive.session.before_program = [&] {
            switch (back_up(options, drive, backup.emplace(), error)) {
                case BackupOutcome::made: return true;
                // Without a backup the program would meet the same lock.
                case BackupOutcome::in_use:
                    refuse(drive.user_file.string() +
                           " is in use: another program holds a lock on it, so the run did "
                           "not start; let that program finish with it, then run again");
                    return false;
                case BackupOutcome::failed:
                    refuse("no backup could be made, so the run did not start: " + error +
                           size_limit_note(drive) + " (--no-backup runs without one)");
                    return false;
            }
            return false;
        };
    }
    if (drive.lone_file) drive.session.lone_file = drive.user_file;

    // Run the program, with the records as they were before.
    RunSummary summary;
    summary.kind = summary_kind(options);
    const bool read_before =
        read_appmgr_from(drive.open_patched(), drive.patched_file, summary.before, error);
    const SessionResult result =
        run_session(options, drive.session, "zebfix", ZEBFIX_ANSWER_KEYS, [] { zebfix_main(); });
    if (!result.program_ran) return result.status;

    // Report: the records it reached, then what went wrong in host terms.
    // The demo shows its sample whatever the answers; a real run reports
    // once the program has opened the file.
    if (!options.quiet && read_before && (options.demo || result.files_opened > 0)) {
        if (!read_appmgr_from(drive.open_patched(), drive.patched_file, summary.after, error)) {
            std::fprintf(stderr, "zebfix: after the run: %s\n", printable_text(error).c_str());
            summary.after = summary.before;
        }
        summary.status = result.status;
        summary.heading = summary_heading(options, drive);
        summary.closing = backup_note(options, drive, backup);
        print_summary(stdout, summary);
    }
    const FailureFacts facts{result.status, &drive, options.keys.size()};
    std::fputs(failure_hint(facts).c_str(), stderr);
    return result.status;
}

}  // namespace zh
