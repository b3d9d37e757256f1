// The keyboard handler: a key-state table kept by our own interrupt 9 handler, which
// passes every byte on to the BIOS handler that queues typed characters; and the
// character input the screens read through DOS.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "machine/MachineFwd.h"

namespace input {

using KeyStateTable = std::array<std::uint8_t, 128>;

class Keyboard {
  public:
    explicit Keyboard(machine::Pc& machine);
    ~Keyboard();
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    void installKeyboard();
    void removeKeyboard();
    void stopInput();
    std::uint8_t keyDown(std::uint8_t scanCode) const;
    void waitKeyDown(std::uint8_t scanCode);
    std::uint8_t pollChar();
    std::uint8_t readChar();
    void flushKeys();
    void setKeyHook(std::function<void()> hook);

    const KeyStateTable& keyStateTable() const { return keyStates_; }
    bool installed() const { return installed_; }

  private:
    class Handler;
    void keyboardEvent();

    machine::Pc& machine_;
    std::unique_ptr<Handler> handler_;
    KeyStateTable keyStates_{};
    std::uint16_t savedTail_ = 0;
    bool installed_ = false;
    machine::InterruptHandler* oldHandler_ = nullptr;
    std::function<void()> keyHook_;
};

}  // namespace input
