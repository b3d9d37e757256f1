#include "input/Keyboard.h"

namespace input {

class Keyboard::Handler : public machine::InterruptHandler {
public:
    explicit Handler(Keyboard& keyboard) : keyboard_(keyboard) {}
    void onInterrupt() override { keyboard_.keyboardEvent(); }

private:
    Keyboard& keyboard_;
};

Keyboard::Keyboard(machine::Machine& machine)
    : machine_(machine), handler_(std::make_unique<Handler>(*this)) {}
Keyboard::~Keyboard() = default;

void Keyboard::installKeyboard() {}
void Keyboard::removeKeyboard() {}
void Keyboard::stopInput() {}
std::uint8_t Keyboard::keyDown(std::uint8_t scanCode) const { return keyStates_[scanCode & 0x7F]; }
void Keyboard::waitKeyDown(std::uint8_t) {}
std::uint8_t Keyboard::pollChar() { return 0; }
std::uint8_t Keyboard::readChar() { return machine_.dos().readCharNoEcho(); }
void Keyboard::flushKeys() {}
void Keyboard::setKeyHook(std::function<void()> hook) { keyHook_ = std::move(hook); }
void Keyboard::keyboardEvent() {}

}  // namespace input
