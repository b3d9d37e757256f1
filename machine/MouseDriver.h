// The mouse driver behind software interrupt 33h, functions 0 (reset and status) and
// 3 (position and buttons). Positions are in screen pixels of the 320 x 200 modes.
#pragma once

#include <cstdint>

namespace machine {

struct MouseReport {
    std::uint16_t buttons = 0;  // bit 0 left, bit 1 right, bit 2 middle
    std::uint16_t x = 0;
    std::uint16_t y = 0;
};

class MouseDriver {
  public:
    static constexpr std::uint16_t kInstalled = 0xFFFF;

    void setInstalled(bool installed) { installed_ = installed; }
    bool installed() const { return installed_; }

    // Function 0: 0 when no driver is installed, 0xFFFF when one is. The position keeps
    // following the host's pointer, which is where the player's mouse really is.
    std::uint16_t resetAndStatus();
    // How often function 0 was called (tests look whether the program asked at all).
    int resetCalls() const { return resetCalls_; }
    // Function 3.
    MouseReport positionAndButtons() const { return installed_ ? report_ : MouseReport{}; }

    // From the host: the pointer's position over the picture and the buttons held.
    void setPosition(int x, int y);
    void setButton(int button, bool down);
    const MouseReport& state() const { return report_; }

  private:
    bool installed_ = true;
    int resetCalls_ = 0;
    MouseReport report_{0, 160, 100};
};

}  // namespace machine
