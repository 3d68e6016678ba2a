// fread on an unbuffered cookie stream in one call of the cookie's read.
// glibc hands such a stream's reads to its cookie a byte at a time; this
// does what those byte reads would, for the whole request at once, and
// leaves the stream as glibc would have left it (position cache, end and
// error flags, the one-byte buffer), so that later calls on the stream
// behave as if glibc had done the read.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <optional>

namespace zm {

using CookieRead = ssize_t (*)(void* cookie, char* buffer, size_t size);

// The bytes read (fewer at the end of the file or on an error, which set
// the stream's flags), or nothing when the stream is not an unbuffered
// byte stream in a plain state, or the C library is not glibc: the caller
// then uses fread itself.
std::optional<size_t> read_unbuffered(FILE* stream, char* buffer, size_t bytes, CookieRead read,
                                      void* cookie);

}  // namespace zm
