// Files the program opens, as standard C streams over host files, with
// fault injection: a chosen read, write, seek, flush or sync fails, or a
// write lands in the wrong place, once or from then on. Every write that
// reaches the host file is synced to the disk and read back before it counts
// as done.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "machine/fault_plan.h"
#include "system/unique_fd.h"

namespace zm {

struct FileCookie;

// sync: the wait for a write to reach the disk, one for every write that
// reaches the host file. place: where such a write's bytes go; a failing one
// puts them at the file's end instead, as some FUSE drivers misplace writes,
// and the read-back after the sync finds them missing.
enum class FileOp { read, write, seek, flush, sync, place };

class FileLayer {
public:
    FileLayer() = default;
    // Open streams point back at their layer.
    FileLayer(const FileLayer&) = delete;
    FileLayer& operator=(const FileLayer&) = delete;
    ~FileLayer();
    // Opens a regular host file for the program; null on failure and for
    // anything else (a directory, a device, a FIFO).
    FILE* open(const std::filesystem::path& path, const char* mode);
    // A stream over a regular file already open with the flags mode_flags
    // gives for mode; the stream owns the descriptor. Null on failure.
    FILE* attach(UniqueFd fd, const char* mode);
    // The open(2) flags of an fopen mode ("rb+", "w", "ax" ...), or nothing
    // for a mode fopen would refuse.
    static std::optional<int> mode_flags(const char* mode);
    // std::fread on a stream this layer opened, with the same answer, the
    // same operations counted and the stream left the same, but an
    // unbuffered stream's request reaching the host file in one read.
    size_t read(void* buffer, size_t size, size_t count, FILE* stream);
    // Closes every stream still open (the normal process exit does this).
    void close_all();
    // Operation number n (from 1, counted as count() counts) of that kind
    // fails; persistent: every one from n on. 0 turns it off. A stream opened
    // while a flush failure is set buffers its writes (see file_layer.cpp).
    void fail_at(FileOp op, size_t n, bool persistent = false);
    size_t count(FileOp op) const;
    // Streams opened and not yet closed.
    size_t open_count() const { return open_.size(); }
    // Writes the host reported done whose bytes did not read back from
    // their place after the sync; each failed as a write error.
    size_t writes_not_read_back() const { return writes_not_read_back_; }
    // Called with the host descriptor before the first write of each stream
    // that reaches its file; a stream whose call answered false fails that
    // write (errno EIO) with nothing written, and asks again at the next.
    void guard_writes(std::function<bool(int fd)> check) { before_write_ = std::move(check); }

    // A write whose bytes reached the host but whose sync to the disk
    // failed: where they went, how many, and the host's error (EIO for an
    // injected failure). Each failed as a write error; its bytes may be in
    // the file now and lost at the next power cut.
    struct UnsyncedWrite {
        long long offset = 0;
        size_t size = 0;
        int error = 0;
    };
    const std::vector<UnsyncedWrite>& writes_not_synced() const { return writes_not_synced_; }
    // For crash tests: after n more bytes reach the host, the process kills
    // itself with SIGKILL, also in the middle of one write.
    void crash_after_bytes(size_t n) { crash_budget_ = n; }

private:
    friend struct FileCookie;
    // Counts one operation of that kind; whether it is to fail.
    bool should_fail(FileOp op);

    struct OpRecord {
        size_t count = 0;
        FaultPlan faults;
    };
    OpRecord& record(FileOp op) { return ops_[static_cast<size_t>(op)]; }
    const OpRecord& record(FileOp op) const { return ops_[static_cast<size_t>(op)]; }

    struct OpenStream {
        FILE* stream;
        FileCookie* cookie;
    };
    std::vector<OpenStream> open_;
    std::array<OpRecord, 6> ops_{};
    std::optional<size_t> crash_budget_;
    std::function<bool(int fd)> before_write_;
    size_t writes_not_read_back_ = 0;
    std::vector<UnsyncedWrite> writes_not_synced_;
};

}  // namespace zm
