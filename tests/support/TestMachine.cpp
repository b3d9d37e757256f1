#include "tests/support/TestMachine.h"

#include "machine/Dos.h"
#include "machine/KeyboardController.h"

namespace testsupport {

void TestHost::schedule(machine::Clocks at, std::function<void()> action) {
    actions_.emplace(at, std::move(action));
}

machine::Clocks TestHost::nextSyncTime() const {
    return actions_.empty() ? machine::kNever : actions_.begin()->first;
}

void TestHost::sync(machine::Clocks now) {
    while (!actions_.empty() && actions_.begin()->first <= now) {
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

TestMachine::TestMachine(machine::MachineConfig config) : machine(config, &host) {}

void TestMachine::runUntil(machine::Clocks until) {
    machine.idleUntil(until);
}

void TestMachine::key(std::uint8_t make, bool down, bool extended) {
    machine.keyboard().keyEvent(machine::KeyCode{make, extended}, down, machine.now());
    machine.rescheduleEvents();
}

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
