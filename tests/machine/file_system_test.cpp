// The game folder's files: what a killed writer left behind is cleared by the next one.
// (Replacement on close and the names DOS may reach are tested with the DOS services.)
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "machine/FileSystem.h"

namespace {

namespace fs = std::filesystem;

class HostFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("host-files-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    void put(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    std::string get(const std::string& name) {
        std::ifstream in(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void write(machine::HostFileSystem& files, const std::string& name, const std::string& text) {
        auto file = files.create(name);
        ASSERT_NE(file, nullptr);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        ASSERT_EQ(file->write({bytes, text.size()}), text.size());
        file->close();
    }

    fs::path dir;
};

// A process id that ran and has ended (its own id is not reused this soon).
pid_t endedProcess() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

TEST_F(HostFiles, AWriteClearsWhatAKilledWriterLeftButNothingElse) {
    const std::string stale = ".param.dat.new-" + std::to_string(endedProcess());
    // A writer that still runs (our parent), another file's leftover, and names that only
    // look like ours.
    const std::string live = ".param.dat.new-" + std::to_string(::getppid());
    const std::string other = ".score.dat.new-" + std::to_string(endedProcess());
    const char* lookalikes[] = {".param.dat.new-", ".param.dat.new-12x", "param.dat.new-1"};
    for (const auto& name : {stale, live, other}) put(name, "x");
    for (const char* name : lookalikes) put(name, "x");

    machine::HostFileSystem files(dir);
    write(files, "param.dat", "new");

    EXPECT_EQ(get("param.dat"), "new");
    EXPECT_FALSE(fs::exists(dir / stale));
    EXPECT_TRUE(fs::exists(dir / live));
    EXPECT_TRUE(fs::exists(dir / other));
    for (const char* name : lookalikes) EXPECT_TRUE(fs::exists(dir / name)) << name;
}

}  // namespace
