// The mouse driver's services behind software interrupt 33h that the program uses,
// functions 0 (reset and status) and 3 (position and buttons). Positions are in screen
// pixels of the 320 x 200 modes. machine/MouseDriver.h implements them.
#pragma once

#include <cstdint>

namespace machine {

struct MouseReport {
    std::uint16_t buttons = 0;  // bit 0 left, bit 1 right, bit 2 middle
    std::uint16_t x = 0;
    std::uint16_t y = 0;
};

class MouseServices {
  public:
    static constexpr std::uint16_t kInstalled = 0xFFFF;

    // Function 0: 0 when no driver is installed, 0xFFFF when one is.
    virtual std::uint16_t resetAndStatus() = 0;
    // Function 3.
    virtual MouseReport positionAndButtons() const = 0;

  protected:
    MouseServices() = default;
    ~MouseServices() = default;
    MouseServices(const MouseServices&) = delete;
    MouseServices& operator=(const MouseServices&) = delete;
};

}  // namespace machine
