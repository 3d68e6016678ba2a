// Library start and stop, the CGAGRAPH rule, the service test, the model
// identification and the fatal-error exit.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gfx/gfx_calls.h"
#include "gfx/lib.h"
#include "support/answering_machine.h"
#include "support/e2e_data.h"
#include "support/gfx_checks.h"
#include "support/harness.h"

namespace {

namespace fs = std::filesystem;
using zm::GraphicsPresence;
using zt::AnsweringMachine;
using zt::describe;
using zt::request;

const GfxState DEFAULTS{0, 0, FONT_LARGE, 0, 1, 0xFFFF, {}};

// Each test gets its own drive C: in a temporary directory, where CGAGRAPH
// programs are small shell scripts.
class LibTest : public zt::MachineTest {
protected:
    zt::e2e::ScratchDrive drive;

    void SetUp() override {
        config.drive_c = drive.root();
        zt::MachineTest::SetUp();
    }

    // An executable at a path below the drive root that ends with status.
    void program(const std::string& relative, int status = 0) {
        fs::path path = drive.root() / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "#!/bin/sh\nexit " << status << "\n";
        chmod(path.c_str(), 0755);
    }

    void boot(GraphicsPresence graphics, std::optional<std::string> cgagraph) {
        config.graphics = graphics;
        config.env.clear();
        if (cgagraph) config.env["CGAGRAPH"] = *cgagraph;
        make_machine();
        m().capture_stderr();
    }

    int screen_mode() { return m().graphics().settings().mode; }
    size_t runs() { return m().spawned().size(); }
};

// The start is followed once by the normal stop and once by a fatal error.
// With the tsr service, running the CGAGRAPH program installs it.
TEST_F(LibTest, CgagraphRunsAtStartStopAndNotOnTheFatalPath) {
    struct Case {
        GraphicsPresence graphics;
        bool cgagraph_set;
        int16_t started;
        size_t runs_at_start, runs_at_stop, runs_after_fatal;
    };
    const Case cases[] = {
        {GraphicsPresence::present, true, 1, 0, 0, 0},
        {GraphicsPresence::present, false, 1, 0, 0, 0},
        {GraphicsPresence::absent, true, 0, 1, 2, 1},
        {GraphicsPresence::absent, false, 0, 0, 0, 0},
        {GraphicsPresence::tsr, true, 1, 1, 2, 1},
        {GraphicsPresence::tsr, false, 0, 0, 0, 0},
    };
    const char* names[] = {"present", "absent", "tsr"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(names[static_cast<int>(c.graphics)]) +
                     (c.cgagraph_set ? ", CGAGRAPH set" : ", CGAGRAPH unset"));
        std::optional<std::string> value;
        if (c.cgagraph_set) value = "C:\\BIN\\CGAGRAPH";
        program("BIN/CGAGRAPH.COM", 3);  // the child's status is of no interest

        boot(c.graphics, value);
        EXPECT_EQ(lib_init(1), c.started);
        EXPECT_EQ(runs(), c.runs_at_start);
        EXPECT_EQ(cgagraph_was_run, c.runs_at_start ? 1 : 0);
        EXPECT_EQ(screen_mode(), c.started ? 6 : 3);
        EXPECT_EQ(describe(c.started ? DEFAULTS : GfxState{}), describe(gfx_mirror));
        lib_exit(1);
        EXPECT_EQ(runs(), c.runs_at_stop);
        EXPECT_EQ(screen_mode(), 3);
        EXPECT_EQ(cgagraph_was_run, c.runs_at_start ? 1 : 0);

        boot(c.graphics, value);
        lib_init(1);
        EXPECT_EQ(m().run([] { fatal_error("ZEB Init failed", 1); }), 1);
        EXPECT_EQ(runs(), c.runs_after_fatal);
        EXPECT_EQ(screen_mode(), 3);
        EXPECT_EQ(m().captured_stderr(), "Fatal error: ZEB Init failed\n");
    }
}

// A machine that notes the screen mode each time a child program is run.
class SpawnWatchingMachine : public zm::Machine {
public:
    using zm::Machine::Machine;
    std::vector<int> modes_at_spawn;

    int spawn(const char* dos_path) override {
        modes_at_spawn.push_back(graphics().settings().mode);
        return zm::Machine::spawn(dos_path);
    }
};

// The program runs in text mode at both ends: before graphics mode is
// entered and after text mode is back. Every stop looks the variable up
// again and runs what it names then; unset, it runs nothing.
TEST_F(LibTest, StopRunsCgagraphAfterTextModeAndLooksItUpAgain) {
    program("CGA.COM");
    program("OTHER.EXE");
    config.graphics = GraphicsPresence::tsr;
    config.env = {{"CGAGRAPH", "C:\\CGA"}};
    SpawnWatchingMachine machine(config);
    ASSERT_EQ(lib_init(1), 1);
    EXPECT_EQ(machine.modes_at_spawn, std::vector<int>{3});
    lib_exit(1);
    machine.set_env("CGAGRAPH", "C:\\OTHER");
    lib_exit(1);
    machine.unset_env("CGAGRAPH");
    lib_exit(1);
    EXPECT_EQ(machine.modes_at_spawn, (std::vector<int>{3, 3, 3}));
    std::vector<std::string> names;
    for (const fs::path& path : machine.spawned()) names.push_back(path.filename());
    EXPECT_EQ(names, (std::vector<std::string>{"CGA.COM", "CGA.COM", "OTHER.EXE"}));
    EXPECT_EQ(cgagraph_was_run, 1);
}

// The child gets no arguments and exactly the program's environment, not
// the host process's, at the start and again at the stop.
TEST_F(LibTest, CgagraphChildGetsAnEmptyTailAndTheProgramsEnvironment) {
    const fs::path report = drive.root() / "report";
    const fs::path path = drive.root() / "CGA.COM";
    std::ofstream(path) << "#!/bin/sh\n"
                        << "printf '%s|%s|%s|%s|%s\\n' \"$#\" \"$*\" \"${CGAGRAPH-unset}\" "
                           "\"${ZEB_MARK-unset}\" \"${ZEB_HOST_ONLY-unset}\" >> '"
                        << report.string() << "'\n";
    chmod(path.c_str(), 0755);
    setenv("ZEB_HOST_ONLY", "host", 1);
    config.graphics = GraphicsPresence::tsr;
    config.env = {{"CGAGRAPH", "C:\\CGA"}, {"ZEB_MARK", "seen by the child"}};
    make_machine();
    ASSERT_EQ(lib_init(1), 1);
    lib_exit(1);
    unsetenv("ZEB_HOST_ONLY");

    std::ifstream in(report);
    std::vector<std::string> runs;
    for (std::string line; std::getline(in, line);) runs.push_back(line);
    const std::string expected = "0||C:\\CGA|seen by the child|unset";
    EXPECT_EQ(runs, (std::vector<std::string>{expected, expected}));
}

TEST_F(LibTest, FullStartRequestsInOrder) {
    boot(GraphicsPresence::present, "C:\\CGA.COM");
    EXPECT_EQ(lib_init(1), 1);
    const auto& trace = m().trace();
    std::vector<std::string> expected = {
        request(GFX_INT, 0x1000, 0, FONT_LARGE),  // service test
        request(0x15, 0x4DD4),
        request(GFX_INT, 0x1000, 0, FONT_LARGE),  // tested again before the mode
        request(GFX_INT, 0x0006),
        request(GFX_INT, 0x0901),
        request(GFX_INT, 0x0A00),
        request(GFX_INT, 0x0B00, 0, 0xFFFF),
        request(GFX_INT, 0x1000, 0, FONT_LARGE),
        trace.size() > 8 ? zt::font_select_after(trace[7]) : "(font select)",
        request(GFX_INT, 0x0800, 0, 0, 0),
    };
    EXPECT_TRUE(zt::lines_match(expected, zt::requests_of(trace)));
    EXPECT_EQ(model_code, 100);
    EXPECT_EQ(describe(DEFAULTS), describe(gfx_mirror));
}

// Flag 0: no service test, no CGAGRAPH, no mode; the model and the defaults
// only, even with the service absent.
TEST_F(LibTest, StartWithoutGraphicsSendsOnlyTheDefaults) {
    program("CGA.COM");
    boot(GraphicsPresence::absent, "C:\\CGA");
    EXPECT_EQ(lib_init(0), 1);
    EXPECT_TRUE(zt::lines_match(
        {request(0x15, 0x4DD4), request(GFX_INT, 0x0901), request(GFX_INT, 0x0A00),
         request(GFX_INT, 0x0B00, 0, 0xFFFF), request(GFX_INT, 0x1000, 0, FONT_LARGE),
         request(GFX_INT, 0x1100, 0, FONT_LARGE, 0, 0, 0x1000), request(GFX_INT, 0x0800)},
        zt::requests_of(m().trace())));
    EXPECT_EQ(runs(), 0u);
    EXPECT_EQ(cgagraph_was_run, 0);
    EXPECT_EQ(model_code, 100);
    EXPECT_EQ(describe(DEFAULTS), describe(gfx_mirror));
}

TEST_F(LibTest, FailedStartTestsTwiceAndSendsNothingElse) {
    boot(GraphicsPresence::absent, std::nullopt);
    EXPECT_EQ(lib_init(1), 0);
    EXPECT_TRUE(
        zt::lines_match({request(GFX_INT, 0x1000, 0, FONT_LARGE), R"(DOS getenv "CGAGRAPH")",
                         request(0x15, 0x4DD4), request(GFX_INT, 0x1000, 0, FONT_LARGE)},
                        zt::requests_of(m().trace())));
    EXPECT_EQ(m().trace()[1], R"(DOS getenv "CGAGRAPH" -> unset)");
    EXPECT_EQ(model_code, 100);
}

TEST_F(LibTest, StopLeavesGraphicsOnlyWhenAsked) {
    boot(GraphicsPresence::present, std::nullopt);
    start_library();
    lib_exit(0);
    EXPECT_TRUE(m().trace().empty());
    EXPECT_EQ(screen_mode(), 6);
    lib_exit(1);
    EXPECT_TRUE(zt::lines_match({request(GFX_INT, 0x1000, 0, FONT_LARGE), request(GFX_INT, 0x0003)},
                                zt::requests_of(m().trace())));
    EXPECT_EQ(screen_mode(), 3);
}

TEST_F(LibTest, LeaveGivesTheModeAnswerOrZero) {
    boot(GraphicsPresence::present, std::nullopt);
    start_library();
    uint16_t answer = gfx_leave();
    ASSERT_EQ(m().trace().size(), 2u);
    EXPECT_EQ(answer, zt::answer_of(m().trace()[1]).ax);

    boot(GraphicsPresence::absent, std::nullopt);
    EXPECT_EQ(gfx_leave(), 0);
    EXPECT_EQ(gfx_enter(), 0);
    EXPECT_EQ(m().trace().size(), 2u);  // the two service tests only
}

// Names without an extension are tried as given, then .COM, then .EXE; a
// name that has one (in its last element) is tried as given only.
TEST_F(LibTest, CgagraphProgramSearch) {
    struct Case {
        const char* value;
        std::vector<std::string> files;
        const char* runs;  // file name run, or null for none
    };
    const Case cases[] = {
        {"C:\\CGA", {"CGA.COM"}, "CGA.COM"},
        {"C:\\CGA", {"CGA.EXE"}, "CGA.EXE"},
        {"C:\\CGA", {"CGA.COM", "CGA.EXE"}, "CGA.COM"},
        {"C:\\CGA", {"CGA", "CGA.COM", "CGA.EXE"}, "CGA"},
        {"C:\\CGA", {}, nullptr},
        {"C:\\CGA.BIN", {"CGA.BIN"}, "CGA.BIN"},
        {"C:\\CGA.BIN", {"CGA.BIN.COM", "CGA.BIN.EXE"}, nullptr},
        {"C:\\TOOLS.D\\CGA", {"TOOLS.D/CGA.EXE"}, "CGA.EXE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        fs::remove_all(drive.root());
        fs::create_directories(drive.root());
        for (const std::string& file : c.files) program(file);
        boot(GraphicsPresence::absent, c.value);
        lib_init(1);
        EXPECT_EQ(cgagraph_was_run, 1);
        if (c.runs) {
            ASSERT_EQ(runs(), 1u);
            EXPECT_EQ(m().spawned()[0].filename(), c.runs);
        } else {
            EXPECT_EQ(runs(), 0u);
        }
    }
}

TEST_F(LibTest, DetectModelFromTheIdentificationAnswer) {
    struct Case {
        uint16_t bx, cx;
        int16_t model;
    };
    const Case cases[] = {
        {0x4850, 0x0101, 95}, {0x4850, 0x0102, 100}, {0x4850, 0x0103, 0}, {0x4850, 0x0000, 0},
        {0x5048, 0x0101, 0},  {0x4851, 0x0102, 0},   {0x0000, 0x0102, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "BX=" << c.bx << " CX=" << c.cx);
        AnsweringMachine machine(0x15, [&](const Regs&, Regs& r) {
            r.bx = c.bx;
            r.cx = c.cx;
        });
        EXPECT_EQ(detect_model(), c.model);
        EXPECT_TRUE(zt::lines_match({request(0x15, 0x4DD4)}, zt::requests_of(machine.trace())));
    }
    const std::pair<zm::Model, int16_t> models[] = {
        {zm::Model::hp95, 95}, {zm::Model::hp100, 100}, {zm::Model::none, 0}};
    for (auto [model, code] : models) {
        config.model = model;
        make_machine();
        EXPECT_EQ(detect_model(), code);
    }
}

// Only AX = 0008h counts; the other registers are not looked at.
TEST_F(LibTest, ServiceAvailableOnlyForAx0008) {
    struct Case {
        uint16_t ax;
        int16_t available;
    };
    const Case cases[] = {{0x0008, 1}, {0x0009, 0}, {0x0000, 0},
                          {0x0108, 0}, {0x8008, 0}, {0x1000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "AX=" << c.ax);
        AnsweringMachine machine(GFX_INT, [&](const Regs&, Regs& r) {
            r.ax = c.ax;
            r.bx = r.cx = r.dx = 0xFFFF;
        });
        EXPECT_EQ(gfx_available(), c.available);
        EXPECT_TRUE(zt::lines_match({request(GFX_INT, 0x1000, 0, FONT_LARGE)},
                                    zt::requests_of(machine.trace())));
    }
}

TEST_F(LibTest, FatalErrorLeavesGraphicsWritesOneLineAndExits) {
    struct Case {
        GraphicsPresence graphics;
        const char* message;
        int16_t code;
        std::vector<std::string> requests;
    };
    const Case cases[] = {
        {GraphicsPresence::present,
         "Read error",
         4,
         {request(GFX_INT, 0x1000, 0, FONT_LARGE), request(GFX_INT, 0x0003), "DOS exit 4"}},
        // No service: the mode is not touched.
        {GraphicsPresence::absent,
         "Could not open C:\\_DAT\\APPMGR.DAT",
         3,
         {request(GFX_INT, 0x1000, 0, FONT_LARGE), "DOS exit 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        boot(c.graphics, std::nullopt);
        if (c.graphics == GraphicsPresence::present) start_library();
        EXPECT_EQ(m().run([&] { fatal_error(c.message, c.code); }), c.code);
        EXPECT_EQ(m().captured_stderr(), std::string("Fatal error: ") + c.message + "\n");
        // The line is written once text mode is back.
        EXPECT_EQ(m().modes_at_error_writes(), std::vector<int>{3});
        EXPECT_TRUE(zt::lines_match(c.requests, zt::requests_of(m().trace())));
        EXPECT_EQ(screen_mode(), 3);
    }
}

}  // namespace
