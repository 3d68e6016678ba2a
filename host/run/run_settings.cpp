#include "host/run/run_settings.h"

namespace zh {

SessionSettings session_settings(const HostOptions& options) {
    SessionSettings settings;
    settings.model = options.model;
    settings.graphics = options.graphics;
    settings.keys = options.keys;
    settings.enter_answers_waits = options.yes;
    settings.crash_after_bytes = options.crash_after_bytes;
    settings.misplace_write = options.misplace_write;
    settings.fail_sync = options.fail_sync;
    settings.trace_file = options.trace_file;
    settings.screenshots_dir = options.screenshots_dir;
    settings.display = options.display;
    settings.scale = options.scale;
    return settings;
}

RunSettings run_settings(const HostOptions& options) {
    RunSettings settings;
    DataFileSettings& data = settings.data;
    if (options.demo)
        data.kind = RunKind::demo;
    else if (options.dry_run)
        data.kind = RunKind::dry_run;
    data.drive_c = options.drive_c;
    data.drive_c_given = options.drive_c_given;
    data.file = options.file;
    data.force = options.force;
    data.listing = options.list;
    settings.session = session_settings(options);
    settings.backup = !options.no_backup;
    settings.summary = !options.quiet;
    return settings;
}

}  // namespace zh
