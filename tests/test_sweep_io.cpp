// I/O failure sweep: each read, write, seek, flush and sync of the data file
// made to fail, and each write made to land elsewhere, in turn, once and from
// then on. Every run ends with the message
// and exit code of the failing step; records written before stay patched
// and no other byte changes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "machine/file_layer.h"
#include "support/file_checks.h"
#include "support/sweep_fixture.h"

namespace {

class IoSweep : public zt::SweepTest {
protected:
    zt::e2e::DataFile data = zt::e2e::DataFile()
                                 .app("Filer", 0x0010)
                                 .app("Memo", 0x0000)
                                 .app("Phone Book", 0x0018)
                                 .app("Database", 0x0110)
                                 .app("World Time", 0x0000);
    std::vector<uint8_t> original = data.bytes();

    struct Outcome {
        int status;
        std::string error;
        size_t ops;
    };

    Outcome run(zm::FileOp op, size_t fail_at, bool persistent) {
        Run run = run_patch(original, [&](zm::Machine& machine) {
            machine.files().fail_at(op, fail_at, persistent);
        });
        return {run.status, run.error, m().files().count(op)};
    }
};

struct OpCase {
    zm::FileOp op;
    const char* name;
};

TEST_F(IoSweep, EveryFailingOperationEndsCleanly) {
    const OpCase ops[] = {{zm::FileOp::read, "read"}, {zm::FileOp::write, "write"},
                          {zm::FileOp::seek, "seek"}, {zm::FileOp::flush, "flush"},
                          {zm::FileOp::sync, "sync"}, {zm::FileOp::place, "place"}};
    size_t runs = 0;
    for (const OpCase& c : ops) {
        Outcome clean = run(c.op, 0, false);
        ASSERT_EQ(clean.status, 0) << clean.error;
        ASSERT_EQ(drive.read(), data.patched({0, 2, 3}));
        ASSERT_GT(clean.ops, 0u) << c.name << " never happens";
        for (bool persistent : {false, true}) {
            for (size_t n = 1; n <= clean.ops; ++n, ++runs) {
                SCOPED_TRACE(std::string(c.name) + " " + std::to_string(n) +
                             (persistent ? " on" : " only"));
                Outcome o = run(c.op, n, persistent);
                if (o.status == 4) {
                    EXPECT_EQ(o.error, "Fatal error: Read error\n");
                } else if (o.status == 5) {
                    EXPECT_EQ(o.error, "Fatal error: Write error\n");
                } else {
                    ADD_FAILURE() << "status " << o.status << ": " << o.error;
                }
                std::vector<uint8_t> after = drive.read();
                // A misplaced record lies after the end, and only there.
                if (c.op == zm::FileOp::place && after.size() > original.size()) {
                    EXPECT_EQ(o.status, 5);
                    EXPECT_EQ((after.size() - original.size()) % 115, 0u);
                    after.resize(original.size());
                }
                EXPECT_TRUE(zt::changed_only_in_order(original, after));
            }
        }
    }
    std::printf("I/O failure sweep: %zu runs\n", runs);
}

// A read that fails is a read error, a write or flush that fails a write
// error; a seek by what it comes before.
TEST_F(IoSweep, FailuresMapToTheirMessages) {
    EXPECT_EQ(run(zm::FileOp::read, 3, false).status, 4);
    EXPECT_EQ(run(zm::FileOp::write, 1, false).status, 5);
    EXPECT_EQ(drive.read(), original);
    EXPECT_EQ(run(zm::FileOp::flush, 2, false).status, 5);
    EXPECT_EQ(drive.read(), data.patched({0}));
}

}  // namespace
