// The DOS services (interrupt 21h) the program uses: files in the current directory,
// interrupt vectors, console input over the BIOS type-ahead ring, string output and
// terminate with return code. machine/Dos.h implements them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "machine/Unwinding.h"

namespace machine {

class InterruptHandler;

class DosServices {
  public:
    // 3Dh (mode 0), 3Ch, 3Fh, 40h, 3Eh. Handles are small numbers from 5 on, as DOS
    // gives them after the five standard handles.
    virtual std::optional<std::uint16_t> openReadOnly(std::string_view name) = 0;
    virtual std::optional<std::uint16_t> create(std::string_view name) = 0;
    virtual std::optional<std::uint16_t> read(std::uint16_t handle,
                                              std::span<std::uint8_t> buffer) = 0;
    virtual std::optional<std::uint16_t> write(std::uint16_t handle,
                                               std::span<const std::uint8_t> bytes) = 0;
    virtual bool close(std::uint16_t handle) = 0;

    // 35h and 25h.
    virtual InterruptHandler* getVector(std::uint8_t number) = 0;
    virtual void setVector(std::uint8_t number, InterruptHandler* handler) = 0;

    // 0Bh: true when a character waits. Like 08h it looks for a break key first.
    virtual bool consoleInputStatus() = 0;
    // 08h: waits for a character, without echo; Ctrl-C and Ctrl-Break stop the program.
    virtual std::uint8_t readCharNoEcho() = 0;
    // 07h: the same without the break check.
    virtual std::uint8_t directConsoleInput() = 0;

    // 09h: writes the text up to the first "$" (not printed) to the console.
    virtual void printString(std::string_view text) = 0;

    // 4Ch: ends the process, its files closed. Never returns.
    [[noreturn]] void terminate(std::uint8_t code) {
        closeAllFiles();
        throw ProgramExit(code);
    }

  protected:
    virtual void closeAllFiles() = 0;

    DosServices() = default;
    ~DosServices() = default;
    DosServices(const DosServices&) = delete;
    DosServices& operator=(const DosServices&) = delete;
};

}  // namespace machine
