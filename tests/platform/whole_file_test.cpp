// The platform's whole-file writer and reader on their own: what the game files, the
// settings file and the captures rely on. (The game folder's cases, through DOS names,
// are in tests/machine/file_system_test.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include "platform/Files.h"

namespace {

namespace fs = std::filesystem;

// The number of a process that has ended.
unsigned long endedProcess() {
#ifdef _WIN32
    return 0xFFFFFFF0;  // no Windows process has it
#else
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return static_cast<unsigned long>(child);
#endif
}

class WholeFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("whole-files-" +
               std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    void put(const fs::path& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    std::string get(const fs::path& name) {
        std::ifstream in(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::string> names(const fs::path& folder) {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }
    bool replace(const fs::path& name, const std::string& text, std::string& error) {
        const platform::Result<> replaced =
            platform::replaceFile(dir / name, std::span<const char>(text));
        error = replaced ? "" : replaced.error().message;
        return static_cast<bool>(replaced);
    }

    fs::path dir;
};

TEST_F(WholeFiles, AFileIsMadeOrReplacedWholeAndNothingElseIsLeft) {
    std::string error;
    ASSERT_TRUE(replace("settings", "one\n", error)) << error;
    ASSERT_TRUE(replace("settings", "two\r\n", error)) << error;
    EXPECT_EQ(get("settings"), "two\r\n");  // bytes as given, on every system
    // A temporary file of a writer that is gone is cleared; another file's is not.
    const std::string gone = std::to_string(endedProcess());
    put(".settings.new-" + gone, "left by a killed writer");
    put(".other.new-" + gone, "another file's");
    ASSERT_TRUE(replace("settings", "three", error)) << error;
    EXPECT_EQ(names(dir), (std::vector<std::string>{".other.new-" + gone, "settings"}));
    // A folder that is not there: one line naming the file, and nothing made.
    EXPECT_FALSE(replace(fs::path("missing") / "settings", "x", error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST_F(WholeFiles, AFolderInThePlaceOfTheFileIsNotReplaced) {
    fs::create_directory(dir / "settings");
    std::string error;
    EXPECT_FALSE(replace("settings", "x", error));
    EXPECT_NE(error.find("settings"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_directory(dir / "settings"));
    EXPECT_EQ(names(dir), std::vector<std::string>{"settings"});
}

TEST_F(WholeFiles, AFileIsCreatedOnlyWhereThereIsNone) {
    for (const std::string_view bytes : {"first", "second"}) {
        const platform::Result<> created = platform::createFileOnce(dir / "param.dat", bytes);
        EXPECT_TRUE(created) << created.error().message;
    }
    EXPECT_EQ(get("param.dat"), "first");
    EXPECT_EQ(names(dir), std::vector<std::string>{"param.dat"});
}

TEST_F(WholeFiles, OnlyASmallRegularFileIsReadWhole) {
    enum class Result { read, missing, refused };
    put("exact", std::string(64, 'x'));
    put("longer", std::string(65, 'x'));
    fs::create_directory(dir / "folder");
    struct Case {
        fs::path path;
        Result result;
        std::string bytesOrError;  // the bytes read, or a part of the reason
    };
    std::vector<Case> cases = {
        {dir / "exact", Result::read, std::string(64, 'x')},
        {dir / "longer", Result::refused, "longer than"},
        {dir / "folder", Result::refused, "folder"},
        {dir / "none", Result::missing, ""},
    };
#ifndef _WIN32
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    // A FIFO without a writer would block an open for good; the devices never end.
    cases.push_back({dir / "fifo", Result::refused, "not a regular file"});
    cases.push_back({"/dev/zero", Result::refused, "not a regular file"});
    cases.push_back({"/dev/urandom", Result::refused, "not a regular file"});
#endif
    for (const Case& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        const platform::Result<std::optional<std::string>> read =
            platform::readWholeFile(c.path, 64);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        EXPECT_EQ(!read   ? Result::refused
                  : *read ? Result::read
                          : Result::missing,
                  c.result)
            << c.path;
        if (c.result == Result::read && read && *read) {
            EXPECT_EQ(**read, c.bytesOrError);
        } else if (c.result == Result::refused && !read) {
            EXPECT_NE(read.error().message.find(c.bytesOrError), std::string::npos)
                << read.error().message;
        }
    }
}

#ifndef _WIN32
TEST_F(WholeFiles, ThroughALinkTheTargetIsReplacedWithItsMode) {
    fs::create_directories(dir / "dotfiles");
    put("dotfiles/settings", "old");
    ASSERT_EQ(::chmod((dir / "dotfiles/settings").c_str(), 0600), 0);
    fs::create_symlink("dotfiles/settings", dir / "settings");
    const mode_t umask = ::umask(022);
    std::string error;
    const bool replaced = replace("settings", "new", error);
    ::umask(umask);
    ASSERT_TRUE(replaced) << error;
    EXPECT_TRUE(fs::is_symlink(dir / "settings"));
    EXPECT_EQ(get("dotfiles/settings"), "new");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "dotfiles/settings").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(names(dir / "dotfiles"), std::vector<std::string>{"settings"});
    // A link that leads nowhere gets nothing.
    fs::create_symlink("dotfiles/gone", dir / "dangling");
    EXPECT_FALSE(replace("dangling", "x", error));
    EXPECT_NE(error.find("nowhere"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(dir / "dotfiles/gone"));
}

// Past the file size limit (ulimit -f), in a child that may lower its own: the write
// fails as a write, the old file stays and no temporary file is left.
TEST_F(WholeFiles, AWritePastTheSizeLimitFailsAndLeavesTheOldFile) {
    put("settings", "old");
    const pid_t child = ::fork();
    if (child == 0) {
        platform::failWritesPastSizeLimit();
        const rlimit limit{2, 2};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
        std::string error;
        const bool replaced = replace("settings", "longer than two bytes", error);
        ::_exit(replaced ? 1 : error.find("settings") != std::string::npos ? 0 : 2);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(get("settings"), "old");
    EXPECT_EQ(names(dir), std::vector<std::string>{"settings"});
}
#endif

}  // namespace
