// The machine's names for headers that only hold a reference to it: a module's header
// includes this, its source includes machine/Pc.h (and the services it calls), a host's
// or a test's machine/Machine.h, so a change to the machine rebuilds the sources that
// call it, not every includer.
#pragma once

namespace machine {

class DosServices;
class InterruptHandler;
class Machine;
class MouseServices;
class Pc;

}  // namespace machine
