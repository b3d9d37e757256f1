// The machine's names for headers that only hold a reference to it: a module's header
// includes this, its source includes machine/Machine.h (or the service it calls), so a
// change to the machine's face rebuilds the sources that call it, not every includer.
#pragma once

namespace machine {

class Dos;
class InterruptHandler;
class Machine;

}  // namespace machine
