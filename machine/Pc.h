// What a program running on the virtual PC sees of it: the processor's port and memory
// accesses, the interrupt flag, a halt, the interrupt vector table, time, and the DOS and
// mouse services. Every operation costs virtual time about as it did on a PC, and
// hardware interrupts are delivered between operations whenever the interrupt flag
// allows, nesting as on a PC (machine/Machine.h implements it).
//
// The program layers include this face and the services they call (machine/DosServices.h,
// machine/MouseServices.h), never machine/Machine.h: the machine's own state, its devices
// and the hosts' controls stay behind it, so a change there rebuilds the machine, the
// hosts and the tests, not the program.
#pragma once

#include <cstdint>

#include "machine/Clock.h"
#include "machine/IoDevice.h"

namespace machine {

class DosServices;
class MouseServices;

class Pc {
  public:
    // Approximate costs of the operations, in timer clocks (0.84 us each).
    static constexpr Clocks kPortAccessClocks = 1;
    static constexpr Clocks kMemoryAccessesPerClock = 2;
    static constexpr Clocks kInterruptEntryClocks = 8;
    static constexpr Clocks kServiceCallClocks = 60;  // a DOS or mouse driver call
    static constexpr Clocks kIoDelayClocks = 1;

    // --- Processor ---------------------------------------------------------------
    virtual std::uint8_t in(std::uint16_t port) = 0;
    virtual void out(std::uint16_t port, std::uint8_t value) = 0;
    // A 16-bit OUT: low byte to port, high byte to port + 1.
    virtual void outw(std::uint16_t port, std::uint16_t value) = 0;

    virtual std::uint8_t readByte(std::uint16_t segment, std::uint16_t offset) = 0;
    virtual void writeByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) = 0;
    virtual std::uint16_t readWord(std::uint16_t segment, std::uint16_t offset) = 0;
    virtual void writeWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) = 0;

    virtual void cli() = 0;
    virtual void sti() = 0;
    // PUSHF / POPF, as far as the interrupt flag goes.
    virtual bool saveFlags() const = 0;
    virtual void restoreFlags(bool interruptFlag) = 0;

    // HLT: time passes until an interrupt is requested (or a stop); a spin loop that
    // only reads memory calls this once per pass.
    virtual void halt() = 0;
    // The short delay after an I/O write (a jump to the next instruction).
    virtual void ioDelay() = 0;
    // An empty counted loop of the given number of passes.
    virtual void spin(int passes) = 0;
    // The cost of entering a DOS or mouse driver service.
    virtual void serviceCall() = 0;

    // Calls a handler the way the processor enters an interrupt: flags pushed,
    // interrupts disabled, restored by the handler's interrupt return.
    virtual void callHandler(InterruptHandler* handler) = 0;
    // The interrupt vector table, without cost (programs use the DOS services to reach it;
    // a shut-down path that must not be interrupted writes it straight).
    virtual void setVector(std::uint8_t number, InterruptHandler* handler) = 0;
    // The device on a port, for a shut-down path that programs it without cost.
    virtual IoDevice* portDevice(std::uint16_t port) const = 0;

    // The virtual time.
    virtual Clocks now() const = 0;

    // --- Services ------------------------------------------------------------------
    virtual DosServices& dos() = 0;
    virtual MouseServices& mouse() = 0;

    // No operation throws StopRequested from now on: the shut-down path has begun.
    virtual void holdStops() = 0;

  protected:
    Pc() = default;
    ~Pc() = default;
    Pc(const Pc&) = delete;
    Pc& operator=(const Pc&) = delete;
};

}  // namespace machine
