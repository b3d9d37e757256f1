// Finding DOSBox and keeping the launcher's priority on POSIX systems.
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "launcher/DosBox.h"

namespace launcher {

namespace {

bool runnable(const std::filesystem::path& file) {
    std::error_code error;
    return std::filesystem::is_regular_file(file, error) && ::access(file.c_str(), X_OK) == 0;
}

}  // namespace

DosBoxSearch findDosBox(const std::optional<std::string>& given) {
    const std::string name = given.value_or("dosbox");
    DosBoxSearch search;
    if (name.find('/') != std::string::npos) {
        search.lookedFor = name;
        if (runnable(name)) search.found = std::filesystem::absolute(name);
        return search;
    }
    search.lookedFor = name + " on PATH";
    const char* path = std::getenv("PATH");
    std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const auto colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        // An empty entry is the current folder, as for the shell.
        const std::filesystem::path file =
            std::filesystem::path(folder.empty() ? "." : std::string(folder)) / name;
        if (runnable(file)) {
            search.found = std::filesystem::absolute(file);
            return search;
        }
        if (colon == std::string_view::npos) return search;
        folders.remove_prefix(colon + 1);
    }
}

bool noMidiDevice() {
    // What DOSBox's default tries in turn: ALSA's sequencer (which libasound, finding no
    // device, asks its loader for) and the OSS sequencer.
    for (const char* device : {"/dev/snd/seq", "/dev/aloadSEQ", "/dev/sequencer"}) {
        std::error_code error;
        if (std::filesystem::exists(device, error) || error) return false;
    }
    return true;
}

std::vector<std::string> dosboxSystemOptions() {
    return {};
}

void placeDosBoxWindow() {
    // DOSBox's SDL 1.2 reads it; later SDLs centre a new window by themselves.
    ::setenv("SDL_VIDEO_CENTERED", "1", 0);
}

OwnPriority::OwnPriority() {
    errno = 0;
    nice_ = ::getpriority(PRIO_PROCESS, 0);
    known_ = errno == 0;
}

bool OwnPriority::restore() const {
    if (!known_) return false;
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, 0);
    if (errno != 0 || now == nice_) return false;
    ::setpriority(PRIO_PROCESS, 0, nice_);
    return true;
}

}  // namespace launcher
