/*
 * Copies the parsed options into the settings of one run and reads the key script on the way, the
 * one step here that can fail. Failure travels as a non-empty error string, which becomes an empty
 * optional and then, for a main, a usage message on stderr and an exit status.
 */
#include "host/run/run_settings.h"

#include <cstdio>

#include "host/command_line/key_file.h"

namespace zh {

namespace {

SessionSettings session_settings(const HostOptions& options, std::string& error) {
    SessionSettings settings;
    settings.model = options.model;
    settings.graphics = options.graphics;
    // The settings returned here are only part filled; the caller sees the error and drops them.
    if (!key_script(options.keys, settings.keys, error)) return settings;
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

}  // namespace

std::optional<RunSettings> run_settings(const HostOptions& options, std::string& error) {
    RunSettings settings;
    DataFileSettings& data = settings.data;
    data.kind = options.kind;
    data.drive_c = options.drive_c;
    data.drive_c_given = options.drive_c_given;
    data.file = options.file;
    data.force = options.force;
    // A message left over from an earlier call would otherwise be taken below for a failure of
    // this one.
    error.clear();
    settings.session = session_settings(options, error);
    if (!error.empty()) return std::nullopt;
    settings.backup = !options.no_backup;
    settings.summary = !options.quiet;
    return settings;
}

std::optional<int> read_run_settings(const HostOptions& options, std::string_view program,
                                     RunSettings& settings) {
    std::string error;
    std::optional<RunSettings> made = run_settings(options, error);
    if (!made) {
        std::fputs(usage_message(program, error).c_str(), stderr);
        return zm::EXIT_USAGE;
    }
    // Reached only on success, so the caller's settings stay as they were when an exit status is
    // returned.
    settings = std::move(*made);
    return std::nullopt;
}

}  // namespace zh
