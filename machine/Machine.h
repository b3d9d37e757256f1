// The small virtual PC the front-end runs on: the program's face (machine/Pc.h) over the
// machine's time, interrupt delivery and devices. Hosts drive the machine through
// HostLink: they feed input at virtual times, see each vertical retrace and pull the
// sound. Only the machine's own sources, the hosts and the tests include this header; the
// program sees machine/Pc.h.
//
// It names no device: the devices are kept behind the machine's implementation, and
// whoever uses one (a host's keyboard or sound, a test's timer) includes that device's
// header itself. So a change to a device rebuilds that device, the machine and what uses
// it, not the program.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "machine/Clock.h"
#include "machine/DevicesFwd.h"
#include "machine/HostLink.h"
#include "machine/IoDevice.h"
#include "machine/MachineConfig.h"
#include "machine/Pc.h"
#include "machine/Unwinding.h"

namespace machine {

class Machine final : public Pc {
  public:
    explicit Machine(const MachineConfig& config, HostLink* host = nullptr);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    void setHost(HostLink* host);
    // Devices changed their next event outside an access of the program (input fed
    // from outside a host sync): look at the schedule again.
    void rescheduleEvents() { reschedule(); }
    Clocks now() const override { return now_; }

    // --- The program's face (machine/Pc.h) ---------------------------------------
    std::uint8_t in(std::uint16_t port) override;
    void out(std::uint16_t port, std::uint8_t value) override;
    void outw(std::uint16_t port, std::uint16_t value) override;
    std::uint8_t readByte(std::uint16_t segment, std::uint16_t offset) override;
    void writeByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) override;
    std::uint16_t readWord(std::uint16_t segment, std::uint16_t offset) override;
    void writeWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) override;
    void cli() override;
    void sti() override;
    bool saveFlags() const override { return interruptFlag_; }
    void restoreFlags(bool interruptFlag) override;
    void halt() override;
    void ioDelay() override;
    void spin(int passes) override;
    void serviceCall() override;
    void callHandler(InterruptHandler* handler) override;
    void setVector(std::uint8_t number, InterruptHandler* handler) override {
        vectors_[number] = handler;
    }

    // --- The rest of the processor, for the machine's own code, hosts and tests -------
    bool interruptsEnabled() const { return interruptFlag_; }
    // Lets time pass to `until`, serving interrupts on the way (tests and idle hosts).
    void idleUntil(Clocks until);
    // DOS console output goes to the host.
    void consoleOutput(std::string_view text);
    InterruptHandler* vector(std::uint8_t number) const { return vectors_[number]; }
    // Interrupt nesting depth: 0 in the main program.
    int interruptDepth() const { return depth_; }

    // --- Services (machine/DosServices.h, machine/MouseServices.h) ------------------
    DosServices& dos() override;
    MouseServices& mouse() override;

    // --- Devices, for the hosts and for tests -----------------------------------------
    MouseDriver& mouseDriver();  // the pointer the host moves
    Pic& pic();
    Pit& pit();
    KeyboardController& keyboard();
    GamePort& gamePort();
    SoundDevices& sound();
    DisplayAdapter* display();
    const MachineConfig& config() const { return config_; }

    // Direct access to the BIOS data area (segment 0x40) without cost, for tests.
    std::uint16_t biosWord(std::uint16_t offset) const;
    void setBiosWord(std::uint16_t offset, std::uint16_t value);

    // --- Host control ---------------------------------------------------------------
    // Asks for an orderly stop. The next operation of the main program (outside any
    // interrupt handler) throws StopRequested, once.
    void requestStop() { stopPending_ = true; }
    // No operation throws StopRequested from now on: the shut-down path has begun.
    void holdStops() override { stopThrown_ = true; }

    // Extra devices with timed events (sound devices may add theirs).
    void addTimedDevice(TimedDevice* device);
    // Puts a device on a port in place of the machine's own (tests watch ports so).
    void attachPort(std::uint16_t port, IoDevice* device) {
        ports_[port & 0x3FF] = device;
        reschedulingPorts_[port & 0x3FF] = true;  // a stand-in may keep a schedule of its own
    }
    IoDevice* portDevice(std::uint16_t port) const override { return ports_[port & 0x3FF]; }

  private:
    class Irq;
    class HostEvents;
    struct Devices;
    friend class Irq;

    void elapse(Clocks clocks);
    void afterOperation();
    void runDueEvents();
    void reschedule();
    void deliverInterrupts();
    void enterInterrupt(InterruptHandler* handler);
    std::uint8_t* ramByte(std::uint32_t linear);
    void chargeMemoryAccess();
    void storeByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value);

    MachineConfig config_;
    HostLink* host_ = nullptr;

    Clocks now_ = 0;
    Clocks nextEvent_ = 0;
    Clocks memoryAccesses_ = 0;
    bool interruptFlag_ = true;
    int depth_ = 0;
    bool stopPending_ = false;
    bool stopThrown_ = false;
    bool inEvents_ = false;

    std::unique_ptr<Devices> devices_;
    Pic& pic_;  // the interrupt controller, looked at after every operation
    DisplayAdapter& display_;

    std::array<InterruptHandler*, 256> vectors_{};
    std::array<IoDevice*, 0x400> ports_{};  // the PC bus decodes ten address lines
    std::array<bool, 0x400> reschedulingPorts_{};
    std::vector<TimedDevice*> timedDevices_;
    std::array<std::uint8_t, 0x500> lowMemory_{};  // vector table area and BIOS data area
};

}  // namespace machine
