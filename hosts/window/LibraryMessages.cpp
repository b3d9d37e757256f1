/*
 * Silences SDL and libasound by giving each an output handler that does nothing, and libpulse
 * through its environment, which has to be set before libpulse writes its first line. For calls
 * that offer no such switch, a guard object points the process's standard error descriptor at
 * /dev/null and puts the saved one back when it goes, so lines from other threads are lost
 * meanwhile too.
 */
#include "hosts/window/LibraryMessages.h"

#include <SDL.h>

#ifdef FRONTEND_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#endif

namespace hosts {

namespace {

void quietSdl(void*, int, SDL_LogPriority, const char*) {}

#ifdef FRONTEND_HAVE_ALSA
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}
#endif

}  // namespace

void keepAlsaLinesOff() {
#ifdef FRONTEND_HAVE_ALSA
    // The same libasound that SDL's ALSA driver loads.
    snd_lib_error_set_handler(quietAlsa);
#endif
}

void keepLibraryMessagesOff() {
    SDL_LogSetOutputFunction(quietSdl, nullptr);
    keepAlsaLinesOff();
#ifndef _WIN32
    // libpulse reads where its log goes once, at its first line, from the environment.
    if (std::getenv("PULSE_LOG_SYSLOG") == nullptr && std::getenv("PULSE_LOG_JOURNAL") == nullptr)
        setenv("PULSE_LOG_FILE", "/dev/null", 0);
#endif
}

#ifndef _WIN32
StandardErrorMuted::StandardErrorMuted() {
    // Lines already buffered go out to the old destination before it is swapped.
    std::fflush(stderr);
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nowhere < 0) return;
    // When this copy fails, saved_ stays negative: standard error is left as it was, and the
    // destructor has nothing to undo.
    saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (saved_ >= 0) dup2(nowhere, STDERR_FILENO);
    close(nowhere);
}

StandardErrorMuted::~StandardErrorMuted() {
    if (saved_ < 0) return;
    // What was buffered while muted must drain into /dev/null, or it would appear after the
    // restore.
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
}
#else
StandardErrorMuted::StandardErrorMuted() = default;
StandardErrorMuted::~StandardErrorMuted() = default;
#endif

}  // namespace hosts
