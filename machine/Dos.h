// The DOS services (interrupt 21h) the program uses: files in the current directory,
// interrupt vectors, console input over the BIOS type-ahead ring, string output and
// terminate with return code.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "machine/IoDevice.h"

namespace machine {

class FileSystem;
class Machine;
class OpenFile;

class Dos {
  public:
    static constexpr std::size_t kMaxHandles = 8;

    Dos(Machine& machine, FileSystem& files);
    ~Dos();
    Dos(const Dos&) = delete;
    Dos& operator=(const Dos&) = delete;

    // 3Dh (mode 0), 3Ch, 3Fh, 40h, 3Eh. Handles are small numbers from 5 on, as DOS
    // gives them after the five standard handles.
    std::optional<std::uint16_t> openReadOnly(std::string_view name);
    std::optional<std::uint16_t> create(std::string_view name);
    std::optional<std::uint16_t> read(std::uint16_t handle, std::span<std::uint8_t> buffer);
    std::optional<std::uint16_t> write(std::uint16_t handle, std::span<const std::uint8_t> bytes);
    bool close(std::uint16_t handle);

    // 35h and 25h.
    InterruptHandler* getVector(std::uint8_t number);
    void setVector(std::uint8_t number, InterruptHandler* handler);

    // 0Bh: true when a character waits. Like 08h it looks for a break key first.
    bool consoleInputStatus();
    // 08h: waits for a character, without echo; Ctrl-C and Ctrl-Break stop the program.
    std::uint8_t readCharNoEcho();
    // 07h: the same without the break check.
    std::uint8_t directConsoleInput();

    // 09h: writes the text up to the first "$" (not printed) to the console.
    void printString(std::string_view text);

    // 4Ch: ends the process. Never returns.
    [[noreturn]] void terminate(std::uint8_t code);

  private:
    bool charWaiting();
    std::uint8_t takeChar(bool checkBreak);
    void checkBreak();

    Machine& machine_;
    FileSystem& files_;
    // Empty at the start; no initialiser, which would need OpenFile complete here (clang).
    std::array<std::unique_ptr<OpenFile>, kMaxHandles> handles_;
    // A key without a character gives 0 first and its scan code on the next read.
    std::optional<std::uint8_t> pendingScan_;
};

}  // namespace machine
