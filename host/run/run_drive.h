// Drive C: for one zebfix run and where its data file is: the drive's own
// C:\_DAT\APPMGR.DAT, a lone file given with --file (on an otherwise empty
// drive), or, for --dry-run and --demo, a private copy that the program
// patches in place of any real file.
//
// The user's file is opened once, as the machine would open it, and the
// program is given that very file: the backup, the summary and the patch
// all see one file, whatever is renamed or relinked on the host meanwhile.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "host/run/private_file.h"
#include "host/run/run_settings.h"
#include "host/run/session.h"
#include "machine/drive.h"
#include "system/unique_fd.h"

namespace zh {

struct RunDrive {
    SessionDrive session;  // what the machine is given
    // The user's data file by its host path: the file found on the drive (or
    // given with --file), else where it was looked for. Empty for the demo.
    std::filesystem::path user_file;
    bool lone_file = false;  // given with --file
    // --file's path as given (made absolute); user_file is the file it
    // leads to once its final links are followed.
    std::filesystem::path given_file;
    // What --file's path reached, by its status (0 when it reached
    // nothing), and that file's link count.
    mode_t reached_kind = 0;
    nlink_t reached_links = 0;
    // --file reached a file that no folder holds under a name.
    bool unnamed = false;
    // Why the drive did not open the file as a regular one, if it did not.
    zm::DriveError drive_error = zm::DriveError::none;
    // Where the drive's walk to its data file stopped, when it found none
    // (the walk the machine's own open makes).
    zm::WalkStop drive_stop;
    int open_errno = 0;              // the host's error when opening the user's file failed
    bool current_directory = false;  // no --drive-c or --file: "." is drive C:
    // The host path the program's file is known by in the summary: the
    // user's file, or the private copy's; empty when there is none.
    std::filesystem::path patched_file;

    // The user's file opened for reading: the one the program patches;
    // invalid when there is none or it cannot be opened (errno says why).
    zm::UniqueFd open_user_file() const;
    // The same for the file the program patches (the user's or a copy).
    zm::UniqueFd open_patched() const;

    zm::UniqueFd user_fd;  // the user's file as found; kept open for the run
    // It is a regular file the program can reach (on the drive, or given).
    bool user_file_regular() const { return user_fd.valid(); }
    // The folder it was found in (the drive's _DAT, or a lone file's own),
    // opened with it: the backup goes there, whatever is renamed meanwhile.
    zm::UniqueFd user_folder_fd;
    int folder_errno = 0;  // the host's error when opening that folder failed
    PrivateFile private_copy;
};

// Whether dir can serve as drive C: (an existing, readable directory).
bool check_drive(const std::filesystem::path& dir, std::string& error);

// Finds and opens the data file the settings name (drive C:'s own, or a
// lone file's), without setting up anything else; false with a message
// when drive C: cannot be used.
bool find_data_file(const DataFileSettings& settings, RunDrive& drive, std::string& error);

// Why the data file found is not run on without --force (it does not look
// like an application manager file); empty when it may be, or when there is
// no regular file to look at. With `forced` (--force), the same said as a
// note that the run goes ahead.
std::string not_appmgr_refusal(const RunDrive& drive, bool forced = false);

// Whether the data file's path, reached again as the run first reached it,
// still leads to the very file the run opened (the same device and inode);
// nothing when the host could not tell (out of descriptors).
std::optional<bool> path_names_user_file(const DataFileSettings& settings, const RunDrive& drive);

// Sets up the drive the settings ask for; false with a message when a
// private copy cannot be made, the drive cannot be used, or the data file
// is refused (see not_appmgr_refusal).
bool prepare_drive(const DataFileSettings& settings, RunDrive& drive, std::string& error);

}  // namespace zh
