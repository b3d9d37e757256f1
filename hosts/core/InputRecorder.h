// Writes every input event the machine receives, at its virtual time, as a script that
// `--headless --script FILE` replays exactly.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "hosts/core/Result.h"
#include "hosts/core/Script.h"
#include "machine/MachineConfig.h"

namespace hosts {

class InputRecorder {
  public:
    // Fails when the file cannot be written.
    Result<> open(const std::filesystem::path& path, const machine::MachineConfig& config);
    void record(const InputEvent& event, std::uint64_t timeMs);
    void close();
    // Why the file could not be written, from the first write that failed; empty while
    // all went well.
    const std::string& failure() const { return failure_; }

  private:
    std::ofstream out_;
    std::uint64_t lastMs_ = 0;
    bool timed_ = false;
    std::string failure_;
    void check();
};

// One event as the script line that replays it.
std::string scriptLine(const InputEvent& event);

}  // namespace hosts
