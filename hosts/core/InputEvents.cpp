#include "hosts/core/InputEvents.h"

namespace hosts {

void applyEvent(machine::Machine& machine, Captures& captures, const ScriptEvent& event,
                machine::Clocks now) {
    switch (event.kind) {
        case ScriptEvent::Kind::key:
            machine.keyboard().keyEvent(event.key, event.down, now);
            break;
        case ScriptEvent::Kind::mouseMove:
            machine.mouse().setPosition(event.x, event.y);
            break;
        case ScriptEvent::Kind::mouseButton:
            machine.mouse().setButton(event.button, event.down);
            break;
        case ScriptEvent::Kind::stick: {
            machine::GamePort::Stick stick = machine.gamePort().stick(event.stick);
            stick.x = event.x;
            stick.y = event.y;
            machine.gamePort().setStick(event.stick, stick, now);
            break;
        }
        case ScriptEvent::Kind::stickButton: {
            machine::GamePort::Stick stick = machine.gamePort().stick(event.stick);
            (event.button == 0 ? stick.button1 : stick.button2) = event.down;
            machine.gamePort().setStick(event.stick, stick, now);
            break;
        }
        case ScriptEvent::Kind::shot:
            captures.shot(machine, event.file);
            break;
        case ScriptEvent::Kind::close:
            machine.requestStop();
            break;
    }
}

}  // namespace hosts
