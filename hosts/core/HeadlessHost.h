// The headless host: no window and no audio device; virtual time runs as fast as the
// processor allows, and input comes from a script.
#pragma once

#include <cstdint>
#include <string_view>

#include "hosts/core/Audio.h"
#include "hosts/core/Captures.h"
#include "hosts/core/Host.h"
#include "hosts/core/Script.h"
#include "machine/Clock.h"
#include "machine/MachineFwd.h"

namespace hosts {

class HeadlessHost : public Host {
  public:
    HeadlessHost(Script script, Captures& captures, std::uint64_t maxTimeMs);

    void attach(machine::Machine& machine) override { machine_ = &machine; }
    void setSound(AudioPump* sound) override { sound_ = sound; }

    machine::Clocks nextSyncTime() const override;
    void sync(machine::Clocks now) override;
    void verticalRetrace(machine::Clocks now) override;
    void consoleOutput(std::string_view text) override;

  private:
    // How often a run without input due looks for a stop signal.
    static constexpr machine::Clocks kSignalCheckClocks = machine::msToClocks(10);

    machine::Machine* machine_ = nullptr;
    AudioPump* sound_ = nullptr;
    Script script_;
    std::size_t next_ = 0;
    Captures& captures_;
    machine::Clocks maxTime_;
    machine::Clocks nextSignalCheck_ = 0;
    bool closed_ = false;
};

}  // namespace hosts
