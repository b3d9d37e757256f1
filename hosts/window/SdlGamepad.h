// The player's gamepad (or plain joystick) as stick A of the game port: the first stick
// and the d-pad steer, two buttons are fire 1 and fire 2. Devices may come and go while
// the program runs; the first one found is used.
#pragma once

#include <SDL.h>

#include <vector>

#include "hosts/core/Script.h"
#include "hosts/window/SdlHandles.h"

namespace hosts {

class SdlGamepad {
  public:
    SdlGamepad() = default;
    ~SdlGamepad();
    SdlGamepad(const SdlGamepad&) = delete;
    SdlGamepad& operator=(const SdlGamepad&) = delete;

    // Starts SDL's joystick and game controller support and takes the first device.
    // False when SDL offers neither; the host then runs without a gamepad.
    bool open();
    bool attached() const { return controller_ != nullptr || joystick_ != nullptr; }

    // Takes SDL's device and input events. True when the event was the gamepad's; what
    // changed on stick A is appended to `out` as stick and stickButton events.
    bool handleEvent(const SDL_Event& event, std::vector<InputEvent>& out);
    // Events that put stick A where the device is now.
    void currentState(std::vector<InputEvent>& out) const;

  private:
    // Stick A as the machine last heard of it, and the device inputs it comes from.
    struct State {
        int axisX = 0, axisY = 0;  // -100..100 after the dead zone
        int padX = 0, padY = 0;    // -1, 0, 1 from the d-pad or hat
        bool fire1 = false, fire2 = false;
        int sentX = 0, sentY = 0;
    };

    void take(int deviceIndex);
    void takeFirst();
    void release();
    bool ours(SDL_JoystickID id) const { return attached() && id == instance_; }
    void stickChanged(std::vector<InputEvent>& out);
    void buttonChanged(int button, bool down, std::vector<InputEvent>& out);

    bool started_ = false;
    SdlHandle<SDL_GameController> controller_;
    SdlHandle<SDL_Joystick> joystick_;  // a device SDL knows no controller mapping for
    SDL_JoystickID instance_ = -1;
    State state_;
};

}  // namespace hosts
