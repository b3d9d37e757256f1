// One input event, as a script says it, a recording writes it and the window host
// takes it from SDL, and how it is applied to the machine at the virtual time it happens.
// Both hosts feed the machine through here, so that a recorded window run replays exactly.
#pragma once

#include <cstdint>
#include <string>

#include "hosts/core/Captures.h"
#include "machine/Clock.h"
#include "machine/KeyboardController.h"
#include "machine/MachineFwd.h"

namespace hosts {

// Built with designated initialisers; what a kind does not use keeps its default.
struct InputEvent {
    enum class Kind { key, mouseMove, mouseButton, stick, stickButton, shot, close };

    std::uint64_t timeMs = 0;
    Kind kind = Kind::key;
    machine::KeyCode key{};
    bool down = false;
    int stick = 0;   // 0 = a, 1 = b
    int button = 0;  // mouse: 0 left, 1 right, 2 middle; stick: 0 and 1
    int x = 0, y = 0;
    std::string file{};
    int line = 0;
};

void applyEvent(machine::Machine& machine, Captures& captures, const InputEvent& event,
                machine::Clocks now);

}  // namespace hosts
