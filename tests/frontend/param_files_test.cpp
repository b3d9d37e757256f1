// param.dat and score.dat: what is read from files of any length, what is written, and
// that a failed write keeps the old file.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <csignal>
#include <filesystem>
#include <fstream>
#include <vector>

#include "frontend/ParamFiles.h"
#include "machine/FileSystem.h"
#include "tests/support/TestMachine.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Gives each test a folder of its own: put() lays down the files as found, a machine built from
// config() works in that folder, and get() reads back what the front-end left there.
class ParamFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              (std::string("param-files-") +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that ended before TearDown may have left files here, and a leftover param.dat
        // would spoil the missing-file tests.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // The stream is a temporary, so it is flushed and closed by the end of the statement, before a
    // machine opens the file. Empty `bytes` still create a file, of length 0.
    void put(const char* name, const Bytes& bytes) {
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    // A file that is missing reads as empty too, so an empty result does not tell the two apart.
    Bytes get(const char* name) {
        std::ifstream in(dir / name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    // `files` is passed as a plain pointer and stays the caller's: it has to outlive the machine
    // made from this config.
    machine::MachineConfig config(machine::FileSystem* files = nullptr) {
        auto c = testsupport::TestMachine::defaultConfig();
        c.directory = dir;
        c.fileSystem = files;
        return c;
    }

    std::filesystem::path dir;
};

TEST_F(ParamFiles, ReturnRecordsOfEveryLength) {
    struct Case {
        Bytes file;
        std::uint8_t firstRun;
        std::uint16_t lastScore;
        std::uint8_t inputDevice, soundSetting, stop;
    };
    // Byte 0 is the first-run flag, bytes 1 and 2 the score with its low byte first, then input
    // device and sound setting. Bytes the file lacks count as 0 and bytes past the fifth are
    // ignored: {0x00, 0x2A} gives score 0x002A, and 0x03, 0x01 gives 0x0103. Only the empty file
    // asks for a stop.
    const std::vector<Case> cases = {
        {{0x01, 0x00, 0x00, 0x01, 0x00}, 1, 0, 1, 0, 0},
        {{0x00, 0x2A}, 0, 0x002A, 0, 0, 0},
        // The front-end's own ChoiceRecord read back: character 1 makes a first start.
        {{0x01, 0x03, 0x01, 0x05}, 1, 0x0103, 5, 0, 0},
        {{0x00, 0xFF, 0xFF, 0x00, 0x05, 9, 9, 9, 9, 9, 9, 9}, 0, 65535, 0, 5, 0},
        {{}, 0, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        put("param.dat", c.file);
        testsupport::TestMachine t(config());
        records::RunParams params;
        frontend::readRunParams(t.pc.dos(), params);
        EXPECT_EQ(params.firstRun, c.firstRun);
        EXPECT_EQ(params.lastScore, c.lastScore);
        EXPECT_EQ(params.inputDevice, c.inputDevice);
        EXPECT_EQ(params.soundSetting, c.soundSetting);
        EXPECT_EQ(params.stopRequested, c.stop) << c.file.size() << " bytes";
    }
}

TEST_F(ParamFiles, MissingParamFileStopsTheRun) {
    testsupport::TestMachine t(config());
    records::RunParams params;
    frontend::readRunParams(t.pc.dos(), params);
    EXPECT_EQ(params.stopRequested, 1);
    frontend::writeRunParams(t.pc.dos(), params);
    // The stop request does not hold back the write, and the record written has four bytes, not
    // the five of the longest record read above.
    EXPECT_EQ(get("param.dat"), (Bytes{1, 1, 0, 0}));
}

TEST_F(ParamFiles, ShortScoreFileReplacesLeadingRowsOnly) {
    // A row is 11 bytes: nine of other data, then the score with its low byte first, so 0x10, 0x27
    // is 16 + 39 * 256 = 10000.
    Bytes row = {20, 21, 22, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x10, 0x27};
    put("score.dat", row);
    testsupport::TestMachine t(config());
    records::ScoreTable table;
    frontend::readScoreTable(t.pc.dos(), table);
    EXPECT_EQ(records::entryScore(table.row(1)), 10000);
    EXPECT_EQ(table.row(1)[0], 20);
    // Rows count from 1. The file ended after the first, so the others keep the table's defaults.
    for (int r = 2; r <= 5; ++r) {
        EXPECT_EQ(records::entryScore(table.row(r)), 0);
        EXPECT_EQ(table.row(r)[0], 0xFF);
    }
    frontend::writeScoreTable(t.pc.dos(), table);
    const Bytes written = get("score.dat");
    // An ASSERT, since the comparison below reads 11 bytes of `written` and would run past the end
    // of a shorter file. Five rows of 11 bytes make 55.
    ASSERT_EQ(written.size(), 55u);
    EXPECT_TRUE(std::equal(row.begin(), row.end(), written.begin()));
}

TEST_F(ParamFiles, MissingScoreFileIsWrittenAsTheDefaultTable) {
    testsupport::TestMachine t(config());
    records::ScoreTable table;
    frontend::readScoreTable(t.pc.dos(), table);
    frontend::writeScoreTable(t.pc.dos(), table);
    Bytes expected;
    for (int r = 0; r < 5; ++r) {
        for (int i = 0; i < 9; ++i) expected.push_back(0xFF);
        expected.push_back(0);
        expected.push_back(0);
    }
    EXPECT_EQ(get("score.dat"), expected);
}

// A file system that cannot create files (a read-only folder).
class ReadOnlyFolder : public machine::FileSystem {
  public:
    explicit ReadOnlyFolder(std::filesystem::path dir) : real_(std::move(dir)) {}
    std::unique_ptr<machine::OpenFile> openRead(const std::string& name) override {
        return real_.openRead(name);
    }
    // Null reports that the file could not be made, so here the write fails before a single byte
    // goes out.
    std::unique_ptr<machine::OpenFile> create(const std::string&) override { return nullptr; }

  private:
    machine::HostFileSystem real_;
};

#ifndef _WIN32
// Files may grow to two bytes only, as on a disk that is full: the writes themselves fail.
class FullDisk {
  public:
    FullDisk() {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // By default SIGXFSZ ends the process. Ignored, it lets a write past the limit fail with
        // an error instead, so this comes before the limit is lowered.
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved_;
        // Only the soft limit drops. The hard limit stays as it was, which lets the destructor
        // raise the soft one again without privileges.
        small.rlim_cur = 2;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FullDisk() {
        // The limit goes back first, so that the old handler is not in place while the small limit
        // still holds.
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }

  private:
    rlimit saved_{};
    void (*oldHandler_)(int) = nullptr;
};
#endif

TEST_F(ParamFiles, AFailedWriteKeepsTheOldFile) {
    put("param.dat", {0, 1, 2, 3, 4});
    put("score.dat", Bytes(55, 7));
    records::RunParams params;
    records::ScoreTable table;
    {
        // Declared before the machine, which holds a pointer to it, and so destroyed after it.
        ReadOnlyFolder folder(dir);
        testsupport::TestMachine t(config(&folder));
        frontend::writeRunParams(t.pc.dos(), params);
        frontend::writeScoreTable(t.pc.dos(), table);
    }
    EXPECT_EQ(get("param.dat"), (Bytes{0, 1, 2, 3, 4}));
    EXPECT_EQ(get("score.dat"), Bytes(55, 7));
#ifdef _WIN32
    GTEST_SKIP() << "the full disk is a file size limit, which Windows does not set on a process";
#else
    {
        testsupport::TestMachine t(config());
        // The limit covers the whole process, including any file the test's own output goes to. It
        // starts once the machine is built and ends with this block, before the checks report
        // anything.
        FullDisk full;
        frontend::writeRunParams(t.pc.dos(), params);
        frontend::writeScoreTable(t.pc.dos(), table);
    }
    // Here files can be created but not filled: a writer that truncated the old file in place
    // would leave two bytes of it at most.
    EXPECT_EQ(get("param.dat"), (Bytes{0, 1, 2, 3, 4}));
    EXPECT_EQ(get("score.dat"), Bytes(55, 7));
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2);
#endif
}

}  // namespace
