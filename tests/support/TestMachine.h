// A machine for module tests: no host window, time driven by the test, actions
// scheduled at virtual times, console output kept.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "machine/Machine.h"

namespace testsupport {

class TestHost : public machine::HostLink {
  public:
    // Runs action once virtual time has reached `at`.
    void schedule(machine::Clocks at, std::function<void()> action);

    machine::Clocks nextSyncTime() const override;
    void sync(machine::Clocks now) override;
    void verticalRetrace(machine::Clocks now) override { retraces.push_back(now); }
    void consoleOutput(std::string_view text) override { console += text; }

    std::string console;
    std::vector<machine::Clocks> retraces;

  private:
    std::multimap<machine::Clocks, std::function<void()>> actions_;
};

struct TestMachine {
    explicit TestMachine(machine::MachineConfig config = defaultConfig());

    static machine::MachineConfig defaultConfig();

    // Lets virtual time pass (the processor halts) until `until`.
    void runUntil(machine::Clocks until);
    void runFor(machine::Clocks clocks) { runUntil(machine.now() + clocks); }
    void runForMs(std::uint64_t ms) { runFor(machine::msToClocks(ms)); }

    // A key press or release reaches the keyboard controller now.
    void key(std::uint8_t make, bool down, bool extended = false);
    // Press and release with time for the interrupts between.
    void tapKey(std::uint8_t make, bool extended = false);

    TestHost host;
    machine::Machine machine;
};

// Records every write to a port (in place of the device there, or passing it on).
class PortRecorder : public machine::IoDevice {
  public:
    struct Write {
        std::uint16_t port;
        std::uint8_t value;
        machine::Clocks at;
    };
    explicit PortRecorder(machine::IoDevice* passOn = nullptr) : passOn_(passOn) {}
    std::uint8_t readPort(std::uint16_t port, machine::Clocks now) override;
    void writePort(std::uint16_t port, std::uint8_t value, machine::Clocks now) override;

    std::vector<Write> writes;
    std::uint8_t readValue = 0xFF;  // what a read returns without a device behind
    int reads = 0;

  private:
    machine::IoDevice* passOn_;
};

}  // namespace testsupport
