#include "hosts/window/SdlEvents.h"

#include <cerrno>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <SDL_syswm.h>
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#endif

namespace hosts {

void SdlEvents::attach(SDL_Window* window) {
    connection_ = -1;
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window != nullptr && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE &&
        info.subsystem == SDL_SYSWM_X11) {
        connection_ = ConnectionNumber(info.info.x11.display);
    }
#else
    (void)window;
#endif
    touched_ = true;
}

SdlEvents::~SdlEvents() {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (timer_ >= 0) ::close(timer_);
#endif
}

#if defined(SDL_VIDEO_DRIVER_X11)
int SdlEvents::wakeTimer(std::int64_t leftUs) {
    if (timer_ < 0) timer_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    timespec now{};
    if (timer_ < 0 || ::clock_gettime(CLOCK_MONOTONIC, &now) != 0) return -1;
    const std::int64_t atNs = std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec +
                              std::max<std::int64_t>(leftUs, 1) * 1000;
    // Setting it anew also forgets that it fired before.
    itimerspec at{};
    at.it_value = {static_cast<time_t>(atNs / 1'000'000'000),
                   static_cast<long>(atNs % 1'000'000'000)};
    return ::timerfd_settime(timer_, TFD_TIMER_ABSTIME, &at, nullptr) == 0 ? timer_ : -1;
}
#endif

void SdlEvents::pump(std::int64_t realUs) {
    SDL_PumpEvents();
    touched_ = false;
    pumpedUs_ = realUs;
}

void SdlEvents::take(std::vector<SDL_Event>& out) {
    // Without a pump of its own each time, as SDL_PollEvent would.
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        out.push_back(event);
    }
}

void SdlEvents::fetch(std::int64_t realUs, bool eager, std::vector<SDL_Event>& out) {
    bool due = connection_ < 0 || eager || touched_ || realUs - pumpedUs_ >= kPumpEveryUs;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (!due) {
        pollfd socket{connection_, POLLIN, 0};
        due = ::poll(&socket, 1, 0) != 0;
    }
#endif
    if (due) pump(realUs);
    take(out);
}

bool SdlEvents::sleep(std::int64_t leftUs, bool precise, std::vector<SDL_Event>& out) {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (connection_ >= 0) {
        // What the host left in the connection is seen to first: the server's replies may
        // have brought events along, and requests may wait in Xlib's buffer.
        if (touched_) {
            SDL_PumpEvents();
            touched_ = false;
            const std::size_t before = out.size();
            take(out);
            if (out.size() > before) return true;
        }
        // The sleep ends at a moment on the clock, not after a length of time: a process
        // stopped in it (SIGSTOP, SIGTSTP) and continued has the kernel restart the wait
        // for what was left of it when the stop came, up to a whole look later than due.
        // The timer has fired by then, and the wait ends at once.
        pollfd fds[2] = {{connection_, POLLIN, 0}, {wakeTimer(leftUs), POLLIN, 0}};
        const timespec timeout{static_cast<time_t>(leftUs / 1'000'000),
                               static_cast<long>(leftUs % 1'000'000 * 1000)};
        const int ready = ::ppoll(fds, fds[1].fd >= 0 ? 2 : 1, &timeout, nullptr);
        if (ready == 0 || (ready > 0 && (fds[0].revents & POLLIN) == 0)) return false;
        // Readable, or a signal (a stop the host looks at next).
        if (ready > 0) {
            SDL_PumpEvents();
            take(out);
        }
        return ready > 0 || errno == EINTR;
    }
#endif
    // SDL waits whole milliseconds and comes back up to a millisecond late: rounded up,
    // one wake-up and never early; a precise wake comes a millisecond before.
    const std::int64_t waitMs = precise ? leftUs / 1000 - 1 : (leftUs + 999) / 1000;
    SDL_Event event;
    if (waitMs > 0 && SDL_WaitEventTimeout(&event, static_cast<int>(waitMs))) {
        out.push_back(event);
        return true;
    }
    return false;
}

}  // namespace hosts
