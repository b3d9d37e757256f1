#include "input/Mouse.h"

namespace input {

Mouse::Mouse(machine::Machine& machine, frontend::RunParams& params, Keyboard& keyboard,
             Joysticks& joysticks)
    : machine_(machine), params_(params), keyboard_(keyboard), joysticks_(joysticks) {}

void Mouse::initMouse() {}
MouseState Mouse::pollMouse() { return {}; }
void Mouse::waitForPlayer() {}

}  // namespace input
