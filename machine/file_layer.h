// Files the program opens, as standard C streams over host files, with
// fault injection: a chosen read, write, seek or flush fails, once or from
// then on.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

namespace zm {

enum class FileOp { read, write, seek, flush };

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
    // Closes every stream still open (the normal process exit does this).
    void close_all();
    // Operation number n (from 1, counted as count() counts) of that kind
    // fails; persistent: every one from n on. 0 turns it off. A stream opened
    // while a flush failure is set buffers its writes (see file_layer.cpp).
    void fail_at(FileOp op, size_t n, bool persistent = false);
    size_t count(FileOp op) const;
    // For crash tests: after n more bytes reach the host, the process kills
    // itself with SIGKILL, also in the middle of one write.
    void crash_after_bytes(size_t n) { crash_budget_ = n; }

private:
    friend struct FileCookie;
    bool should_fail(FileOp op);
    std::vector<FILE*> open_;
    size_t counts_[4] = {};
    size_t fail_from_[4] = {};
    bool persistent_[4] = {};
    std::optional<size_t> crash_budget_;
};

}  // namespace zm
