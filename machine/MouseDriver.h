// The mouse driver behind software interrupt 33h: the services of
// machine/MouseServices.h over the pointer the host moves.
#pragma once

#include <cstdint>

#include "machine/MouseServices.h"

namespace machine {

class MouseDriver final : public MouseServices {
  public:
    void setInstalled(bool installed) { installed_ = installed; }
    bool installed() const { return installed_; }

    // Function 0: 0 when no driver is installed, 0xFFFF when one is. The position keeps
    // following the host's pointer, which is where the player's mouse really is.
    std::uint16_t resetAndStatus() override;
    // How often function 0 was called (tests look whether the program asked at all).
    int resetCalls() const { return resetCalls_; }
    // Function 3.
    MouseReport positionAndButtons() const override { return installed_ ? report_ : MouseReport{}; }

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
