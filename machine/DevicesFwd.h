// The machine's devices by name, for the headers that hand them out by reference (the
// machine's own, a test machine's) without making their includers see the devices.
// Not part of the program's face.
#pragma once

namespace machine {

class DisplayAdapter;
class Dos;
class GamePort;
class KeyboardController;
class MouseDriver;
class Pic;
class Pit;
class SoundDevices;

}  // namespace machine
