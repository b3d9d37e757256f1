// The door between the machine and the host that drives it (machine/Machine.h).
#pragma once

#include <string_view>

#include "machine/Clock.h"

namespace machine {

// What the machine asks of the host that drives it.
class HostLink {
  public:
    virtual ~HostLink() = default;
    // The next virtual time at which the host wants sync() (input due, pacing, the end).
    virtual Clocks nextSyncTime() const = 0;
    virtual void sync(Clocks now) = 0;
    // A vertical retrace began: the picture of the frame just scanned out is complete.
    virtual void verticalRetrace(Clocks now) = 0;
    // DOS console output (string output service).
    virtual void consoleOutput(std::string_view text) = 0;
};

}  // namespace machine
