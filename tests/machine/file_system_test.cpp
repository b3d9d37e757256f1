// The game folder's files: names in any case, only regular files read, a save that keeps
// the file the player has (a link's target, its mode and owner, a read-only file, a folder
// that takes no new file), the folder lock, and what a killed writer left behind.
// (Replacement on close and the names DOS may reach are tested with the DOS services.)
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "machine/FileSystem.h"

namespace {

namespace fs = std::filesystem;

// A save as the program makes one: create, write, close. False when it cannot be created.
bool save(machine::FileSystem& files, const std::string& name, const std::string& text) {
    auto file = files.create(name);
    if (!file) return false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    file->write({bytes, text.size()});
    file->close();
    return true;
}

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What openRead gives: the bytes, or "(none)" when the file cannot be opened.
std::string load(machine::FileSystem& files, const std::string& name) {
    auto file = files.openRead(name);
    if (!file) return "(none)";
    std::uint8_t buffer[64] = {};
    const auto count = file->read(buffer);
    return count ? std::string(reinterpret_cast<const char*>(buffer), *count) : "(error)";
}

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
        ASSERT_TRUE(save(files, name, text)) << name;
    }
    std::vector<std::string> names() {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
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

TEST_F(HostFiles, NamesMatchInAnyCaseAndASaveKeepsTheFilesOwnSpelling) {
    struct Case {
        std::vector<std::string> onDisk;  // each holds its own name
        std::string readAndSaved;         // the file that is read and then replaced
    };
    const Case cases[] = {
        {{"PARAM.DAT"}, "PARAM.DAT"},
        {{"Param.Dat"}, "Param.Dat"},
        // The exact spelling first, then the first in byte order.
        {{"PARAM.DAT", "param.dat"}, "param.dat"},
        {{"Param.dat", "PARAM.DAT"}, "PARAM.DAT"},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const auto& name : c.onDisk) put(name, name);
        machine::HostFileSystem files(dir);
        EXPECT_EQ(load(files, "param.dat"), c.readAndSaved);
        write(files, "param.dat", "new");
        EXPECT_EQ(get(c.readAndSaved), "new");
        std::vector<std::string> expected = c.onDisk;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names(), expected) << c.readAndSaved;
    }
    // A new file is spelled as the program spells it.
    fs::remove_all(dir);
    fs::create_directories(dir);
    machine::HostFileSystem files(dir);
    write(files, "score.dat", "s");
    EXPECT_EQ(names(), std::vector<std::string>{"score.dat"});
}

TEST_F(HostFiles, OnlyRegularFilesAreReadAndNothingElseIsReplaced) {
    ASSERT_EQ(::mkfifo((dir / "fifo.dat").c_str(), 0644), 0);
    fs::create_directory(dir / "folder.dat");
    fs::create_symlink("/dev/zero", dir / "device.dat");
    machine::HostFileSystem files(dir);
    for (const char* name : {"fifo.dat", "folder.dat", "device.dat"}) {
        // A FIFO without a writer would block an open for reading for good.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(load(files, name), "(none)") << name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        EXPECT_FALSE(save(files, name, "x")) << name;
    }
    EXPECT_TRUE(fs::is_fifo(dir / "fifo.dat"));
    EXPECT_TRUE(fs::is_directory(dir / "folder.dat"));
    EXPECT_TRUE(fs::is_symlink(dir / "device.dat"));
    EXPECT_EQ(names(), (std::vector<std::string>{"device.dat", "fifo.dat", "folder.dat"}));
}

TEST_F(HostFiles, ASaveThroughALinkReplacesItsTargetAndKeepsTheLink) {
    fs::create_directories(dir / "shared");
    put("shared/scores", "old");
    fs::create_symlink("shared/scores", dir / "score.dat");
    fs::create_symlink("shared/gone", dir / "param.dat");
    machine::HostFileSystem files(dir);
    EXPECT_EQ(load(files, "score.dat"), "old");
    write(files, "score.dat", "new");
    EXPECT_TRUE(fs::is_symlink(dir / "score.dat"));
    EXPECT_EQ(get("shared/scores"), "new");
    // No temporary is left in either folder.
    EXPECT_EQ(names(), (std::vector<std::string>{"param.dat", "score.dat", "shared"}));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "shared"), {}), 1);
    // A link that leads nowhere gets nothing, and stays as it was.
    EXPECT_FALSE(save(files, "param.dat", "x"));
    EXPECT_EQ(fs::read_symlink(dir / "param.dat"), "shared/gone");
    EXPECT_FALSE(fs::exists(dir / "shared/gone"));
}

TEST_F(HostFiles, ASaveKeepsTheFilesModeAndOwner) {
    put("score.dat", "old");
    ASSERT_EQ(::chmod((dir / "score.dat").c_str(), 0664), 0);
    // Only root may give a file away; then the owner must come through the save too.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown((dir / "score.dat").c_str(), 65534, 65534), 0);
    }
    const mode_t umask = ::umask(022);
    machine::HostFileSystem files(dir);
    write(files, "score.dat", "new");
    ::umask(umask);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "score.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    if (root) {
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
    }
    EXPECT_EQ(get("score.dat"), "new");
}

// Runs `check` in a child process, as the unprivileged user nobody when this runs as root
// (root writes any file, whatever its mode), in `folder`, which the child owns. `check`
// returns what went wrong, or nothing.
std::string inChildAsUser(const fs::path& folder, const std::function<std::string()>& check) {
    if (::geteuid() == 0 && ::chown(folder.c_str(), 65534, 65534) != 0) return "cannot chown";
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        std::string result;
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            result = "cannot become nobody";
        } else {
            result = check();
        }
        const ssize_t written = ::write(pipeFds[1], result.data(), result.size());
        ::_exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string result;
    char buffer[256];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) result.append(buffer, n);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) result += " (the child failed)";
    return result;
}

TEST_F(HostFiles, FileModesDecideWhatASaveMayChange) {
    struct Case {
        const char* what;
        mode_t file, folder;
        std::string old, written;
        rlim_t sizeLimit;  // bytes a process may write to a file
        std::string after;
    };
    const Case cases[] = {
        {"a read-only file is left alone", 0444, 0755, "old", "new", RLIM_INFINITY, "old"},
        {"a folder without a temporary file: the file rewritten shorter", 0644, 0555,
         "older than new", "new", RLIM_INFINITY, "new"},
        {"the same, longer", 0644, 0555, "old", std::string(55, 'n'), RLIM_INFINITY,
         std::string(55, 'n')},
        {"and a full disk keeps the old bytes", 0644, 0555, "old bytes!", std::string(55, 'n'), 20,
         "old bytes!"},
        {"a read-only file in such a folder", 0444, 0555, "old", "new", RLIM_INFINITY, "old"},
    };
    for (const Case& c : cases) {
        const fs::path folder = dir / "user";
        fs::create_directories(folder);
        const std::string failure = inChildAsUser(folder, [&]() -> std::string {
            const fs::path file = folder / "score.dat";
            std::ofstream(file, std::ios::binary) << c.old;
            if (::chmod(file.c_str(), c.file) != 0 || ::chmod(folder.c_str(), c.folder) != 0)
                return "cannot set the modes";
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{c.sizeLimit, c.sizeLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return "cannot limit the size";
            machine::HostFileSystem files(folder);
            save(files, "score.dat", c.written);
            std::string wrong;
            if (contents(file) != c.after) wrong += "holds \"" + contents(file) + "\"; ";
            struct stat st {};
            if (::stat(file.c_str(), &st) != 0 || (st.st_mode & 07777) != c.file)
                wrong += "its mode changed; ";
            if (std::distance(fs::directory_iterator(folder), {}) != 1) wrong += "a file more; ";
            ::chmod(folder.c_str(), 0755);
            return wrong;
        });
        EXPECT_EQ(failure, "") << c.what;
        fs::permissions(folder, fs::perms::owner_all);
        fs::remove_all(folder);
    }
}

TEST_F(HostFiles, AFolderIsLockedOnceAndFreedWithItsHolder) {
    using Result = machine::FolderLockAttempt::Result;
    auto first = machine::lockHostFolder(dir);
    ASSERT_EQ(first.result, Result::held);
    EXPECT_EQ(machine::lockHostFolder(dir).result, Result::inUse);
    EXPECT_EQ(machine::lockHostFolder(dir / "other").result, Result::unsupported);
    first.lock.reset();
    EXPECT_EQ(machine::lockHostFolder(dir).result, Result::held);
    EXPECT_EQ(names(), std::vector<std::string>{});  // no file is made for it
}

}  // namespace
