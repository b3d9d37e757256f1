#include "launcher/Process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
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

volatile std::sig_atomic_t interruptSeen = 0;
extern "C" void onInterrupt(int) {
    interruptSeen = 1;
}

}  // namespace

void catchInterrupt() {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

bool interrupted() {
    return interruptSeen != 0;
}

Outcome runProgram(const std::vector<std::string>& argv, const std::filesystem::path& directory) {
    Outcome outcome;
    if (argv.empty()) {
        outcome.error = "no program";
        return outcome;
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    // The folder is opened here, so that a folder that cannot be entered is told apart
    // from a program that cannot be run; the child changes to it before it starts.
    Descriptor folder{::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (folder.fd < 0) {
        outcome.error = std::strerror(errno);
        outcome.folderError = true;
        return outcome;
    }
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
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        outcome.error = std::strerror(error);
        return outcome;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            outcome.error = std::strerror(errno);
            return outcome;
        }
    }
    if (WIFEXITED(status)) {
        outcome.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
    }
    return outcome;
}

std::string signalName(int signal) {
    const char* abbreviation = sigabbrev_np(signal);
    const std::string description = strsignal(signal);
    if (abbreviation == nullptr)
        return "signal " + std::to_string(signal) + " (" + description + ")";
    return std::string("SIG") + abbreviation + " (" + description + ")";
}

}  // namespace launcher
