#include "platform/platform.h"

#include <cstdlib>

namespace {
PlatformBackend* installed = nullptr;
}

void plat_install(PlatformBackend* backend) { installed = backend; }
PlatformBackend* plat_backend() { return installed; }

void plat_int86x(int intno, const Regs* in, Regs* out, SRegs* segs) {
    // The service answers in out, which may be the record in is.
    if (out != in) *out = *in;
    installed->int86(intno, *out, *segs, 0);
}

void plat_int86(int intno, const Regs* in, Regs* out) {
    SRegs segs{};
    plat_int86x(intno, in, out, &segs);
}

void plat_int86bp(int intno, const Regs* in, uint16_t bp, const SRegs* segs) {
    // The registers and segments the service hands back are dropped, as the
    // get-image routine restores everything it saved.
    Regs scratch = *in;
    SRegs seg_copy = *segs;
    installed->int86(intno, scratch, seg_copy, bp);
}

FarAddr plat_far(const void* buffer, size_t size) { return installed->far_address(buffer, size); }
void* plat_alloc(size_t size) { return installed->alloc(size); }
void plat_free(void* block) { installed->release(block); }
const char* plat_getenv(const char* name) { return installed->getenv(name); }
int plat_spawn(const char* dos_path) { return installed->spawn(dos_path); }
int plat_file_exists(const char* dos_path) { return installed->file_exists(dos_path); }
FILE* plat_fopen(const char* dos_path, const char* mode) {
    return installed->fopen(dos_path, mode);
}
size_t plat_fread(void* buffer, size_t size, size_t count, FILE* stream) {
    return installed->fread(buffer, size, count, stream);
}
size_t plat_fwrite(const void* buffer, size_t size, size_t count, FILE* stream) {
    return installed->fwrite(buffer, size, count, stream);
}
int plat_fseek(FILE* stream, long offset, int whence) {
    return installed->fseek(stream, offset, whence);
}
long plat_ftell(FILE* stream) { return installed->ftell(stream); }
int plat_fflush(FILE* stream) { return installed->fflush(stream); }
int plat_fclose(FILE* stream) { return installed->fclose(stream); }
FILE* plat_stderr() { return installed->error_stream(); }
void plat_exit(int status) {
    installed->exit(status);
    // A virtual call cannot promise to the compiler that it never returns.
    std::abort();
}
