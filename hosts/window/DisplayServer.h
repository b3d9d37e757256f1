// The display server under SDL's window, where it is an X server: whether it answers
// before SDL waits on it without end, whether a window manager runs on it, and a lost
// connection that ends the run in order instead of the process.
#pragma once

#include <SDL.h>

#include <optional>
#include <string>

namespace hosts {

class DisplayProbe {
  public:
    enum class Result { answered, silent, stopped };
    Result result = Result::answered;
    std::string display;  // the display's name, as DISPLAY gives it

    DisplayProbe() = default;
    explicit DisplayProbe(int connection) : connection_(connection) {}
    ~DisplayProbe();
    DisplayProbe(DisplayProbe&& other) noexcept;
    DisplayProbe(const DisplayProbe&) = delete;
    DisplayProbe& operator=(const DisplayProbe&) = delete;
    DisplayProbe& operator=(DisplayProbe&&) = delete;

  private:
    // Held until the probe goes: an X server with no client left resets itself, which
    // SDL's connection, made meanwhile, need not wait for.
    int connection_ = -1;
};

// While it lives, the video start reads no compose table (XCOMPOSEFILE names an empty
// file; the value it had comes back after). The host reads keys as keys, by their place
// and the layout's letter on them, never the text they type: the input method SDL opens
// at its X11 video start has nothing to compose for it, yet reads the locale's whole table
// (thousands of lines, a character at a time, 10 ms and more) before the first picture.
// With no table, dead keys and compose sequences reach the window as the keys they are.
// (The host also stops SDL's text input once the video has started, so no input method,
// the desktop's included, is handed the keys at all.)
class ComposeTableOff {
  public:
    ComposeTableOff();
    ~ComposeTableOff();
    ComposeTableOff(const ComposeTableOff&) = delete;
    ComposeTableOff& operator=(const ComposeTableOff&) = delete;

  private:
    std::optional<std::string> given_;  // the environment's own value, if any
};

// Connects to the X display SDL is about to open and waits up to `timeout_ms` for its
// answer to a connection request, giving up when a stop is signalled. A display that
// cannot be reached at all counts as answered: SDL then says why it cannot open it.
DisplayProbe probeDisplay(int timeout_ms);

// From now on a connection to the window's display that breaks (the server ended or
// went away) makes displayLost() true instead of ending the process; every later call
// on it does nothing.
void keepRunWhenDisplayLost(SDL_Window* window);
bool displayLost();

// Whether a window manager (one that takes fullscreen requests) runs on the window's
// display; true where the system's own windows are not X windows.
bool windowManagerRuns(SDL_Window* window);

// Before the window goes, on a display without a window manager: SDL gave the window the
// keyboard with nothing to fall back to, so once it is gone no window would get a key.
// If it still holds the keyboard, the keys go back to the window under the pointer (the
// X server's own rule), where the next program's window (DOSBox's) opens.
void handBackKeyboard(SDL_Window* window);

}  // namespace hosts
