// The narrow interface between the program and the machine it runs on.
// It mirrors the DOS C library: register records for software interrupts,
// far addresses for ES:DI arguments, the heap, and the few DOS services the
// program needs. Porting the program means providing another Backend.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// General registers as the DOS C library's int86 passes them.
struct Regs {
    uint16_t ax, bx, cx, dx, si, di, cflag, flags;
};

// Segment registers as int86x passes them.
struct SRegs {
    uint16_t es, cs, ss, ds;
};

// A segment:offset pair.
struct FarAddr {
    uint16_t seg, off;
};

// Processor flag bits in Regs::flags.
enum : uint16_t {
    FLAG_CARRY = 0x0001,
    FLAG_ZERO = 0x0040,
};

// Software interrupt with general registers in and out.
void plat_int86(int intno, const Regs* in, Regs* out);

// Software interrupt that also passes segment registers in and out.
void plat_int86x(int intno, const Regs* in, Regs* out, SRegs* segs);

// Software interrupt that also loads BP. Nothing the service returns is
// handed back: the caller's registers stay as they were.
void plat_int86bp(int intno, const Regs* in, uint16_t bp, const SRegs* segs);

// The far address of a buffer of size bytes, valid for the requests that
// follow. A service that is given this address may touch those bytes only.
FarAddr plat_far(const void* buffer, size_t size);

// Heap. Every allocation of the program goes through these.
void* plat_alloc(size_t size);
void plat_free(void* block);

// DOS services. Each call is one DOS line of the machine's trace.
const char* plat_getenv(const char* name);
// Runs the program at a DOS path with an empty command tail and waits for it.
// Returns its exit status, or -1 when it could not be started.
int plat_spawn(const char* dos_path);
// Whether a DOS path names an existing file.
int plat_file_exists(const char* dos_path);
// Opens a file by DOS path with a standard C mode string; null on failure,
// with errno set as a DOS C library sets it.
FILE* plat_fopen(const char* dos_path, const char* mode);
// The standard C calls on a stream plat_fopen opened.
size_t plat_fread(void* buffer, size_t size, size_t count, FILE* stream);
size_t plat_fwrite(const void* buffer, size_t size, size_t count, FILE* stream);
int plat_fseek(FILE* stream, long offset, int whence);
long plat_ftell(FILE* stream);
int plat_fflush(FILE* stream);
int plat_fclose(FILE* stream);
// The standard error stream.
FILE* plat_stderr();
// Ends the process through the normal exit: every open stream is flushed
// and closed.
[[noreturn]] void plat_exit(int status);

// What the platform is implemented by. The machine installs one.
class PlatformBackend {
public:
    virtual ~PlatformBackend() = default;
    // One request: regs and segs come in as the caller set them and are
    // answered in place.
    virtual void int86(int intno, Regs& regs, SRegs& segs, uint16_t bp) = 0;
    virtual FarAddr far_address(const void* buffer, size_t size) = 0;
    virtual void* alloc(size_t size) = 0;
    virtual void release(void* block) = 0;
    virtual const char* getenv(const char* name) = 0;
    virtual int spawn(const char* dos_path) = 0;
    virtual int file_exists(const char* dos_path) = 0;
    virtual FILE* fopen(const char* dos_path, const char* mode) = 0;
    virtual size_t fread(void* buffer, size_t size, size_t count, FILE* stream) = 0;
    virtual size_t fwrite(const void* buffer, size_t size, size_t count, FILE* stream) = 0;
    virtual int fseek(FILE* stream, long offset, int whence) = 0;
    virtual long ftell(FILE* stream) = 0;
    virtual int fflush(FILE* stream) = 0;
    virtual int fclose(FILE* stream) = 0;
    virtual FILE* error_stream() = 0;
    [[noreturn]] virtual void exit(int status) = 0;
};

// Installs the backend that the calls above reach; null uninstalls.
void plat_install(PlatformBackend* backend);
PlatformBackend* plat_backend();
