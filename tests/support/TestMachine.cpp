/*
 * Runs a machine whose virtual time a test advances by letting it idle up to a chosen clock.
 * Actions queued in the host run in time order when the machine calls sync, and nextSyncTime tells
 * it when the next one is due. The accessors forward straight to the machine. The port recorder
 * stands on a port in place of a device, logs the traffic and can hand it on.
 */
#include "tests/support/TestMachine.h"

#include "machine/Dos.h"
#include "machine/KeyboardController.h"
#include "machine/Machine.h"

namespace testsupport {

void TestHost::schedule(machine::Clocks at, std::function<void()> action) {
    // Actions due at the same clock run in the order they were scheduled, because a multimap
    // inserts after equal keys.
    actions_.emplace(at, std::move(action));
}

machine::Clocks TestHost::nextSyncTime() const {
    return actions_.empty() ? machine::kNever : actions_.begin()->first;
}

void TestHost::sync(machine::Clocks now) {
    while (!actions_.empty() && actions_.begin()->first <= now) {
        // Moved out and erased before it runs, so that the action may schedule others without
        // upsetting the loop. One it adds for `now` or earlier still runs in this call.
        auto action = std::move(actions_.begin()->second);
        actions_.erase(actions_.begin());
        action();
    }
}

machine::MachineConfig TestMachine::defaultConfig() {
    machine::MachineConfig config;
    config.directory = ".";
    return config;
}

// `host` is declared before `owned_`, so it exists when the machine takes its address and is
// destroyed after it.
TestMachine::TestMachine(machine::MachineConfig config)
    : owned_(std::make_unique<machine::Machine>(config, &host)), machine(*owned_), pc(*owned_) {}

// Defined here because unique_ptr needs the complete Machine type to delete it, and the header
// does without that.
TestMachine::~TestMachine() = default;

void TestMachine::runUntil(machine::Clocks until) {
    machine.idleUntil(until);
}

void TestMachine::runFor(machine::Clocks clocks) {
    runUntil(machine.now() + clocks);
}

machine::Clocks TestMachine::now() const {
    return machine.now();
}
machine::IoDevice* TestMachine::portDevice(std::uint16_t port) const {
    return machine.portDevice(port);
}
void TestMachine::attachPort(std::uint16_t port, machine::IoDevice* device) {
    machine.attachPort(port, device);
}
machine::InterruptHandler* TestMachine::vector(std::uint8_t number) const {
    return machine.vector(number);
}
std::uint16_t TestMachine::biosWord(std::uint16_t offset) const {
    return machine.biosWord(offset);
}
void TestMachine::setBiosWord(std::uint16_t offset, std::uint16_t value) {
    machine.setBiosWord(offset, value);
}
bool TestMachine::interruptsEnabled() const {
    return machine.interruptsEnabled();
}
int TestMachine::interruptDepth() const {
    return machine.interruptDepth();
}
void TestMachine::requestStop() {
    machine.requestStop();
}
void TestMachine::rescheduleEvents() {
    machine.rescheduleEvents();
}
machine::MouseDriver& TestMachine::mouseDriver() {
    return machine.mouseDriver();
}
machine::Pic& TestMachine::pic() {
    return machine.pic();
}
machine::Pit& TestMachine::pit() {
    return machine.pit();
}
machine::KeyboardController& TestMachine::keyboard() {
    return machine.keyboard();
}
machine::GamePort& TestMachine::gamePort() {
    return machine.gamePort();
}
machine::SoundDevices& TestMachine::sound() {
    return machine.sound();
}
machine::DisplayAdapter* TestMachine::display() {
    return machine.display();
}

void TestMachine::key(std::uint8_t make, bool down, bool extended) {
    machine.keyboard().keyEvent(machine::KeyCode{make, extended}, down, machine.now());
    machine.rescheduleEvents();
}

// Costs the test 80 ms of virtual time, 40 after the press and 40 after the release.
void TestMachine::tapKey(std::uint8_t make, bool extended) {
    key(make, true, extended);
    runForMs(40);
    key(make, false, extended);
    runForMs(40);
}

std::uint8_t PortRecorder::readPort(std::uint16_t port, machine::Clocks now) {
    ++reads;
    return passOn_ != nullptr ? passOn_->readPort(port, now) : readValue;
}

void PortRecorder::writePort(std::uint16_t port, std::uint8_t value, machine::Clocks now) {
    writes.push_back(Write{port, value, now});
    if (passOn_ != nullptr) passOn_->writePort(port, value, now);
}

}  // namespace testsupport
