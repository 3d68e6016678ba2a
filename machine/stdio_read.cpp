// What glibc's fread does on an unbuffered stream (2.36, libio/genops.c and
// fileops.c): each byte is one underflow, which returns the end at once
// when the end flag is set, flushes stdout if it is line buffered, leaves
// write mode, and reads one byte into the stream's one-byte buffer; the
// cached file position grows by what was read, and a read that finds the
// end (or fails) sets the end (error) flag and forgets the position.
#include "machine/stdio_read.h"

#include <cwchar>

namespace zm {

#ifdef __GLIBC__

namespace {

// glibc's internal flag bits (libio.h), next to the public end and error ones.
constexpr int UNBUFFERED = 0x0002, NO_READS = 0x0004, NO_WRITES = 0x0008, LINKED = 0x0080,
              IN_BACKUP = 0x0100, LINE_BUF = 0x0200, CURRENTLY_PUTTING = 0x0800;
constexpr off64_t POSITION_UNKNOWN = -1;

}  // namespace

std::optional<size_t> read_unbuffered(FILE* f, char* buffer, size_t bytes, CookieRead read,
                                      void* cookie) {
    // Only the plain state: nothing waiting in the buffer either way, no
    // pushed-back bytes, a byte stream, one byte of buffer.
    if (bytes == 0 || !(f->_flags & UNBUFFERED) || (f->_flags & (NO_READS | IN_BACKUP)) ||
        f->_IO_read_ptr != f->_IO_read_end || f->_IO_write_ptr != f->_IO_write_base ||
        f->_IO_save_base || f->_markers || !f->_IO_buf_base ||
        f->_IO_buf_end - f->_IO_buf_base != 1)
        return std::nullopt;
    if (fwide(f, -1) >= 0) return std::nullopt;
    if (f->_flags & _IO_EOF_SEEN) return 0;  // the end stays seen until a seek
    if ((stdout->_flags & (LINKED | NO_WRITES | LINE_BUF)) == (LINKED | LINE_BUF)) fflush(stdout);

    size_t done = 0;
    ssize_t got = 0;
    while (done < bytes) {
        got = read(cookie, buffer + done, bytes - done);
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    char* const base = f->_IO_buf_base;
    f->_flags &= ~CURRENTLY_PUTTING;
    f->_IO_write_base = f->_IO_write_ptr = f->_IO_write_end = base;
    f->_IO_read_base = f->_IO_read_ptr = f->_IO_read_end = base;
    if (done < bytes) {
        f->_flags |= got == 0 ? _IO_EOF_SEEN : _IO_ERR_SEEN;
        f->_offset = POSITION_UNKNOWN;
        return done;
    }
    // The last byte read stays in the buffer, consumed.
    base[0] = buffer[bytes - 1];
    f->_IO_read_ptr = f->_IO_read_end = base + 1;
    if (f->_offset != POSITION_UNKNOWN) f->_offset += static_cast<off64_t>(bytes);
    return done;
}

#else

std::optional<size_t> read_unbuffered(FILE*, char*, size_t, CookieRead, void*) {
    // Other C libraries (musl's among them) already read what was asked.
    return std::nullopt;
}

#endif

}  // namespace zm
