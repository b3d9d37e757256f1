/*
 * Carries out one input event on the machine: keys go to the keyboard controller, mouse events to
 * the mouse driver and sticks to the game port, while a shot goes to the captures and a close asks
 * the machine to stop.
 */
#include "hosts/core/InputEvents.h"

#include "machine/GamePort.h"
#include "machine/KeyboardController.h"
#include "machine/Machine.h"
#include "machine/MouseDriver.h"

namespace hosts {

void applyEvent(machine::Machine& machine, Captures& captures, const InputEvent& event,
                machine::Clocks now) {
    switch (event.kind) {
        case InputEvent::Kind::key:
            machine.keyboard().keyEvent(event.key, event.down, now);
            break;
        case InputEvent::Kind::mouseMove:
            machine.mouseDriver().setPosition(event.x, event.y);
            break;
        case InputEvent::Kind::mouseButton:
            machine.mouseDriver().setButton(event.button, event.down);
            break;
        case InputEvent::Kind::stick: {
            // setStick takes the whole stick, so its present state is read first and only the
            // position replaced; buttons held down stay down.
            machine::GamePort::Stick stick = machine.gamePort().stick(event.stick);
            stick.x = event.x;
            stick.y = event.y;
            machine.gamePort().setStick(event.stick, stick, now);
            break;
        }
        case InputEvent::Kind::stickButton: {
            // The same the other way round: the position and the other button are kept.
            machine::GamePort::Stick stick = machine.gamePort().stick(event.stick);
            (event.button == 0 ? stick.button1 : stick.button2) = event.down;
            machine.gamePort().setStick(event.stick, stick, now);
            break;
        }
        case InputEvent::Kind::shot:
            // The result can be dropped, since Captures keeps the reason of a failure itself.
            captures.shot(machine, event.file);
            break;
        case InputEvent::Kind::close:
            machine.requestStop();
            break;
    }
}

}  // namespace hosts
