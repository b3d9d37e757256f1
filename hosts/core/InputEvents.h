// Applies one input event to the machine at the virtual time it happens. Both hosts
// feed the machine through here, so that a recorded window run replays exactly.
#pragma once

#include "hosts/core/Captures.h"
#include "hosts/core/Script.h"
#include "machine/Machine.h"

namespace hosts {

void applyEvent(machine::Machine& machine, Captures& captures, const InputEvent& event,
                machine::Clocks now);

}  // namespace hosts
