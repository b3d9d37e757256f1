#include "launcher/Process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace launcher {

namespace {

struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// What a signal handler may reach: the stop signal seen and the program that runs (0
// while none does).
volatile std::sig_atomic_t stopSeen = 0;
volatile std::sig_atomic_t running = 0;

extern "C" void onStopSignal(int signal, siginfo_t* info, void*) {
    const int saved = errno;
    stopSeen = signal;
    // The kernel sends a terminal's signals to the whole foreground process group, which
    // holds the program too; a signal sent to the launcher alone is passed on.
    const bool toTheGroup = info != nullptr && info->si_code == SI_KERNEL;
    if (running > 0 && !toTheGroup) ::kill(static_cast<pid_t>(running), signal);
    errno = saved;
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The first line of a script, when the file is one ("#!/bin/sh").
std::string interpreterLine(const std::string& file) {
    Descriptor fd{::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    struct stat st {};
    if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) return {};
    char head[256] = {};
    const ssize_t n = ::read(fd.fd, head, sizeof head - 1);
    if (n < 2 || head[0] != '#' || head[1] != '!') return {};
    std::string line(head, static_cast<std::size_t>(n));
    return line.substr(0, line.find('\n'));
}

// The file a program name stands for: the name itself with a folder in it, else the first
// executable file of that name on PATH.
std::string programFile(const std::string& program) {
    if (program.find('/') != std::string::npos) return program;
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= folders.size();) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string folder = folders.substr(start, end - start);
        const std::string file = (folder.empty() ? "." : folder) + "/" + program;
        if (::access(file.c_str(), X_OK) == 0) return file;
        start = end + 1;
    }
    return {};
}

// Why posix_spawn could not run the program, said as the player would look for it: a
// script whose interpreter line names no program it can run is not "not found".
std::string spawnError(const std::string& program, int error) {
    if (error == ENOENT || error == EACCES || error == ENOEXEC) {
        const std::string file = programFile(program);
        const std::string line = file.empty() ? std::string() : interpreterLine(file);
        if (!line.empty()) {
            return "its interpreter line '" + line + "' names no program that can be run (" +
                   std::strerror(error) + ")";
        }
    }
    return std::strerror(error);
}

}  // namespace

void catchStopSignals() {
    struct sigaction action {};
    action.sa_sigaction = onStopSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for (const int signal : kStopSignals) sigaddset(&action.sa_mask, signal);
    for (const int signal : kStopSignals) {
        // A signal ignored when the launcher started (nohup) stays ignored.
        struct sigaction old {};
        if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
}

int stopSignal() {
    return stopSeen;
}

platform::Result<std::string> fromCurrentFolder(const std::string& program) {
    if (program.find('/') == std::string::npos || program.front() == '/') return program;
    std::error_code code;
    const std::filesystem::path absolute = std::filesystem::absolute(program, code);
    if (code) return platform::Error{"the current folder is not known: " + code.message()};
    return absolute.string();
}

platform::Result<Ended, NotRun> runProgram(const std::vector<std::string>& argv,
                                           const std::filesystem::path& directory) {
    if (argv.empty()) return NotRun{"no program"};
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    // The folder is opened here, so that a folder that cannot be entered is told apart
    // from a program that cannot be run; the child changes to it before it starts.
    Descriptor folder{::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (folder.fd < 0) return NotRun{std::strerror(errno), true};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addfchdir_np(&actions, folder.fd);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    // The stop signals wait while the program starts, so that none falls between its
    // start and the note of whom to pass them to.
    sigset_t stops, before;
    sigemptyset(&stops);
    for (const int signal : kStopSignals) sigaddset(&stops, signal);
    sigprocmask(SIG_BLOCK, &stops, &before);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error == 0) running = pid;
    // A stop that came before the start is passed on now.
    const int seen = stopSeen;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (error != 0) return NotRun{spawnError(argv[0], error)};
    if (seen != 0) ::kill(pid, seen);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            running = 0;
            return NotRun{std::strerror(errno)};
        }
    }
    running = 0;
    Ended ended;
    if (WIFEXITED(status)) {
        ended.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        ended.signal = WTERMSIG(status);
    }
    return ended;
}

std::string signalName(int signal) {
    const char* abbreviation = sigabbrev_np(signal);
    const std::string description = strsignal(signal);
    if (abbreviation == nullptr)
        return "signal " + std::to_string(signal) + " (" + description + ")";
    return std::string("SIG") + abbreviation + " (" + description + ")";
}

}  // namespace launcher
