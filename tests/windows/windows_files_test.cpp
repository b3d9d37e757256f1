// The Windows side of the game folder's files and of the launcher's command lines: a
// save keeps the file's own spelling and leaves a read-only file alone, what a writer
// that is gone left behind is cleared, one front-end holds a folder, and arguments reach
// the program started as they were given.
#include <gtest/gtest.h>
#include <windows.h>
// The system's own splitting of a command line.
#include <shellapi.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "machine/FileSystem.h"
#include "platform/Files.h"
#include "platform/windows/CommandLine.h"
#include "platform/windows/Text.h"

namespace {

namespace fs = std::filesystem;

// Checks file saving, folder locking and command-line building against the real Windows file
// system and API. Each test works in a temporary folder of its own, named after the process and
// the test, which SetUp empties and TearDown removes. Tests plant files with put, act through
// files() or the platform functions, and then read the folder back with get and names. Comparing
// the whole list of names also shows that no temporary file stays behind.
class WindowsFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("windows-files-" + std::to_string(GetCurrentProcessId()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        // A test may leave a read-only file, and that attribute can make Windows refuse to delete
        // it.
        for (const auto& entry : fs::directory_iterator(dir))
            SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove_all(dir);
    }
    void put(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    std::string get(const std::string& name) {
        std::ifstream in(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::string> names() {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir))
            found.push_back(entry.path().filename().string());
        // Directory iteration has no promised order, so the names are sorted to be comparable with
        // a fixed list.
        std::sort(found.begin(), found.end());
        return found;
    }
    // The result tells only whether create handed out a file; a null one means the target may not
    // be replaced.
    bool save(const std::string& name, const std::string& text) {
        auto file = files().create(name);
        if (!file) return false;
        file->write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
        file->close();
        return true;
    }
    machine::HostFileSystem& files() {
        // Built on first use, because dir has no value until SetUp has run.
        if (!files_) files_ = std::make_unique<machine::HostFileSystem>(dir);
        return *files_;
    }

    fs::path dir;
    std::unique_ptr<machine::HostFileSystem> files_;
};

TEST_F(WindowsFiles, ASaveReplacesTheFileUnderItsOwnSpellingAndLeavesNothingElse) {
    put("PARAM.DAT", "old");
    ASSERT_TRUE(save("param.dat", "new\n"));
    EXPECT_EQ(names(), (std::vector<std::string>{"PARAM.DAT"}));
    EXPECT_EQ(get("PARAM.DAT"), "new\n");  // binary: no CR before the LF
    auto read = files().openRead("Param.Dat");
    ASSERT_TRUE(read);
    std::uint8_t buffer[8] = {};
    // The buffer has room for 8 bytes but the file holds 4, so a short read reports the count it
    // got.
    EXPECT_EQ(read->read(buffer), std::optional<std::size_t>(4));
}

TEST_F(WindowsFiles, AReadOnlyFileOrAFolderIsNotReplaced) {
    put("score.dat", "kept");
    ASSERT_TRUE(SetFileAttributesW((dir / "score.dat").c_str(), FILE_ATTRIBUTE_READONLY));
    fs::create_directory(dir / "param.dat");
    EXPECT_FALSE(save("score.dat", "lost"));
    EXPECT_FALSE(save("param.dat", "lost"));
    EXPECT_FALSE(files().openRead("param.dat"));
    EXPECT_EQ(get("score.dat"), "kept");
    EXPECT_EQ(names(), (std::vector<std::string>{"param.dat", "score.dat"}));
}

TEST_F(WindowsFiles, AWriteClearsTheTemporariesOfWritersThatAreGone) {
    // 0xFFFFFFF0 names no process; this process is running.
    const std::string own = ".score.dat.new-" + std::to_string(GetCurrentProcessId());
    put(".score.dat.new-4294967280", "left by a killed writer");
    put(own, "this process's own");
    put(".param.dat.new-4294967280", "another file's");
    ASSERT_TRUE(save("score.dat", "new"));
    // Saving score.dat must remove both of its own temporaries, the one of the dead process and
    // the one carrying this process's number. The one for param.dat stays although its writer is
    // gone too, since a save clears only for the file it writes.
    EXPECT_EQ(names(), (std::vector<std::string>{".param.dat.new-4294967280", "score.dat"}));
}

TEST_F(WindowsFiles, AFolderIsHeldOnceWhateverItsSpelling) {
    auto first = machine::lockHostFolder(dir);
    ASSERT_EQ(first.result, machine::FolderLockAttempt::Result::held);
    std::wstring upper = dir.wstring();
    CharUpperW(upper.data());
    // The upper-case path names the same folder, so the lock must go by the folder and not by the
    // text of its path. It refuses a second holder even within one process.
    EXPECT_EQ(machine::lockHostFolder(upper).result, machine::FolderLockAttempt::Result::inUse);
    first.lock.reset();
    EXPECT_EQ(machine::lockHostFolder(dir).result, machine::FolderLockAttempt::Result::held);
}

TEST_F(WindowsFiles, WholeFilesReplaceOrAreCreatedOnce) {
    const std::string first = "first\n", second = "second\n";
    for (const std::string* bytes : {&first, &second}) {
        // The second round finds the file already there and still succeeds, so success means that
        // the file exists, not that these bytes were written.
        const platform::Result<> created = platform::createFileOnce(dir / "param.dat", *bytes);
        EXPECT_TRUE(created) << created.error().message;
    }
    EXPECT_EQ(get("param.dat"), first);  // a file already there is kept
    const platform::Result<> replaced = platform::replaceFile(dir / "param.dat", second);
    EXPECT_TRUE(replaced) << replaced.error().message;
    EXPECT_EQ(get("param.dat"), second);
    EXPECT_EQ(names(), (std::vector<std::string>{"param.dat"}));
    const platform::Result<> refused = platform::replaceFile(dir / "no-folder" / "x", first);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("no-folder"), std::string::npos)
        << refused.error().message;
}

TEST(WindowsCommandLine, ArgumentsComeBackAsGiven) {
    // The program's own name first: it is split by simpler rules of its own.
    const std::vector<std::vector<std::string>> cases = {
        {"C:\\Games\\standin_game.exe", "--score", "600"},
        {"C:\\Program Files\\a b.exe", "", "tab\there", "quote\"inside", "\"",
         "\\\\server\\share\\"},
        {"prog", "ends in a backslash\\", "back\\\\slashes\\\"quoted", "x\\y z\\"},
        {"prog", "\xC3\xA9t\xC3\xA9 folder", "\xE6\x97\xA5\xE6\x9C\xAC"},
    };
    for (const auto& args : cases) {
        const std::wstring line = platform::commandLine(args);
        int count = 0;
        wchar_t** split = CommandLineToArgvW(line.c_str(), &count);
        ASSERT_NE(split, nullptr);
        std::vector<std::string> back;
        for (int i = 0; i < count; ++i) back.push_back(platform::utf8Text(split[i]));
        // The array and its strings are one block, so a single LocalFree releases them, after the
        // copies were made.
        LocalFree(split);
        EXPECT_EQ(back, args) << platform::utf8Text(line);
    }
}

}  // namespace
