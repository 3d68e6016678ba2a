// The simulated handheld: graphics service, BIOS keyboard and
// identification, DOS (INT 21h, the environment, drive C:, files, child
// programs) and the heap, behind the platform interface. A test owns one and throws it away;
// while it lives it is the installed platform backend.
#pragma once

#include <sys/types.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "machine/drive.h"
#include "machine/far_memory.h"
#include "machine/file_layer.h"
#include "machine/gfx_service.h"
#include "machine/heap.h"
#include "machine/machine_types.h"
#include "machine/screen.h"
#include "platform/platform.h"

// Runs fn and catches the MachineExit that ends a run: true, with its
// status, when one did. Machine::run's catch; see machine.cpp.
extern "C" bool zeb_machine_run_caught(const std::function<void()>* fn, int* status);

namespace zm {

struct PlacedFile {
    std::string dos_path;
    std::filesystem::path host_path;
};

// A host file by its identity, whatever path reaches it.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileId&) const = default;
};

// Why the program could not open a file: the drive's reason (none when the
// file opened but its lock for update was refused, or when no DOS handle
// was free to open it with), the host's error where the open itself failed,
// and whether another program holds a lock on it.
struct OpenFailure {
    DriveError reason = DriveError::none;
    int host_errno = 0;
    bool in_use = false;
};

struct MachineConfig {
    // The host directory that is drive C:; empty for a drive with nothing on it.
    std::filesystem::path drive_c = ".";
    Model model = Model::hp100;
    GraphicsPresence graphics = GraphicsPresence::present;
    // Environment the program sees; the host fills it from its own. The
    // machine keeps it as DOS does (see dos_environment).
    std::map<std::string, std::string> env;
    // In-process runs: plat_exit throws MachineExit instead of ending the
    // process, so tests and fuzzers get control back.
    bool exit_throws = true;
    // With exit_throws: plat_exit goes back to Machine::run in one jump
    // instead, leaving the frames between without unwinding them. Only for
    // a program whose frames hold nothing to release, as the program's
    // plain records do: the jump costs a few instructions where the
    // unwinding reads the unwind tables of every frame.
    bool exit_jumps = false;
    // The executable's name, which starts the machine's own messages.
    std::string program_name = "zebfix";
    // A host file presented at a DOS path, whatever drive C: holds there
    // (zebfix --file and the private copies of --dry-run and --demo).
    std::optional<PlacedFile> placed_file;
    // The key every key wait gets that the key script does not answer; the
    // interactive device is then only shown the screen (zebfix --yes).
    std::optional<uint16_t> unanswered_key;
    // A file the host holds an exclusive lock on for the whole run (zebfix's
    // data file): the program's open for update counts that lock as its own
    // instead of taking a second one, which the host's would refuse.
    std::optional<FileId> locked_by_host;
    // Called with a host file's descriptor before the first write of each
    // stream that reaches it (and before an open truncates it); false
    // fails that write, with nothing written.
    std::function<bool(int fd)> before_write;
};

// Thrown by plat_exit when MachineConfig::exit_throws is set.
struct MachineExit {
    int status;
};

// One text request (service 0Fh) as the program made it: where, in which
// font, and the string up to its terminator. A display that shows the screen
// as characters checks each against the framebuffer before it believes it.
struct DrawnText {
    int x = 0, y = 0;
    uint16_t font = 0;
    std::string text;
};

// An interactive keyboard and screen (a window or a terminal).
class KeyDevice {
public:
    virtual ~KeyDevice() = default;
    // Shows the screen as it is now.
    virtual void show(const Screen& screen) = 0;
    // Waits for a key word; false when the user closed the device.
    virtual bool wait_key(uint16_t& key) = 0;
    // Whether a key is waiting, without taking it.
    virtual bool key_waiting() = 0;
};

class Machine : public PlatformBackend {
public:
    explicit Machine(MachineConfig config = {});
    ~Machine() override;
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    Screen& screen() { return screen_; }
    const Screen& screen() const { return screen_; }
    GfxService& graphics() { return gfx_; }
    Heap& heap() { return heap_; }
    FileLayer& files() { return files_; }

    // Keys: the script first, then the attached device.
    void add_keys(std::span<const uint16_t> keys);
    void attach_keyboard(KeyDevice* device) { device_ = device; }
    size_t keys_left() const { return script_.size(); }

    // Trace of every interrupt request (an INT= line) and every DOS call
    // through the platform (a DOS line), in call order: kept in memory
    // and/or written to a stream. Off until asked for.
    void keep_trace(bool keep) {
        keep_trace_ = keep;
        update_watched();
    }
    void trace_to(FILE* stream) {
        trace_stream_ = stream;
        update_watched();
    }
    const std::vector<std::string>& trace() const { return trace_; }
    void clear_trace() { trace_.clear(); }
    // The text requests since graphics mode was last set, oldest first, kept
    // once asked for; a request drawn again at the same place in the same
    // font replaces the earlier one, and only the latest MAX_DRAWN_TEXTS stay.
    static constexpr size_t MAX_DRAWN_TEXTS = 256;
    void keep_texts(bool keep) {
        keep_texts_ = keep;
        update_watched();
    }
    const std::vector<DrawnText>& drawn_texts() const { return drawn_texts_; }

    // Interrupt requests made so far, traced or not.
    uint64_t requests() const { return requests_; }

    // As DOS's SET: the name in upper case, an empty value unsets it.
    void set_env(const std::string& name, const std::string& value);
    void unset_env(const std::string& name) { set_env(name, ""); }
    // The DOS error code of the last DOS call that failed (as a DOS C
    // library keeps it in _doserrno), 0 before any failed.
    int dos_error() const { return dos_error_; }
    // Host paths of the child programs run, in order.
    const std::vector<std::filesystem::path>& spawned() const { return spawned_; }
    // Why the program's last open of a file that failed did, if one did.
    const std::optional<OpenFailure>& open_failure() const { return open_failure_; }
    // How many files the program opened successfully (the NUL device's
    // among them).
    size_t files_opened() const { return files_opened_; }
    // How many of them were still open when the program exited (0 when it
    // returned without exiting).
    size_t files_open_at_exit() const { return files_open_at_exit_; }

    // The error stream is captured into memory unless it goes to stderr.
    void capture_stderr();
    std::string captured_stderr();
    // The screen mode (3 text, 6 graphics) in force at each write that
    // reached the captured error stream, in order.
    const std::vector<int>& modes_at_error_writes() const { return stderr_modes_; }

    // Hooks: before each wait for a key, and at the process end.
    std::function<void(const Screen&)> on_key_wait;
    std::function<void(const Screen&, int status)> on_exit;

    // The status passed to plat_exit, once it was called.
    std::optional<int> exit_status() const { return exit_status_; }

    // Runs fn (the program, or part of it) and gives the exit status it
    // ended with, or nothing when it returned without exiting.
    std::optional<int> run(const std::function<void()>& fn);

    // PlatformBackend
    void int86(int intno, Regs& regs, SRegs& segs, uint16_t bp) override;
    FarAddr far_address(const void* buffer, size_t size) override;
    void* alloc(size_t size) override;
    void release(void* block) override;
    const char* getenv(const char* name) override;
    int spawn(const char* dos_path) override;
    int file_exists(const char* dos_path) override;
    FILE* fopen(const char* dos_path, const char* mode) override;
    size_t fread(void* buffer, size_t size, size_t count, FILE* stream) override;
    size_t fwrite(const void* buffer, size_t size, size_t count, FILE* stream) override;
    int fseek(FILE* stream, long offset, int whence) override;
    long ftell(FILE* stream) override;
    int fflush(FILE* stream) override;
    int fclose(FILE* stream) override;
    FILE* error_stream() override;
    [[noreturn]] void exit(int status) override;

private:
    bool graphics_present() const;
    // One request to the service its vector reaches.
    void serve(int intno, Regs& regs, SRegs& segs, uint16_t bp);
    // A request that is traced or whose text is kept: apart from int86, so
    // that other requests pay nothing for either.
    [[gnu::noinline]] void watched_request(int intno, Regs& regs, SRegs& segs, uint16_t bp);
    void update_watched() { watched_ = tracing() || keep_texts_; }
    // Opens the regular file a DOS path names: the placed file, else the
    // drive's.
    DriveEntry open_entry(const char* dos_path, int flags) const;
    void keyboard(Regs& regs);
    void identify(Regs& regs);
    void dos_call(Regs& regs);
    // The normal process exit, for the program's exit and the machine's own.
    [[noreturn]] void end_process(int status);
    // A failed DOS call: the DOS error and the errno that goes with it.
    void fail_dos(int error);
    FILE* open_stream(const char* dos_path, const char* mode);
    // Whether the program has a DOS handle left for a file or child program.
    bool handle_free() const;
    void close_null_streams();
    int run_child(const char* dos_path);
    bool tracing() const { return keep_trace_ || trace_stream_; }
    void trace_line(std::string line);
    // "stream 1": streams are numbered from 1 in the order they opened.
    std::string stream_name(FILE* stream) const;
    uint16_t read_key();  // waits; ends the process when no key can come
    bool key_waiting();

    MachineConfig config_;
    Screen screen_;
    FarMemory memory_;
    GfxService gfx_;
    Heap heap_;
    FileLayer files_;
    Drive drive_;
    std::deque<uint16_t> script_;
    size_t script_keys_given_ = 0;
    KeyDevice* device_ = nullptr;
    void keep_text(const Regs& in, uint16_t es);

    bool keep_texts_ = false;
    // Whether requests are traced or their texts kept (see watched_request).
    bool watched_ = false;
    std::vector<DrawnText> drawn_texts_;
    bool keep_trace_ = false;
    FILE* trace_stream_ = nullptr;
    std::vector<std::string> trace_;
    uint64_t requests_ = 0;
    std::vector<std::filesystem::path> spawned_;
    size_t files_opened_ = 0;
    std::optional<OpenFailure> open_failure_;
    size_t files_open_at_exit_ = 0;
    // The program's open streams, each with its number; each holds one of
    // its DOS handles, so there are never more than a few: plain lists.
    std::vector<std::pair<FILE*, int>> stream_numbers_;
    std::vector<FILE*> null_streams_;
    int streams_numbered_ = 0;
    int dos_error_ = 0;
    bool tsr_installed_ = false;
    FILE* stderr_capture_ = nullptr;
    std::string stderr_text_;
    std::vector<int> stderr_modes_;
    std::optional<int> exit_status_;
    // Where plat_exit jumps to while a run with exit_jumps is on.
    std::jmp_buf* exit_jump_ = nullptr;
    std::optional<int> run_jumping(const std::function<void()>& fn);
    PlatformBackend* previous_backend_ = nullptr;
};

}  // namespace zm
