// What every host is to a run (the headless host, the window, the web page): the machine's
// link to it, plus the little the run's start and end hand it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "hosts/core/Audio.h"
#include "machine/HostLink.h"
#include "machine/MachineFwd.h"

namespace hosts {

// A file a host wrote during the run that could not be written: the option that named it
// and why.
using WriteFailure = std::pair<const char*, std::string>;

class Host : public machine::HostLink {
  public:
    // Takes the machine's sound at every sync point (for the audio device and capture).
    virtual void setSound(AudioPump* sound) = 0;
    // The machine is made; the host may feed it from now on.
    virtual void attach(machine::Machine& machine) = 0;
    // The program has ended and its last sound is out: files the host keeps are closed.
    virtual void finish() {}
    // What the host could not write during the run (captures aside), said at the end.
    virtual std::vector<WriteFailure> writeFailures() const { return {}; }
};

}  // namespace hosts
