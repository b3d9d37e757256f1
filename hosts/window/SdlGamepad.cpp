/*
 * Plays one gamepad or joystick at a time as stick 0 of the machine, with two axes from -100 to
 * 100 and two buttons. open() starts SDL's subsystems and takes the first device that opens; after
 * that handleEvent() follows its events and those of devices coming and going. Each event updates
 * the shared state_, and stickChanged() and buttonChanged() compare that with what was last
 * reported, so an InputEvent is appended only on a real change. handleEvent() returns false for
 * events it leaves to others.
 */
#include "hosts/window/SdlGamepad.h"

#include <algorithm>
#include <cstdlib>

namespace hosts {

namespace {

constexpr Uint32 kSubsystems = SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER;
// About a quarter of the travel: worn sticks do not rest at exactly 0.
constexpr int kDeadZone = 8000;

// The dead zone is cut out, not rescaled: 7999 gives 0 and 8000 gives 24, the smallest deflection
// there is. 16384 gives 50, and -32768 comes to -100 like -32767.
int axisPosition(Sint16 value) {
    if (std::abs(value) < kDeadZone) return 0;
    return std::clamp(value * 100 / 32767, -100, 100);
}

InputEvent stickEvent(int x, int y) {
    return {.kind = InputEvent::Kind::stick, .stick = 0, .x = x, .y = y};
}

InputEvent buttonEvent(int button, bool down) {
    return {.kind = InputEvent::Kind::stickButton, .down = down, .stick = 0, .button = button};
}

}  // namespace

// The device is let go here, not left to the members' own destructors, which run after this body
// and so after SDL has quit the subsystems.
SdlGamepad::~SdlGamepad() {
    release();
    if (started_) SDL_QuitSubSystem(kSubsystems);
}

// SDL also queues an added event for each device present at the start; handleEvent() passes over
// those once a device is taken.
bool SdlGamepad::open() {
    if (SDL_InitSubSystem(kSubsystems) != 0) return false;
    started_ = true;
    takeFirst();
    return true;
}

// The device index is only a place in SDL's current list and shifts as devices come and go, so the
// instance id is kept to match later events. At most one of the two handles is set: a device SDL
// has a controller mapping for is opened as a controller, with named buttons, and the rest as
// plain joysticks.
void SdlGamepad::take(int deviceIndex) {
    if (SDL_IsGameController(deviceIndex)) {
        controller_.reset(SDL_GameControllerOpen(deviceIndex));
        if (controller_ != nullptr) {
            instance_ = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller_.get()));
        }
    } else {
        joystick_.reset(SDL_JoystickOpen(deviceIndex));
        if (joystick_ != nullptr) instance_ = SDL_JoystickInstanceID(joystick_.get());
    }
}

void SdlGamepad::takeFirst() {
    for (int i = 0; i < SDL_NumJoysticks() && !attached(); ++i) take(i);
}

// state_ is left alone, so the caller can still report the release of what was held.
void SdlGamepad::release() {
    controller_.reset();
    joystick_.reset();
    instance_ = -1;
}

void SdlGamepad::stickChanged(std::vector<InputEvent>& out) {
    // The d-pad, when held, wins over the stick on its axis.
    const int x = state_.padX != 0 ? state_.padX * 100 : state_.axisX;
    // The stick's own position is kept underneath: with axisX at 40, holding left sends -100, and
    // letting go sends 40 again without the stick moving.
    const int y = state_.padY != 0 ? state_.padY * 100 : state_.axisY;
    if (x == state_.sentX && y == state_.sentY) return;
    state_.sentX = x;
    state_.sentY = y;
    out.push_back(stickEvent(x, y));
}

// Button 0 is the first fire button and any other number the second, so callers pass only 0 or 1.
void SdlGamepad::buttonChanged(int button, bool down, std::vector<InputEvent>& out) {
    bool& held = button == 0 ? state_.fire1 : state_.fire2;
    if (held == down) return;
    held = down;
    out.push_back(buttonEvent(button, down));
}

// Repeats the last reported state whether or not it changed, for a receiver that has to be brought
// up to date.
void SdlGamepad::currentState(std::vector<InputEvent>& out) const {
    out.push_back(stickEvent(state_.sentX, state_.sentY));
    out.push_back(buttonEvent(0, state_.fire1));
    out.push_back(buttonEvent(1, state_.fire2));
}

bool SdlGamepad::handleEvent(const SDL_Event& event, std::vector<InputEvent>& out) {
    switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED:
            // In an added event `which` is a device index, as take() needs; in the removed, axis
            // and button events it is an instance id.
            if (!attached()) take(event.cdevice.which);
            return true;
        case SDL_JOYDEVICEADDED:
            // A game controller announces itself both ways; either takes it.
            if (!attached()) take(event.jdevice.which);
            return true;
        case SDL_CONTROLLERDEVICEREMOVED:
        case SDL_JOYDEVICEREMOVED: {
            const SDL_JoystickID id =
                event.type == SDL_JOYDEVICEREMOVED ? event.jdevice.which : event.cdevice.which;
            // A controller's removal is announced both ways too. The first event releases it, and
            // the second no longer matches the id held.
            if (!ours(id)) return true;
            release();
            takeFirst();
            // Let go of everything the device held.
            state_.axisX = state_.axisY = state_.padX = state_.padY = 0;
            // Sent through the usual comparison, so the machine sees the stick centred and the
            // buttons up only where they were not. A replacement device starts from rest until its
            // first event.
            stickChanged(out);
            buttonChanged(0, false, out);
            buttonChanged(1, false, out);
            return true;
        }
        case SDL_CONTROLLERAXISMOTION:
            // SDL reports a controller's movements as joystick events as well. Checking which
            // handle is open, here and in the joystick cases below, makes each movement count
            // once.
            if (controller_ == nullptr || !ours(event.caxis.which)) return false;
            if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) {
                state_.axisX = axisPosition(event.caxis.value);
            } else if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) {
                state_.axisY = axisPosition(event.caxis.value);
            } else {
                return true;
            }
            stickChanged(out);
            return true;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            if (controller_ == nullptr || !ours(event.cbutton.which)) return false;
            const bool down = event.type == SDL_CONTROLLERBUTTONDOWN;
            const int step = down ? 1 : 0;
            switch (event.cbutton.button) {
                case SDL_CONTROLLER_BUTTON_A:
                    buttonChanged(0, down, out);
                    break;
                case SDL_CONTROLLER_BUTTON_B:
                    buttonChanged(1, down, out);
                    break;
                case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
                    state_.padX = -step;
                    break;
                case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
                    state_.padX = step;
                    break;
                case SDL_CONTROLLER_BUTTON_DPAD_UP:
                    state_.padY = -step;
                    break;
                case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
                    state_.padY = step;
                    break;
                default:
                    break;
            }
            // For the fire buttons the position is unchanged and this sends nothing.
            stickChanged(out);
            return true;
        }
        case SDL_JOYAXISMOTION:
            if (joystick_ == nullptr || !ours(event.jaxis.which)) return false;
            if (event.jaxis.axis == 0) state_.axisX = axisPosition(event.jaxis.value);
            if (event.jaxis.axis == 1) state_.axisY = axisPosition(event.jaxis.value);
            stickChanged(out);
            return true;
        case SDL_JOYHATMOTION:
            if (joystick_ == nullptr || !ours(event.jhat.which) || event.jhat.hat != 0) {
                return false;
            }
            // The hat's value is a set of bits, so a diagonal sets both axes: left and up together
            // give padX -1 and padY -1, sent as -100, -100. Up is negative, as on SDL's axes.
            state_.padX = (event.jhat.value & SDL_HAT_LEFT)    ? -1
                          : (event.jhat.value & SDL_HAT_RIGHT) ? 1
                                                               : 0;
            state_.padY = (event.jhat.value & SDL_HAT_UP)     ? -1
                          : (event.jhat.value & SDL_HAT_DOWN) ? 1
                                                              : 0;
            stickChanged(out);
            return true;
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP:
            if (joystick_ == nullptr || !ours(event.jbutton.which)) return false;
            // Further buttons are taken without effect; passed on, they would land on the second
            // fire button.
            if (event.jbutton.button < 2) {
                buttonChanged(event.jbutton.button, event.type == SDL_JOYBUTTONDOWN, out);
            }
            return true;
        default:
            return false;
    }
}

}  // namespace hosts
