#include "input/Keyboard.h"

#include "machine/BiosData.h"
#include "machine/DosServices.h"
#include "machine/Pc.h"
#include "machine/Ports.h"

namespace input {

namespace {

constexpr std::uint8_t kKeyboardVector = 9;
using machine::ports::kKeyboardData;
using machine::ports::kNonSpecificEoi;
using machine::ports::kPicCommand;
constexpr std::uint8_t kOverrun = 0xFF;
// Eight waiting keys (two bytes each) or more: the key the BIOS queued during the
// previous event is taken out again.
constexpr std::uint16_t kTypeAheadCapBytes = 16;

}  // namespace

class Keyboard::Handler : public machine::InterruptHandler {
  public:
    explicit Handler(Keyboard& keyboard) : keyboard_(keyboard) {}
    void onInterrupt() override { keyboard_.keyboardEvent(); }

  private:
    Keyboard& keyboard_;
};

Keyboard::Keyboard(machine::Pc& machine)
    : machine_(machine), handler_(std::make_unique<Handler>(*this)) {}
Keyboard::~Keyboard() = default;

void Keyboard::installKeyboard() {
    keyStates_.fill(0);
    flushKeys();
    if (installed_) return;
    oldHandler_ = machine_.dos().getVector(kKeyboardVector);
    installed_ = true;
    machine_.dos().setVector(kKeyboardVector, handler_.get());
}

void Keyboard::removeKeyboard() {
    if (!installed_) return;
    installed_ = false;
    machine_.dos().setVector(kKeyboardVector, oldHandler_);
    flushKeys();
    // Whatever DOS still holds (the scan code half of a key without a character) goes
    // too, without the break check of function 08h.
    while (machine_.dos().consoleInputStatus()) machine_.dos().directConsoleInput();
}

void Keyboard::stopInput() {
    flushKeys();
    removeKeyboard();
}

std::uint8_t Keyboard::keyDown(std::uint8_t scanCode) const {
    return keyStates_[scanCode & 0x7F];
}

void Keyboard::waitKeyDown(std::uint8_t scanCode) {
    while (keyDown(scanCode) == 0) machine_.halt();
}

std::uint8_t Keyboard::pollChar() {
    if (!machine_.dos().consoleInputStatus()) return 0;
    return machine_.dos().readCharNoEcho();
}

std::uint8_t Keyboard::readChar() {
    return machine_.dos().readCharNoEcho();
}

void Keyboard::flushKeys() {
    namespace bda = machine::bda;
    // Head, then tail, with interrupts enabled: a key event between the two writes
    // finds the ring from its start up to the old tail.
    const std::uint16_t start = machine_.readWord(bda::kSegment, bda::kBufferStart);
    machine_.writeWord(bda::kSegment, bda::kBufferHead, start);
    machine_.writeWord(bda::kSegment, bda::kBufferTail, start);
}

void Keyboard::setKeyHook(std::function<void()> hook) {
    keyHook_ = std::move(hook);
}

void Keyboard::keyboardEvent() {
    namespace bda = machine::bda;
    const bool flags = machine_.saveFlags();
    machine_.cli();

    const std::uint16_t start = machine_.readWord(bda::kSegment, bda::kBufferStart);
    const std::uint16_t end = machine_.readWord(bda::kSegment, bda::kBufferEnd);
    const std::uint16_t head = machine_.readWord(bda::kSegment, bda::kBufferHead);
    std::uint16_t tail = machine_.readWord(bda::kSegment, bda::kBufferTail);
    std::uint16_t waiting = static_cast<std::uint16_t>(tail - head);
    if (tail < head) waiting = static_cast<std::uint16_t>(waiting + (end - start));
    if (waiting >= kTypeAheadCapBytes) {
        tail = savedTail_;
        machine_.writeWord(bda::kSegment, bda::kBufferTail, tail);
    }
    savedTail_ = tail;

    const std::uint8_t byte = machine_.in(kKeyboardData);
    if (byte == kOverrun) {
        machine_.out(kPicCommand, kNonSpecificEoi);
        machine_.restoreFlags(flags);
        return;
    }
    // Prefix bytes 0xE0 and 0xE1 only clear entries 0x60 and 0x61, which no key uses;
    // the byte after them updates the entry of the key with the same code.
    const std::uint8_t index = byte & 0x7F;
    keyStates_[index] = (byte & 0x80) != 0 ? 0 : index;
    if (keyHook_) keyHook_();

    machine_.restoreFlags(flags);
    // The BIOS handler reads port 0x60 again, queues the character and acknowledges the
    // keyboard and the interrupt controller.
    machine_.callHandler(oldHandler_);
}

}  // namespace input
