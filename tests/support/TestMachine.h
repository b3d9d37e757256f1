// A machine for module tests: no host window, time driven by the test, actions
// scheduled at virtual times, console output kept. A test of the program reaches it as
// the program does (`pc`, machine/Pc.h) and as a host does through the calls below,
// without machine/Machine.h, which only the machine's own tests include (`machine`).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "machine/DevicesFwd.h"
#include "machine/HostLink.h"
#include "machine/IoDevice.h"
#include "machine/MachineConfig.h"
#include "machine/MachineFwd.h"
#include "machine/Pc.h"
#include "machine/Unwinding.h"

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
    ~TestMachine();
    TestMachine(const TestMachine&) = delete;
    TestMachine& operator=(const TestMachine&) = delete;

    static machine::MachineConfig defaultConfig();

    // Lets virtual time pass (the processor halts) until `until`.
    void runUntil(machine::Clocks until);
    void runFor(machine::Clocks clocks);
    void runForMs(std::uint64_t ms) { runFor(machine::msToClocks(ms)); }

    // A key press or release reaches the keyboard controller now.
    void key(std::uint8_t make, bool down, bool extended = false);
    // Press and release with time for the interrupts between.
    void tapKey(std::uint8_t make, bool extended = false);

    // What a host or a test does to the machine (machine/Machine.h says what each does).
    machine::Clocks now() const;
    void attachPort(std::uint16_t port, machine::IoDevice* device);
    machine::IoDevice* portDevice(std::uint16_t port) const;
    machine::InterruptHandler* vector(std::uint8_t number) const;
    std::uint16_t biosWord(std::uint16_t offset) const;
    void setBiosWord(std::uint16_t offset, std::uint16_t value);
    bool interruptsEnabled() const;
    int interruptDepth() const;
    void requestStop();
    void rescheduleEvents();
    machine::MouseDriver& mouseDriver();
    machine::Pic& pic();
    machine::Pit& pit();
    machine::KeyboardController& keyboard();
    machine::GamePort& gamePort();
    machine::SoundDevices& sound();
    machine::DisplayAdapter* display();

    TestHost host;

  private:
    std::unique_ptr<machine::Machine> owned_;

  public:
    machine::Machine& machine;  // for the machine's own tests
    machine::Pc& pc;            // what the program sees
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
