// The machine's names for headers that only hold a reference to it: a module's header
// includes this, its source includes machine/Pc.h (and the services it calls), so a
// change to the machine's face rebuilds the sources that call it, not every includer.
#pragma once

namespace machine {

class DosServices;
class InterruptHandler;
class MouseServices;
class Pc;

}  // namespace machine
