// Windows' own windows: no X server to wait for or lose, and the system manages every
// window.
#include "hosts/window/DisplayServer.h"

#include <utility>

namespace hosts {

// Windows' keyboard input needs no compose table of the process's own.
ComposeTableOff::ComposeTableOff() = default;
ComposeTableOff::~ComposeTableOff() = default;

DisplayProbe::~DisplayProbe() = default;

DisplayProbe::DisplayProbe(DisplayProbe&& other) noexcept
    : result(other.result), display(std::move(other.display)) {}

DisplayProbe probeDisplay(int) {
    return {};
}

void keepRunWhenDisplayLost(SDL_Window*) {}

bool displayLost() {
    return false;
}

bool windowManagerRuns(SDL_Window*) {
    return true;
}

void handBackKeyboard(SDL_Window*) {}

}  // namespace hosts
