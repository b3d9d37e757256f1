// SDL's events for as little as they cost. SDL's own wait pumps all its event sources (the
// display connection, input methods, gamepads, sensors) on its way in and again inside, and
// each poll after it pumps once more: four pumps of several system calls each on every
// wake, for a host that mostly wakes to find nothing. Where SDL shows the window's display
// connection (X11), the host sleeps on that connection's socket itself, and SDL pumps only
// when the socket has something to read, when the host itself may have left something in
// the connection (a present waits for the server's replies, and events that come with them
// wait in Xlib's queue, not in the socket), while it is told to (input is recent, or a
// joystick must be polled), and every kPumpEveryUs for SDL's other sources (a gamepad
// plugged in, the screen saver kept off). Elsewhere SDL's own wait and one pump a wake.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace hosts {

class SdlEvents {
  public:
    static constexpr std::int64_t kPumpEveryUs = 1'000'000;

    SdlEvents() = default;
    ~SdlEvents();
    SdlEvents(const SdlEvents&) = delete;
    SdlEvents& operator=(const SdlEvents&) = delete;

    // The window whose display connection is waited on, where it can be.
    void attach(SDL_Window* window);
    // The host drew into the window or changed it: SDL pumps before the next sleep.
    void touched() { touched_ = true; }

    // Appends the events SDL has, pumping first when it may have more (always when
    // `eager`). realUs: the host's clock.
    void fetch(std::int64_t realUs, bool eager, std::vector<SDL_Event>& out);
    // Sleeps for leftUs at most; true when the window system ended the sleep, with what it
    // brought appended to `out` (a signal ends it too, with nothing). `precise`: the wake
    // matters to the microsecond (a picture is presented then); SDL's own wait counts
    // whole milliseconds, so it wakes a millisecond early and the rest is slept without
    // looking at input.
    bool sleep(std::int64_t leftUs, bool precise, std::vector<SDL_Event>& out);

  private:
    void pump(std::int64_t realUs);
    void take(std::vector<SDL_Event>& out);

    // A timer set to fire leftUs from now, or -1 without one.
    int wakeTimer(std::int64_t leftUs);

    int connection_ = -1;  // the display connection's socket, -1: SDL's own wait
    int timer_ = -1;       // the sleep's end (a timerfd), made with the first sleep
    bool touched_ = true;
    std::int64_t pumpedUs_ = 0;
};

}  // namespace hosts
