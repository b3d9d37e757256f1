/*
 * Runs a virtual PC in step with the program it serves. A port or memory access first charges
 * virtual time through elapse, which runs the device events that have come due, then reaches the
 * device or memory, and ends in afterOperation. Devices only file interrupt requests while events
 * run; afterOperation is where the handlers are entered and a pending stop is thrown. nextEvent_
 * caches the earliest device event so that most time steps cost one comparison, and reschedule
 * must refresh it whenever a device's plans change from outside the event loop.
 */
#include "machine/Machine.h"

#include <algorithm>
#include <cstdio>

#include "machine/Bios.h"
#include "machine/CgaAdapter.h"
#include "machine/Dos.h"
#include "machine/EgaAdapter.h"
#include "machine/FileSystem.h"
#include "machine/GamePort.h"
#include "machine/KeyboardController.h"
#include "machine/MouseDriver.h"
#include "machine/Pic.h"
#include "machine/Pit.h"
#include "machine/SoundDevices.h"

namespace machine {

// Raising the line only files a request with the interrupt controller; the handler runs later,
// from afterOperation, so a device may raise it in the middle of an event. It goes through
// machine_.pic_, which is bound only after Devices is built, so no device may raise a line while
// being constructed.
class Machine::Irq : public InterruptLine {
  public:
    Irq(Machine& machine, int line) : machine_(machine), line_(line) {}
    void raise() override { machine_.pic_.request(line_); }

  private:
    Machine& machine_;
    int line_;
};

// The host's wishes as events in virtual time, and the retraces it watches.
class Machine::HostEvents : public TimedDevice, public RetraceListener {
  public:
    explicit HostEvents(Machine& machine) : machine_(machine) {}
    Clocks nextEventTime() const override {
        // The host is looked up at each call, so setHost takes effect without touching the device
        // list; without a host, kNever keeps this entry from being chosen.
        return machine_.host_ != nullptr ? machine_.host_->nextSyncTime() : kNever;
    }
    void runEvents(Clocks now) override {
        if (machine_.host_ != nullptr) machine_.host_->sync(now);
    }
    void verticalRetrace(Clocks now) override {
        if (machine_.host_ != nullptr) machine_.host_->verticalRetrace(now);
    }

  private:
    Machine& machine_;
};

namespace {
std::unique_ptr<DisplayAdapter> makeDisplay(DisplayKind kind) {
    if (kind == DisplayKind::cga) return std::make_unique<CgaAdapter>();
    return std::make_unique<EgaAdapter>();
}
}  // namespace

// The devices and services of the PC, behind the machine's face.
struct Machine::Devices {
    Devices(Machine& machine, const MachineConfig& config)
        : irq0(machine, 0),
          irq1(machine, 1),
          hostEvents(machine),
          pit(irq0),
          keyboard(irq1),
          sound(std::make_unique<SoundDevices>(config, pit)),
          display(makeDisplay(config.display)) {}

    // The order of these members matters. The timer and keyboard are built on the interrupt lines
    // above them and the sound on the timer, while destruction in reverse order drops dos before
    // the ownFiles it may refer to.
    Irq irq0, irq1;
    HostEvents hostEvents;
    Pic pic;
    Pit pit;
    KeyboardController keyboard;
    GamePort gamePort;
    MouseDriver mouse;
    std::unique_ptr<SoundDevices> sound;
    std::unique_ptr<DisplayAdapter> display;
    std::unique_ptr<FileSystem> ownFiles;
    std::unique_ptr<Bios> bios;
    std::unique_ptr<Dos> dos;
};

Machine::Machine(const MachineConfig& config, HostLink* host)
    : config_(config),
      host_(host),
      devices_(std::make_unique<Devices>(*this, config)),
      pic_(devices_->pic),
      display_(*devices_->display) {
    Devices& d = *devices_;
    if (config_.fileSystem == nullptr) {
        d.ownFiles = std::make_unique<HostFileSystem>(config_.directory);
    }
    d.bios = std::make_unique<Bios>(*this);
    d.dos = std::make_unique<Dos>(
        *this, config_.fileSystem != nullptr ? *config_.fileSystem : *d.ownFiles);
    d.mouse.setInstalled(config_.mouse);
    d.gamePort.setStick(0, GamePort::Stick{config_.stickA}, 0);
    d.gamePort.setStick(1, GamePort::Stick{config_.stickB}, 0);

    ports_[Pic::kCommandPort] = &d.pic;
    ports_[Pic::kMaskPort] = &d.pic;
    ports_[Pit::kChannel0Port] = &d.pit;
    ports_[Pit::kChannel2Port] = &d.pit;
    ports_[Pit::kControlPort] = &d.pit;
    ports_[KeyboardController::kDataPort] = &d.keyboard;
    ports_[KeyboardController::kStatusPort] = &d.keyboard;
    ports_[GamePort::kPort] = &d.gamePort;
    // Only the low ten bits pick the slot, as in portDevice, so 0x7C4 and 0x3C4 share one entry.
    // The display is entered after the sound and would win a shared slot.
    for (const std::uint16_t port : d.sound->ports()) ports_[port & 0x3FF] = d.sound.get();
    for (const std::uint16_t port : d.display->ports()) ports_[port & 0x3FF] = d.display.get();
    // Accesses that can move a device's next event: the timer's reload, the keyboard's
    // data port, the sound devices (buffers that drain). The display's beam timing and
    // the other ports never do, so their accesses need no new look at the schedule.
    for (const std::uint16_t port : {Pit::kChannel0Port, Pit::kChannel2Port, Pit::kControlPort,
                                     KeyboardController::kDataPort}) {
        reschedulingPorts_[port] = true;
    }
    for (const std::uint16_t port : d.sound->ports()) reschedulingPorts_[port & 0x3FF] = true;

    // Vectors 8 and 9 are Pic::kVectorBase plus IRQ 0 (timer) and IRQ 1 (keyboard).
    vectors_[8] = d.bios->timerHandler();
    vectors_[9] = d.bios->keyboardHandler();
    d.bios->initDataArea();

    d.display->setRetraceListener(&d.hostEvents);
    // Order breaks ties: of events at the same clock, the device listed first runs first, so the
    // host syncs after the machine's own devices.
    timedDevices_ = {&d.pit, &d.keyboard, d.display.get(), &d.hostEvents};
    // The first operation runs whatever is due; the host is not called from here, as it
    // may not know the machine yet.
    nextEvent_ = 0;
}

// Defined here because Devices is incomplete in the header and unique_ptr needs the full type to
// delete it.
Machine::~Machine() = default;

DosServices& Machine::dos() {
    return *devices_->dos;
}
MouseServices& Machine::mouse() {
    return devices_->mouse;
}
MouseDriver& Machine::mouseDriver() {
    return devices_->mouse;
}
Pic& Machine::pic() {
    return devices_->pic;
}
Pit& Machine::pit() {
    return devices_->pit;
}
KeyboardController& Machine::keyboard() {
    return devices_->keyboard;
}
GamePort& Machine::gamePort() {
    return devices_->gamePort;
}
SoundDevices& Machine::sound() {
    return *devices_->sound;
}
DisplayAdapter* Machine::display() {
    return devices_->display.get();
}

void Machine::setHost(HostLink* host) {
    host_ = host;
    reschedule();
}

// The list holds a bare pointer and nothing removes it, so the device must stay alive as long as
// the machine runs.
void Machine::addTimedDevice(TimedDevice* device) {
    timedDevices_.push_back(device);
    reschedule();
}

// --- Time and events ------------------------------------------------------------------

void Machine::elapse(Clocks clocks) {
    // Time jumps the whole way before events run, but each event is told its own due time. Going
    // from 100 to 108 with events at 103 and 106 calls runEvents(103), then runEvents(106), while
    // now_ is already 108.
    now_ += clocks;
    if (now_ >= nextEvent_) runDueEvents();
}

void Machine::runDueEvents() {
    // An event may call back into the machine and let time pass. The nested call returns here, and
    // the outer loop picks up the later now_ at its next comparison.
    if (inEvents_) return;
    inEvents_ = true;
    for (;;) {
        TimedDevice* due = nullptr;
        Clocks when = kNever;
        for (TimedDevice* device : timedDevices_) {
            const Clocks t = device->nextEventTime();
            if (t < when) {
                when = t;
                due = device;
            }
        }
        if (due == nullptr || when > now_) {
            nextEvent_ = when;
            break;
        }
        // The device must move its next event time on in this call; if it kept reporting the same
        // due time, the loop would not end. All times are read afresh on the next pass, as one
        // event can change another device's plans.
        due->runEvents(when);
    }
    inEvents_ = false;
}

void Machine::reschedule() {
    // While events run there is nothing to refresh: the loop asks every device again before it
    // sets nextEvent_.
    if (inEvents_) return;
    nextEvent_ = 0;
    runDueEvents();
}

void Machine::afterOperation() {
    if (interruptFlag_ && pic_.anyRequested()) deliverInterrupts();
    // A stop waits for depth 0 because an exception out of a handler would skip the restoring of
    // depth_ and the interrupt flag in enterInterrupt. stopThrown_ is set before the throw so that
    // operations made during the shut-down do not throw again.
    if (stopPending_ && !stopThrown_ && depth_ == 0) {
        stopThrown_ = true;
        // The program's shut-down path runs with interrupts enabled, whatever section
        // the stop cut short.
        interruptFlag_ = true;
        throw StopRequested{};
    }
}

void Machine::deliverInterrupts() {
    while (interruptFlag_) {
        const auto irq = pic_.deliverable();
        if (!irq) return;
        // Acknowledged before the handler is entered, so a new request on the same line during the
        // handler is kept as another interrupt. The controller is asked again after each handler,
        // since an end of interrupt may have unblocked lower lines.
        pic_.acknowledge(*irq);
        enterInterrupt(vectors_[Pic::kVectorBase + *irq]);
    }
}

void Machine::enterInterrupt(InterruptHandler* handler) {
    const bool flags = interruptFlag_;
    // The handler starts with interrupts off. Once it calls sti, its own operations can deliver
    // further interrupts, which nest here with depth_ one higher.
    interruptFlag_ = false;
    ++depth_;
    elapse(kInterruptEntryClocks);
    if (handler != nullptr) handler->onInterrupt();
    --depth_;
    interruptFlag_ = flags;  // IRET
}

// --- Processor ----------------------------------------------------------------------------

std::uint8_t Machine::in(std::uint16_t port) {
    elapse(kPortAccessClocks);
    IoDevice* device = portDevice(port);
    const std::uint8_t value = device != nullptr ? device->readPort(port, now_) : 0xFF;
    // Looking at the schedule before afterOperation lets an interrupt raised by a newly due event
    // be served within this same operation. The value is already read, so a handler cannot alter
    // it.
    if (reschedulingPorts_[port & 0x3FF]) reschedule();
    afterOperation();
    return value;
}

void Machine::out(std::uint16_t port, std::uint8_t value) {
    elapse(kPortAccessClocks);
    if (IoDevice* device = portDevice(port)) device->writePort(port, value, now_);
    if (reschedulingPorts_[port & 0x3FF]) reschedule();
    afterOperation();
}

void Machine::outw(std::uint16_t port, std::uint16_t value) {
    // The bus splits a 16-bit OUT into two byte cycles.
    elapse(kPortAccessClocks);
    if (IoDevice* device = portDevice(port)) {
        device->writePort(port, static_cast<std::uint8_t>(value & 0xFF), now_);
    }
    // The port number wraps at 16 bits. outw(0x3C4, 0x0F02) writes 0x02 to 0x3C4 and 0x0F to
    // 0x3C5, for the cost of one access and with no interrupt in between.
    if (IoDevice* device = portDevice(static_cast<std::uint16_t>(port + 1))) {
        device->writePort(static_cast<std::uint16_t>(port + 1),
                          static_cast<std::uint8_t>(value >> 8), now_);
    }
    if (reschedulingPorts_[port & 0x3FF] || reschedulingPorts_[(port + 1) & 0x3FF]) reschedule();
    afterOperation();
}

void Machine::chargeMemoryAccess() {
    // Two accesses cost one clock, so only every second call lets time pass.
    if (++memoryAccesses_ % kMemoryAccessesPerClock == 0) elapse(1);
}

std::uint8_t* Machine::ramByte(std::uint32_t linear) {
    // Null tells the caller that the address lies past low memory, whose last byte is 0x4FF, and
    // that the display is to be tried next.
    return linear < lowMemory_.size() ? &lowMemory_[linear] : nullptr;
}

std::uint8_t Machine::readByte(std::uint16_t segment, std::uint16_t offset) {
    chargeMemoryAccess();
    // Segment times 16 plus offset, wrapped at 1 MB: 0xB800:0x0010 gives 0xB8010, and
    // 0xFFFF:0x0010 gives 0x100000, which wraps to 0. An address that neither low memory nor the
    // display covers reads 0xFF.
    const std::uint32_t linear = ((std::uint32_t{segment} << 4) + offset) & 0xFFFFF;
    std::uint8_t value = 0xFF;
    if (std::uint8_t* ram = ramByte(linear)) {
        value = *ram;
    } else if (linear >= display_.memoryBase() &&
               linear < display_.memoryBase() + display_.memorySize()) {
        value = display_.readMemory(linear - display_.memoryBase(), now_);
    }
    afterOperation();
    return value;
}

void Machine::writeByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
    storeByte(segment, offset, value);
    afterOperation();
}

std::uint16_t Machine::readWord(std::uint16_t segment, std::uint16_t offset) {
    const std::uint8_t low = readByte(segment, offset);
    // The offset wraps within the segment, so the high byte of a word at 0xFFFF comes from offset
    // 0.
    const std::uint8_t high = readByte(segment, static_cast<std::uint16_t>(offset + 1));
    return static_cast<std::uint16_t>(low | (high << 8));
}

// Leaves afterOperation to the caller, which is what lets writeWord store two bytes as one
// operation. A write outside low memory and the display is dropped, but still charged.
void Machine::storeByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
    chargeMemoryAccess();
    const std::uint32_t linear = ((std::uint32_t{segment} << 4) + offset) & 0xFFFFF;
    if (std::uint8_t* ram = ramByte(linear)) {
        *ram = value;
    } else if (linear >= display_.memoryBase() &&
               linear < display_.memoryBase() + display_.memorySize()) {
        display_.writeMemory(linear - display_.memoryBase(), value, now_);
    }
}

void Machine::writeWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
    // One word access: no interrupt comes between its two bytes.
    storeByte(segment, offset, static_cast<std::uint8_t>(value & 0xFF));
    storeByte(segment, static_cast<std::uint16_t>(offset + 1),
              static_cast<std::uint8_t>(value >> 8));
    afterOperation();
}

void Machine::cli() {
    interruptFlag_ = false;
}

void Machine::sti() {
    interruptFlag_ = true;
    // A request held back while interrupts were off is served here, before the program's next
    // step.
    afterOperation();
}

void Machine::restoreFlags(bool interruptFlag) {
    interruptFlag_ = interruptFlag;
    afterOperation();
}

void Machine::halt() {
    // HLT: the processor sleeps until an interrupt request comes. Events that raise no
    // request (a retrace, a host looking in) pass during the sleep without ending it, so
    // how often a host looks in never changes what the program does.
    while (!pic_.anyRequested() && !stopPending_) {
        // Sleeps straight to the next event: at clock 100 with an event at 350, 250 clocks pass at
        // once. When no future event is known, it moves one clock so that elapse can look again.
        const Clocks next = nextEvent_ > now_ && nextEvent_ != kNever ? nextEvent_ : now_ + 1;
        elapse(next - now_);
        // With no event planned, nothing in the machine could raise a request, so the sleep ends
        // instead of looping forever.
        if (nextEvent_ == kNever) break;
    }
    // Charged even when a request was already waiting, so a loop that polls with halt always moves
    // time on.
    elapse(1);
    afterOperation();
}

void Machine::idleUntil(Clocks until) {
    afterOperation();  // a request raised from outside is served before time passes
    while (now_ < until) {
        // Stops at each event so that its interrupt is served near its due time. Handlers take
        // time too, so now_ may end up past until.
        const Clocks next = std::min(nextEvent_ > now_ ? nextEvent_ : now_ + 1, until);
        elapse(next - now_);
        afterOperation();
    }
}

void Machine::ioDelay() {
    elapse(kIoDelayClocks);
    afterOperation();
}

// The whole delay is one operation: spin(100) passes 500 clocks, about 420 us, and interrupts
// raised meanwhile are served at its end. A negative count passes no time.
void Machine::spin(int passes) {
    // A pass of an empty loop takes about 4 us on the slow machines the delays were
    // written for.
    elapse(static_cast<Clocks>(passes > 0 ? passes : 0) * 5);
    afterOperation();
}

void Machine::serviceCall() {
    elapse(kServiceCallClocks);
    afterOperation();
}

void Machine::consoleOutput(std::string_view text) {
    if (host_ != nullptr) {
        host_->consoleOutput(text);
    } else {
        std::fwrite(text.data(), 1, text.size(), stderr);
    }
}

void Machine::callHandler(InterruptHandler* handler) {
    // Enters the handler without the interrupt controller, so no line goes in service; requests
    // that came up meanwhile are served afterwards, under the caller's restored flag.
    enterInterrupt(handler);
    afterOperation();
}

std::uint16_t Machine::biosWord(std::uint16_t offset) const {
    // Segment 0x40 starts at linear 0x400, low byte first: offset 0x6C reads 0x46C and 0x46D. The
    // offset is not checked and must not exceed 0xFE, where the word ends at the last byte of
    // lowMemory_.
    const std::size_t at = 0x400u + offset;
    return static_cast<std::uint16_t>(lowMemory_[at] | (lowMemory_[at + 1] << 8));
}

void Machine::setBiosWord(std::uint16_t offset, std::uint16_t value) {
    const std::size_t at = 0x400u + offset;
    lowMemory_[at] = static_cast<std::uint8_t>(value & 0xFF);
    lowMemory_[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace machine
