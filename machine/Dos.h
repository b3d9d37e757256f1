// The machine's DOS (interrupt 21h): the services of machine/DosServices.h over the
// game folder's files, the vector table and the BIOS type-ahead ring.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "machine/DosServices.h"
#include "machine/IoDevice.h"

namespace machine {

class FileSystem;
class Machine;
class OpenFile;

class Dos final : public DosServices {
  public:
    static constexpr std::size_t kMaxHandles = 8;

    Dos(Machine& machine, FileSystem& files);
    ~Dos();

    std::optional<std::uint16_t> openReadOnly(std::string_view name) override;
    std::optional<std::uint16_t> create(std::string_view name) override;
    std::optional<std::uint16_t> read(std::uint16_t handle,
                                      std::span<std::uint8_t> buffer) override;
    std::optional<std::uint16_t> write(std::uint16_t handle,
                                       std::span<const std::uint8_t> bytes) override;
    bool close(std::uint16_t handle) override;

    InterruptHandler* getVector(std::uint8_t number) override;
    void setVector(std::uint8_t number, InterruptHandler* handler) override;

    bool consoleInputStatus() override;
    std::uint8_t readCharNoEcho() override;
    std::uint8_t directConsoleInput() override;
    void printString(std::string_view text) override;

  private:
    void closeAllFiles() override;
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
