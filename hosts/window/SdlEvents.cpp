#include "hosts/window/SdlEvents.h"

#include <cerrno>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <SDL_syswm.h>
#include <poll.h>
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
        pollfd socket{connection_, POLLIN, 0};
        const timespec timeout{static_cast<time_t>(leftUs / 1'000'000),
                               static_cast<long>(leftUs % 1'000'000 * 1000)};
        const int ready = ::ppoll(&socket, 1, &timeout, nullptr);
        if (ready == 0) return false;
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
