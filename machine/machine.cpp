#include "machine/machine.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "machine/dos.h"
#include "machine/null_device.h"
#include "machine/trace.h"
#include "system/ascii.h"
#include "system/host_calls.h"
#include "system/regular_file.h"

namespace zm {

namespace {

constexpr int INT_IDENTIFY = 0x15;
constexpr int INT_DOS = 0x21;
constexpr int INT_KEYBOARD = 0x16;
constexpr int INT_GRAPHICS = 0x5F;

// The HP identification call and its answers.
constexpr uint16_t IDENTIFY = 0x4DD4;
constexpr uint16_t IDENTIFY_HP = 0x4850;  // 'H' in BH, 'P' in BL
constexpr uint16_t IDENTIFY_95LX = 0x0101;
constexpr uint16_t IDENTIFY_100LX = 0x0102;

// The text a service 0Fh request draws, for the trace.
std::string request_text(const FarMemory& memory, FarAddr addr) {
    const std::span<const uint8_t> bytes = memory.bytes_from(addr);
    return std::string(bytes.begin(), std::find(bytes.begin(), bytes.end(), 0));
}

// Whether two DOS paths name the same file of drive C:, once DOS has read
// them.
bool same_dos_path(std::string_view a, std::string_view b) {
    const std::optional<std::vector<std::string>> left = dos_names(a), right = dos_names(b);
    return left && right && !left->empty() && *left == *right &&
           std::find(left->begin(), left->end(), "") == left->end();
}

// The DOS version each model's DOS answers: the 95LX has MS-DOS 3.22 in ROM,
// the 100LX MS-DOS 5.0, and elsewhere the machine is a DOS 5.
struct DosVersion {
    uint8_t major, minor;
};
DosVersion dos_version(Model model) {
    return model == Model::hp95 ? DosVersion{3, 22} : DosVersion{5, 0};
}

const char* whence_name(int whence) {
    switch (whence) {
        case SEEK_SET:
            return "start";
        case SEEK_CUR:
            return "current";
        case SEEK_END:
            return "end";
    }
    return "?";
}

// Opens a host file given by its path: only a regular file, and one that is
// still the file looked at (a device or FIFO is never opened).
DriveEntry open_host_file(const std::filesystem::path& path, int flags) {
    struct stat looked {};
    if (::stat(path.c_str(), &looked) != 0) return DriveEntry::failed(DriveError::not_found);
    if ((flags & O_CREAT) && (flags & O_EXCL)) return DriveEntry::failed(DriveError::exists);
    if (!S_ISREG(looked.st_mode)) return DriveEntry::failed(DriveError::wrong_kind);
    if ((flags & O_ACCMODE) != O_RDONLY && (looked.st_mode & 0222) == 0)
        return DriveEntry::failed(DriveError::read_only);
    RegularFile file = open_regular(AT_FDCWD, path.c_str(), flags, &looked);
    if (file.status == OpenStatus::not_regular || file.status == OpenStatus::swapped)
        return DriveEntry::failed(DriveError::wrong_kind);
    if (!file.opened()) return DriveEntry::failed(DriveError::host_error, file.error);
    DriveEntry entry;
    entry.fd = std::move(file.fd);
    entry.status = file.info;
    entry.host_path = path;
    return entry;
}

}  // namespace

Machine::Machine(MachineConfig config)
    : config_(std::move(config)), gfx_(screen_, memory_), drive_(config_.drive_c) {
    config_.env = dos_environment(config_.env);
    files_.guard_writes(config_.before_write);
    previous_backend_ = plat_backend();
    plat_install(this);
}

Machine::~Machine() {
    close_null_streams();
    if (stderr_capture_) std::fclose(stderr_capture_);
    if (plat_backend() == this) plat_install(previous_backend_);
}

bool Machine::graphics_present() const {
    return config_.graphics == GraphicsPresence::present ||
           (config_.graphics == GraphicsPresence::tsr && tsr_installed_);
}

void Machine::add_keys(std::span<const uint16_t> keys) {
    script_.insert(script_.end(), keys.begin(), keys.end());
    script_keys_given_ += keys.size();
}

DriveEntry Machine::open_entry(const char* dos_path, int flags) const {
    const std::optional<PlacedFile>& placed = config_.placed_file;
    if (placed && same_dos_path(dos_path, placed->dos_path))
        return open_host_file(placed->host_path, flags);
    // A drive without a directory holds only its placed file.
    if (config_.drive_c.empty()) return DriveEntry::failed(DriveError::not_found);
    return drive_.open_file(dos_path, flags);
}

inline void Machine::serve(int intno, Regs& regs, SRegs& segs, uint16_t bp) {
    switch (intno) {
        case INT_GRAPHICS:  // the handheld's graphics service, when resident
            if (graphics_present()) gfx_.handle(regs, segs, bp);
            break;
        case INT_KEYBOARD:  // BIOS keyboard
            keyboard(regs);
            break;
        case INT_IDENTIFY:  // BIOS system services: the HP identification call
            identify(regs);
            break;
        case INT_DOS:
            dos_call(regs);
            break;
        default:  // nothing installed: every register stays as it was
            break;
    }
}

void Machine::int86(int intno, Regs& regs, SRegs& segs, uint16_t bp) {
    ++requests_;
    if (watched_) {
        watched_request(intno, regs, segs, bp);
        return;
    }
    serve(intno, regs, segs, bp);
}

void Machine::watched_request(int intno, Regs& regs, SRegs& segs, uint16_t bp) {
    const Regs in = regs;
    const uint16_t es_in = segs.es;
    if (keep_texts_ && intno == INT_GRAPHICS && graphics_present()) keep_text(in, es_in);
    serve(intno, regs, segs, bp);
    if (!tracing()) return;
    std::string line = format_trace(intno, in, bp, es_in, regs, segs.es);
    if (intno == INT_GRAPHICS && (in.ax >> 8) == 0x0F) {
        line += " TEXT=\"" + escape_trace_text(request_text(memory_, {es_in, in.di})) + "\"";
    }
    trace_line(std::move(line));
}

void Machine::trace_line(std::string line) {
    if (trace_stream_) {
        std::fputs(line.c_str(), trace_stream_);
        std::fputc('\n', trace_stream_);
    }
    if (keep_trace_) trace_.push_back(std::move(line));
}

void Machine::keep_text(const Regs& in, uint16_t es) {
    // Kept before the request runs, so the font is the one it draws in.
    // The machine has no other screen than the one mode 6 clears.
    const uint8_t service = in.ax >> 8;
    if (service == 0x00 && (in.ax & 0xFF) == 0x06) drawn_texts_.clear();
    if (service != 0x0F) return;
    DrawnText drawn{static_cast<int16_t>(in.cx), static_cast<int16_t>(in.dx), gfx_.settings().font,
                    request_text(memory_, {es, in.di})};
    // An edit field redraws its text after every key: keep the list short.
    std::erase_if(drawn_texts_, [&](const DrawnText& old) {
        return old.x == drawn.x && old.y == drawn.y && old.font == drawn.font &&
               old.text.size() <= drawn.text.size();
    });
    if (drawn_texts_.size() == MAX_DRAWN_TEXTS) drawn_texts_.erase(drawn_texts_.begin());
    drawn_texts_.push_back(std::move(drawn));
}

void Machine::keyboard(Regs& regs) {
    switch (regs.ax >> 8) {
        case 0x00:  // read keystroke
        case 0x10:  // read extended keystroke
            regs.ax = read_key();
            break;
        case 0x01:  // check keystroke
        case 0x11:  // check extended keystroke
            if (key_waiting()) {
                regs.flags &= ~FLAG_ZERO;
                if (!script_.empty()) regs.ax = script_.front();
            } else {
                regs.flags |= FLAG_ZERO;
            }
            break;
        default:
            break;
    }
}

void Machine::identify(Regs& regs) {
    if (regs.ax != IDENTIFY) return;
    switch (config_.model) {
        case Model::hp95:
            regs.bx = IDENTIFY_HP;
            regs.cx = IDENTIFY_95LX;
            break;
        case Model::hp100:
            regs.bx = IDENTIFY_HP;
            regs.cx = IDENTIFY_100LX;
            break;
        case Model::none:
            break;
    }
}

// The DOS functions the machine serves; any other answers as DOS answers a
// function it does not know: carry set, AX = 0001h (invalid function).
void Machine::dos_call(Regs& regs) {
    switch (regs.ax >> 8) {
        case 0x30: {  // DOS version: AL major, AH minor; no OEM number or serial
            const DosVersion version = dos_version(config_.model);
            regs.ax = static_cast<uint16_t>(version.minor << 8 | version.major);
            regs.bx = 0;
            regs.cx = 0;
            regs.cflag = 0;
            regs.flags &= ~FLAG_CARRY;
            break;
        }
        default:
            regs.ax = DOS_INVALID_FUNCTION;
            regs.cflag = 1;
            regs.flags |= FLAG_CARRY;
            break;
    }
}

uint16_t Machine::read_key() {
    if (on_key_wait) on_key_wait(screen_);
    if (device_) device_->show(screen_);
    if (!script_.empty()) {
        uint16_t key = script_.front();
        script_.pop_front();
        return key;
    }
    if (config_.unanswered_key) return *config_.unanswered_key;
    if (device_) {
        uint16_t key = 0;
        if (device_->wait_key(key)) return key;
        std::fprintf(error_stream(), "%s: the display was closed; ending the program\n",
                     config_.program_name.c_str());
        end_process(EXIT_DISPLAY_CLOSED);
    }
    std::fprintf(error_stream(), "%s: the program waits for a key, but %s\n",
                 config_.program_name.c_str(),
                 script_keys_given_ > 0 ? "the key script has run out" : "it was given no keys");
    end_process(EXIT_KEYS_EXHAUSTED);
}

bool Machine::key_waiting() {
    if (!script_.empty()) return true;
    return device_ && device_->key_waiting();
}

FarAddr Machine::far_address(const void* buffer, size_t size) { return memory_.map(buffer, size); }

void* Machine::alloc(size_t size) { return heap_.alloc(size); }

void Machine::release(void* block) { heap_.release(block); }

void Machine::set_env(const std::string& name, const std::string& value) {
    std::string upper;
    for (const char ch : name) upper += ascii_upper(ch);
    if (value.empty()) {
        config_.env.erase(upper);
    } else {
        config_.env[upper] = value;
    }
}

void Machine::fail_dos(int error) {
    dos_error_ = error;
    errno = errno_of_dos_error(error);
}

std::string Machine::stream_name(FILE* stream) const {
    for (const auto& [open, number] : stream_numbers_)
        if (open == stream) return "stream " + std::to_string(number);
    return "stream ?";
}

const char* Machine::getenv(const char* name) {
    auto found = config_.env.find(name);
    const char* value = found == config_.env.end() ? nullptr : found->second.c_str();
    if (tracing())
        trace_line("DOS getenv " + quote_dos_text(name) + " -> " +
                   (value ? quote_dos_text(value) : "unset"));
    return value;
}

int Machine::spawn(const char* dos_path) {
    const int saved_error = dos_error_;
    dos_error_ = DOS_NO_ERROR;
    const int status = run_child(dos_path);
    if (tracing()) {
        std::string line =
            "DOS spawn " + quote_dos_text(dos_path) + " -> " + std::to_string(status);
        if (dos_error_ != DOS_NO_ERROR)
            line += " (DOS error " + std::to_string(dos_error_) + ", " +
                    dos_error_text(dos_error_) + ")";
        trace_line(std::move(line));
    }
    if (dos_error_ == DOS_NO_ERROR) dos_error_ = saved_error;
    return status;
}

int Machine::run_child(const char* dos_path) {
    // DOS reads the program through a handle of the program's own: with
    // none free, EXEC answers that it found no program.
    if (!handle_free()) {
        fail_dos(DOS_FILE_NOT_FOUND);
        return -1;
    }
    // The file checked is the file run: it is opened on the drive and run
    // from that descriptor, never looked up by its path again. No shell sits
    // between, so nothing in the name can become a command.
    DriveEntry program = open_entry(dos_path, O_RDONLY);
    if (!program) {
        // DOS's EXEC answers a missing program as file not found, wherever
        // the path broke off.
        const int error = dos_error_of(program.error);
        fail_dos(error == DOS_PATH_NOT_FOUND ? DOS_FILE_NOT_FOUND : error);
        return -1;
    }
    spawned_.push_back(program.host_path);

    std::vector<std::string> env;
    for (const auto& [name, value] : config_.env) env.push_back(name + "=" + value);
    const std::optional<int> status =
        host_calls::run_program(program.fd.get(), program.host_path.string(), env);
    // The machine runs host programs only: a DOS binary is no format it runs.
    if (!status) {
        fail_dos(DOS_INVALID_FORMAT);
        return -1;
    }
    if (config_.graphics == GraphicsPresence::tsr) tsr_installed_ = true;
    return *status;
}

int Machine::file_exists(const char* dos_path) {
    const int exists = open_entry(dos_path, O_RDONLY) ? 1 : 0;
    if (tracing())
        trace_line("DOS file_exists " + quote_dos_text(dos_path) + " -> " + std::to_string(exists));
    return exists;
}

FILE* Machine::fopen(const char* dos_path, const char* mode) {
    FILE* stream = open_stream(dos_path, mode);
    if (stream) stream_numbers_.emplace_back(stream, ++streams_numbered_);
    if (tracing()) {
        std::string line = "DOS fopen " + quote_dos_text(dos_path) + " " +
                           quote_dos_text(mode ? mode : "") + " -> ";
        if (stream) {
            line += stream_name(stream);
        } else {
            line += "NULL (DOS error " + std::to_string(dos_error_) + ", " +
                    dos_error_text(dos_error_) + ")";
        }
        trace_line(std::move(line));
    }
    return stream;
}

FILE* Machine::open_stream(const char* dos_path, const char* mode) {
    const std::optional<int> flags = FileLayer::mode_flags(mode);
    if (!flags) {
        fail_dos(DOS_INVALID_ACCESS_CODE);
        return nullptr;
    }
    if (!handle_free()) {
        // DOS reads the path before it looks for a free handle; the file
        // itself is not looked for.
        const bool on_drive = dos_names(dos_path).has_value();
        open_failure_ =
            OpenFailure{on_drive ? DriveError::none : DriveError::path_not_found, 0, false};
        fail_dos(on_drive ? DOS_TOO_MANY_OPEN_FILES : DOS_PATH_NOT_FOUND);
        return nullptr;
    }
    // A truncating open changes the file: it waits for the write guard too.
    const bool truncates = (*flags & O_TRUNC) != 0 && config_.before_write;
    DriveEntry file = open_entry(dos_path, truncates ? *flags & ~O_TRUNC : *flags);
    if (file.error == DriveError::device && file.device == "NUL") {
        FILE* stream = open_null_device(*flags);
        if (!stream) {
            fail_dos(DOS_TOO_MANY_OPEN_FILES);
            return nullptr;
        }
        null_streams_.push_back(stream);
        ++files_opened_;
        return stream;
    }
    if (!file) {
        open_failure_ = OpenFailure{file.error, file.host_errno, false};
        fail_dos(dos_error_of(file.error));
        return nullptr;
    }
    // Opened for update, the file is the program's alone until it closes it:
    // another patcher changing a record meanwhile would be undone when this
    // program writes back the record it read. DOS has no such lock (short
    // of SHARE, which answers a sharing violation as the machine does).
    const bool host_holds_lock =
        config_.locked_by_host &&
        *config_.locked_by_host == FileId{file.status.st_dev, file.status.st_ino};
    if ((*flags & O_ACCMODE) != O_RDONLY && !host_holds_lock) {
        switch (host_calls::try_lock(file.fd.get(), true)) {
            case host_calls::LockResult::locked:
                break;
            case host_calls::LockResult::busy:
                std::fprintf(error_stream(),
                             "%s: %s is in use: another program holds a lock on it\n",
                             config_.program_name.c_str(), dos_path);
                open_failure_ = OpenFailure{DriveError::none, 0, true};
                fail_dos(DOS_SHARING_VIOLATION);
                return nullptr;
            case host_calls::LockResult::failed:
                std::fprintf(error_stream(), "%s: %s cannot be locked for update\n",
                             config_.program_name.c_str(), dos_path);
                open_failure_ = OpenFailure{DriveError::host_error, 0, false};
                fail_dos(DOS_ACCESS_DENIED);
                return nullptr;
        }
    }
    if (truncates && (!config_.before_write(file.fd.get()) || ftruncate(file.fd.get(), 0) != 0)) {
        open_failure_ = OpenFailure{DriveError::host_error, errno, false};
        fail_dos(DOS_ACCESS_DENIED);
        return nullptr;
    }
    FILE* stream = files_.attach(std::move(file.fd), mode);
    if (!stream) {
        fail_dos(DOS_TOO_MANY_OPEN_FILES);
        return nullptr;
    }
    ++files_opened_;
    return stream;
}

size_t Machine::fread(void* buffer, size_t size, size_t count, FILE* stream) {
    const size_t got = files_.read(buffer, size, count, stream);
    if (tracing())
        trace_line("DOS fread " + std::to_string(size) + " x " + std::to_string(count) + " from " +
                   stream_name(stream) + " -> " + std::to_string(got));
    return got;
}

size_t Machine::fwrite(const void* buffer, size_t size, size_t count, FILE* stream) {
    const size_t put = std::fwrite(buffer, size, count, stream);
    if (tracing())
        trace_line("DOS fwrite " + std::to_string(size) + " x " + std::to_string(count) + " to " +
                   stream_name(stream) + " -> " + std::to_string(put));
    return put;
}

int Machine::fseek(FILE* stream, long offset, int whence) {
    const int result = std::fseek(stream, offset, whence);
    if (tracing())
        trace_line("DOS fseek " + stream_name(stream) + " to " + std::to_string(offset) + " from " +
                   whence_name(whence) + " -> " + std::to_string(result));
    return result;
}

long Machine::ftell(FILE* stream) {
    const long position = std::ftell(stream);
    if (tracing())
        trace_line("DOS ftell " + stream_name(stream) + " -> " + std::to_string(position));
    return position;
}

int Machine::fflush(FILE* stream) {
    const int result = std::fflush(stream);
    if (tracing())
        trace_line("DOS fflush " + stream_name(stream) + " -> " + std::to_string(result));
    return result;
}

int Machine::fclose(FILE* stream) {
    // The number is gone once the stream is: named first, for the trace.
    const std::string name = tracing() ? stream_name(stream) : std::string();
    std::erase_if(stream_numbers_, [stream](const auto& open) { return open.first == stream; });
    std::erase(null_streams_, stream);
    const int result = std::fclose(stream);
    if (tracing()) trace_line("DOS fclose " + name + " -> " + std::to_string(result));
    return result;
}

void Machine::capture_stderr() {
    if (stderr_capture_) return;
    // Unbuffered, so each write arrives while the screen is still in the mode
    // the program wrote it in.
    static constexpr cookie_io_functions_t io = {
        nullptr,
        [](void* self, const char* buffer, size_t size) -> ssize_t {
            auto* machine = static_cast<Machine*>(self);
            machine->stderr_text_.append(buffer, size);
            machine->stderr_modes_.push_back(machine->gfx_.settings().mode);
            return static_cast<ssize_t>(size);
        },
        nullptr, nullptr};
    stderr_capture_ = fopencookie(this, "w", io);
    if (stderr_capture_) std::setvbuf(stderr_capture_, nullptr, _IONBF, 0);
}

std::string Machine::captured_stderr() {
    if (stderr_capture_) std::fflush(stderr_capture_);
    return stderr_text_;
}

FILE* Machine::error_stream() { return stderr_capture_ ? stderr_capture_ : stderr; }

void Machine::exit(int status) {
    if (tracing()) trace_line("DOS exit " + std::to_string(status));
    end_process(status);
}

void Machine::end_process(int status) {
    exit_status_ = status;
    std::fflush(error_stream());
    // The normal process exit flushes and closes every open stream.
    files_open_at_exit_ = files_.open_count() + null_streams_.size();
    close_null_streams();
    files_.close_all();
    stream_numbers_.clear();
    if (trace_stream_) std::fflush(trace_stream_);
    if (on_exit) on_exit(screen_, status);
    if (config_.exit_throws) {
        if (exit_jump_) std::longjmp(*exit_jump_, 1);
        throw MachineExit{status};
    }
    std::exit(status);
}

bool Machine::handle_free() const { return stream_numbers_.size() < DOS_PROGRAM_HANDLES; }

void Machine::close_null_streams() {
    for (FILE* stream : null_streams_) std::fclose(stream);
    null_streams_.clear();
}

std::optional<int> Machine::run(const std::function<void()>& fn) {
    if (config_.exit_jumps) return run_jumping(fn);
    int status = 0;
    if (zeb_machine_run_caught(&fn, &status)) return status;
    return std::nullopt;
}

std::optional<int> Machine::run_jumping(const std::function<void()>& fn) {
    // Nothing here changes between the setjmp and the jump back but the
    // machine itself, so nothing needs to be volatile.
    std::jmp_buf target;
    struct Clear {
        std::jmp_buf*& jump;
        ~Clear() { jump = nullptr; }
    } clear{exit_jump_};
    exit_jump_ = &target;
    if (setjmp(target) != 0) return exit_status_;
    fn();
    return std::nullopt;
}

}  // namespace zm

// The page's build lets only a few functions catch, by their linker names
// (CMakeLists.txt); a plain C name stays the same whatever the types around
// it, and the function is kept out of its callers so that the catch stays
// in it.
extern "C" [[gnu::noinline]] bool zeb_machine_run_caught(const std::function<void()>* fn,
                                                         int* status) {
    try {
        (*fn)();
    } catch (const zm::MachineExit& e) {
        *status = e.status;
        return true;
    }
    return false;
}
