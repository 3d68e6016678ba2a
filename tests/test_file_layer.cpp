#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "machine/file_layer.h"
#include "support/e2e_data.h"

namespace {

namespace fs = std::filesystem;
using zm::FileOp;
using zt::e2e::read_file_text;

constexpr long HEADER = 4;
constexpr size_t RECORD = 115;
constexpr int RECORDS = 3;

long record_position(int record) { return HEADER + static_cast<long>(RECORD) * record; }

// A data file laid out as the patch run reads it: a 4-byte header, then
// three records of 115 bytes, record i filled with the byte 'a' + i.
class FileLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        original = {0, 0, RECORDS, 0};
        for (int i = 0; i < RECORDS; ++i) original.append(RECORD, static_cast<char>('a' + i));
        write_file(data, original);
    }
    // Streams left open are closed before the directory goes.
    void TearDown() override { layer.reset(); }

    static void write_file(const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // The data file as it should be after writing record i as all 'A' + i.
    std::string with_records_written(std::vector<int> records) const {
        std::string bytes = original;
        for (int i : records) {
            bytes.replace(static_cast<size_t>(record_position(i)), RECORD, RECORD,
                          static_cast<char>('A' + i));
        }
        return bytes;
    }

    zt::e2e::ScratchDrive scratch;
    const fs::path dir = scratch.root();
    const fs::path data = dir / "APPMGR.DAT";
    std::string original;
    std::unique_ptr<zm::FileLayer> layer = std::make_unique<zm::FileLayer>();
};

// One operation of the given kind on record i, done the way the patch run
// does it; true when stdio reported success.
bool operate(FILE* file, FileOp op, int record) {
    char buffer[RECORD];
    std::memset(buffer, 'A' + record, RECORD);
    switch (op) {
        case FileOp::read:
            std::fseek(file, record_position(record), SEEK_SET);
            return std::fread(buffer, RECORD, 1, file) == 1 && buffer[0] == 'a' + record;
        case FileOp::write:
        case FileOp::place:
            std::fseek(file, record_position(record), SEEK_SET);
            return std::fwrite(buffer, RECORD, 1, file) == 1;
        case FileOp::seek:
            return std::fseek(file, record_position(record), SEEK_SET) == 0;
        case FileOp::flush:
        case FileOp::sync:
            std::fseek(file, record_position(record), SEEK_SET);
            // A stream with a flush failure set buffers: the fwrite succeeds.
            if (std::fwrite(buffer, RECORD, 1, file) != 1) return false;
            return std::fflush(file) == 0;
    }
    return false;
}

TEST_F(FileLayerTest, EachOperationFailsOnceOrFromThenOn) {
    struct Case {
        FileOp op;
        bool persistent;
        std::vector<bool> succeeded;  // the three operations, on records 0, 1, 2
        std::vector<int> records_written;
        std::vector<int> records_at_the_end = {};  // misplaced, in order
    };
    const Case cases[] = {
        {FileOp::read, false, {true, false, true}, {}},
        {FileOp::read, true, {true, false, false}, {}},
        {FileOp::write, false, {true, false, true}, {0, 2}},
        {FileOp::write, true, {true, false, false}, {0}},
        {FileOp::seek, false, {true, false, true}, {}},
        {FileOp::seek, true, {true, false, false}, {}},
        {FileOp::flush, false, {true, false, true}, {0, 2}},
        {FileOp::flush, true, {true, false, false}, {0}},
        // A failed sync comes after the bytes reached the file.
        {FileOp::sync, false, {true, false, true}, {0, 1, 2}},
        {FileOp::sync, true, {true, false, false}, {0, 1, 2}},
        // Reported done by the host, put elsewhere: the read-back fails it.
        {FileOp::place, false, {true, false, true}, {0, 2}, {1}},
        {FileOp::place, true, {true, false, false}, {0}, {1, 2}},
    };
    for (const Case& c : cases) {
        const char* names[] = {"read", "write", "seek", "flush", "sync", "place"};
        const std::string label =
            std::string(names[static_cast<int>(c.op)]) + (c.persistent ? " from then on" : " once");
        write_file(data, original);
        layer = std::make_unique<zm::FileLayer>();
        layer->fail_at(c.op, 2, c.persistent);
        FILE* file = layer->open(data, "rb+");
        ASSERT_NE(file, nullptr) << label;

        std::vector<bool> succeeded;
        for (int record = 0; record < RECORDS; ++record) {
            errno = 0;
            const bool ok = operate(file, c.op, record);
            succeeded.push_back(ok);
            if (!ok) {
                EXPECT_EQ(errno, EIO) << label << ", record " << record;
                if (c.op != FileOp::seek) {
                    EXPECT_TRUE(std::ferror(file)) << label;
                }
            }
            std::clearerr(file);
        }
        EXPECT_EQ(succeeded, c.succeeded) << label;
        EXPECT_EQ(layer->count(c.op), 3u) << label;
        EXPECT_EQ(std::fclose(file), 0) << label;
        std::string expected = with_records_written(c.records_written);
        for (int i : c.records_at_the_end) expected.append(RECORD, static_cast<char>('A' + i));
        EXPECT_EQ(read_file_text(data), expected) << label;
    }
}

TEST_F(FileLayerTest, AFailedSeekLeavesThePosition) {
    FILE* file = layer->open(data, "rb+");
    ASSERT_NE(file, nullptr);
    char header[HEADER];
    ASSERT_EQ(std::fread(header, sizeof header, 1, file), 1u);
    layer->fail_at(FileOp::seek, layer->count(FileOp::seek) + 1);
    EXPECT_EQ(std::fseek(file, record_position(2), SEEK_SET), -1);
    char record[RECORD];
    ASSERT_EQ(std::fread(record, RECORD, 1, file), 1u);
    EXPECT_EQ(record[0], 'a');
    // Positions that would overflow or fall before the start are refused
    // the same way.
    const off64_t huge = std::numeric_limits<off64_t>::max();
    EXPECT_EQ(fseeko64(file, huge, SEEK_CUR), -1);
    EXPECT_EQ(fseeko64(file, huge, SEEK_END), -1);
    EXPECT_EQ(fseeko64(file, -1, SEEK_SET), -1);
    EXPECT_EQ(ftello64(file), record_position(0) + RECORD);
}

TEST_F(FileLayerTest, CountsFollowThePatchRunsCalls) {
    FILE* file = layer->open(data, "rb+");
    ASSERT_NE(file, nullptr);
    int16_t word = 0;
    // The patch run's pattern: two header words (one read: no seek between),
    // then seek, read, seek, write, flush for each record.
    std::fread(&word, sizeof word, 1, file);
    std::fread(&word, sizeof word, 1, file);
    for (int record = 0; record < RECORDS; ++record) {
        ASSERT_TRUE(operate(file, FileOp::read, record));
        ASSERT_TRUE(operate(file, FileOp::write, record));
        ASSERT_EQ(std::fflush(file), 0);
    }
    EXPECT_EQ(layer->count(FileOp::read), 1u + RECORDS);
    EXPECT_EQ(layer->count(FileOp::seek), 2u * RECORDS);
    // Unbuffered: each write is its own flush, and fflush has nothing left.
    EXPECT_EQ(layer->count(FileOp::write), 1u * RECORDS);
    EXPECT_EQ(layer->count(FileOp::flush), 1u * RECORDS);
    EXPECT_EQ(read_file_text(data), with_records_written({0, 1, 2}));
}

TEST_F(FileLayerTest, AFlushFailureSetOnAnOpenStreamFailsItsNextWrite) {
    FILE* file = layer->open(data, "rb+");
    ASSERT_NE(file, nullptr);
    layer->fail_at(FileOp::flush, 1);
    char record[RECORD];
    std::memset(record, 'A', RECORD);
    std::fseek(file, record_position(0), SEEK_SET);
    EXPECT_EQ(std::fwrite(record, RECORD, 1, file), 0u);
    std::fclose(file);
    EXPECT_EQ(read_file_text(data), original);
}

// A buffered stream pushes its record with fflush: that push is read back
// too, and fails the fflush.
TEST_F(FileLayerTest, AMisplacedPushOfABufferedStreamFailsItsFlush) {
    layer->fail_at(FileOp::flush, 1000);  // only makes the stream buffered
    layer->fail_at(FileOp::place, 2);
    FILE* file = layer->open(data, "rb+");
    ASSERT_NE(file, nullptr);
    std::vector<int> flushed;
    for (int record = 0; record < 2; ++record) {
        char bytes[RECORD];
        std::memset(bytes, 'A' + record, RECORD);
        std::fseek(file, record_position(record), SEEK_SET);
        ASSERT_EQ(std::fwrite(bytes, RECORD, 1, file), 1u);
        if (std::fflush(file) == 0) flushed.push_back(record);
    }
    EXPECT_EQ(flushed, std::vector<int>{0});
    EXPECT_EQ(layer->writes_not_read_back(), 1u);
    layer.reset();
    EXPECT_EQ(read_file_text(data), with_records_written({0}) + std::string(RECORD, 'B'));
}

TEST_F(FileLayerTest, AFailedReadEndsItsRun) {
    layer->fail_at(FileOp::read, 1);
    FILE* file = layer->open(data, "rb");
    ASSERT_NE(file, nullptr);
    int16_t words[2] = {-1, -1};
    EXPECT_EQ(std::fread(&words[0], sizeof words[0], 1, file), 0u);
    // Nothing was consumed: the next read starts again at offset 0.
    EXPECT_EQ(std::fread(&words[1], sizeof words[1], 1, file), 1u);
    EXPECT_EQ(words[1], 0);
    EXPECT_EQ(layer->count(FileOp::read), 2u);
}

TEST_F(FileLayerTest, OnlyRegularFilesOpen) {
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(layer->open(dir, "rb"), nullptr);
    EXPECT_EQ(layer->open(dir, "rb+"), nullptr);
    EXPECT_EQ(layer->open(fifo, "rb"), nullptr);
    EXPECT_EQ(layer->open(fifo, "wb"), nullptr);
    EXPECT_EQ(layer->open("/dev/null", "rb+"), nullptr);
    EXPECT_EQ(layer->open(dir / "missing", "rb+"), nullptr);
    EXPECT_EQ(layer->open(data, "q"), nullptr);
    EXPECT_EQ(layer->open(data, "rz"), nullptr);
}

TEST_F(FileLayerTest, ModesCreateTruncateAndAppend) {
    const fs::path made = dir / "made";
    FILE* file = layer->open(made, "wb");
    ASSERT_NE(file, nullptr);
    EXPECT_GE(std::fputs("first", file), 0);
    std::fclose(file);
    file = layer->open(made, "ab");
    ASSERT_NE(file, nullptr);
    std::fseek(file, 0, SEEK_SET);
    std::fputs("+more", file);
    EXPECT_EQ(std::ftell(file), 10);
    std::fclose(file);
    EXPECT_EQ(read_file_text(made), "first+more");

    file = layer->open(made, "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::fputs("no", file), EOF);
    std::fclose(file);
    file = layer->open(made, "wb+");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    EXPECT_EQ(read_file_text(made), "");
}

TEST_F(FileLayerTest, CloseAllPushesWhatStreamsStillBuffer) {
    const fs::path other = dir / "other";
    write_file(other, "....");
    // A flush failure far away only makes the streams buffered.
    layer->fail_at(FileOp::flush, 1000);
    FILE* closed_by_program = layer->open(other, "rb+");
    FILE* left_open = layer->open(data, "rb+");
    ASSERT_NE(closed_by_program, nullptr);
    ASSERT_NE(left_open, nullptr);
    std::fputs("done", closed_by_program);
    std::fclose(closed_by_program);
    char record[RECORD];
    std::memset(record, 'B', RECORD);
    std::fseek(left_open, record_position(1), SEEK_SET);
    ASSERT_EQ(std::fwrite(record, RECORD, 1, left_open), 1u);
    EXPECT_EQ(read_file_text(data), original);

    layer->close_all();
    EXPECT_EQ(read_file_text(data), with_records_written({1}));
    EXPECT_EQ(read_file_text(other), "done");
    layer->close_all();  // nothing left: no stream is closed twice
}

TEST_F(FileLayerTest, AFailedFlushAtTheEndLosesTheBufferedRecord) {
    layer->fail_at(FileOp::flush, 1);
    FILE* file = layer->open(data, "rb+");
    ASSERT_NE(file, nullptr);
    char record[RECORD];
    std::memset(record, 'A', RECORD);
    ASSERT_EQ(std::fwrite(record, RECORD, 1, file), 1u);
    layer.reset();  // the destructor closes what is still open
    EXPECT_EQ(read_file_text(data), original);
}

// FileLayer::read hands an unbuffered stream's fread to the host file in one
// read; everything after it must go as after std::fread. Each script runs
// on two copies of the data file, one read through the layer and one
// through std::fread, and every answer, position, flag and count must agree.
enum class Step {
    read_header,
    read_record,
    read_rest,
    seek_record,
    seek_back_one,
    seek_ahead,
    tell,
    write_record,
    flush
};

struct ReadScript {
    const char* what;
    const char* mode;
    std::vector<Step> steps;
    size_t failing_read = 0;  // this read operation fails
    bool buffered = false;    // a flush failure set far ahead makes the stream buffered
};

// The observable effect of one step: its answer, then where the stream is.
std::string do_step(FILE* file, Step step, bool through_layer, zm::FileLayer& layer) {
    char buffer[2 * RECORD] = {};
    auto read = [&](size_t size, size_t count) {
        const size_t got = through_layer ? layer.read(buffer, size, count, file)
                                         : std::fread(buffer, size, count, file);
        return std::to_string(got) + " " + std::string(buffer, size * count);
    };
    std::string answer;
    switch (step) {
        case Step::read_header:
            answer = read(2, 2);
            break;
        case Step::read_record:
            answer = read(RECORD, 1);
            break;
        case Step::read_rest:  // more than is left after record 1
            answer = read(RECORD, 2);
            break;
        case Step::seek_record:
            answer = std::to_string(std::fseek(file, record_position(1), SEEK_SET));
            break;
        case Step::seek_back_one:  // onto the last byte read, still in glibc's buffer
            answer = std::to_string(std::fseek(file, -1, SEEK_CUR));
            break;
        case Step::seek_ahead:
            answer = std::to_string(std::fseek(file, 3, SEEK_CUR));
            break;
        case Step::tell:
            answer = std::to_string(std::ftell(file));
            break;
        case Step::write_record:
            std::memset(buffer, 'W', RECORD);
            answer = std::to_string(std::fwrite(buffer, RECORD, 1, file));
            break;
        case Step::flush:
            answer = std::to_string(std::fflush(file));
            break;
    }
    return answer + " eof " + std::to_string(std::feof(file) != 0) + " error " +
           std::to_string(std::ferror(file) != 0);
}

TEST_F(FileLayerTest, ReadsInOneGoActAsStdioReadsDo) {
    using S = Step;
    const std::vector<ReadScript> scripts = {
        {"the patch run's calls",
         "rb+",
         {S::read_header, S::tell, S::seek_record, S::read_record, S::tell, S::seek_record,
          S::write_record, S::flush, S::tell, S::read_record, S::tell}},
        {"reads in a row, then past the end and again",
         "rb",
         {S::read_header, S::read_record, S::read_record, S::read_rest, S::tell, S::read_record,
          S::seek_record, S::read_rest, S::read_rest, S::tell}},
        {"seeks within what was just read",
         "rb",
         {S::read_record, S::seek_back_one, S::read_header, S::tell, S::seek_ahead, S::read_record,
          S::tell}},
        {"a read right after a write",
         "rb+",
         {S::seek_record, S::write_record, S::read_record, S::tell, S::read_header, S::tell}},
        {"a failing read",
         "rb",
         {S::read_header, S::seek_record, S::read_record, S::read_record, S::tell, S::seek_record,
          S::read_record},
         2},
        {"a stream that cannot read",
         "wb",
         {S::read_record, S::tell, S::write_record, S::read_header}},
        {"a buffered stream",
         "rb+",
         {S::read_header, S::seek_record, S::read_record, S::write_record, S::read_record, S::tell},
         0,
         true},
    };
    for (const ReadScript& script : scripts) {
        SCOPED_TRACE(script.what);
        std::vector<std::string> answers[2];
        std::string contents[2];
        size_t reads[2] = {}, seeks[2] = {};
        for (int through_layer = 0; through_layer < 2; ++through_layer) {
            const fs::path copy = dir / ("copy" + std::to_string(through_layer));
            write_file(copy, original);
            zm::FileLayer copy_layer;
            if (script.failing_read) copy_layer.fail_at(FileOp::read, script.failing_read);
            if (script.buffered) copy_layer.fail_at(FileOp::flush, 1000);
            FILE* file = copy_layer.open(copy, script.mode);
            ASSERT_NE(file, nullptr);
            for (Step step : script.steps)
                answers[through_layer].push_back(do_step(file, step, through_layer, copy_layer));
            reads[through_layer] = copy_layer.count(FileOp::read);
            seeks[through_layer] = copy_layer.count(FileOp::seek);
            copy_layer.close_all();
            contents[through_layer] = read_file_text(copy);
        }
        EXPECT_EQ(answers[1], answers[0]);
        EXPECT_EQ(reads[1], reads[0]);
        EXPECT_EQ(seeks[1], seeks[0]);
        EXPECT_EQ(contents[1], contents[0]);
    }
}

}  // namespace
