// What a run leaves in --capture DIR: every change of the screen image as an indexed
// PNG with its time in frames.csv, and the shots a script asks for.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "machine/Clock.h"
#include "machine/DisplayAdapter.h"
#include "machine/MachineFwd.h"

namespace hosts {

class Captures {
  public:
    // Makes DIR/frames and frames.csv; failure() says when they cannot be written.
    explicit Captures(std::optional<std::filesystem::path> directory);

    bool enabled() const { return directory_.has_value(); }
    const std::optional<std::filesystem::path>& directory() const { return directory_; }

    // Looks at the screen once per vertical retrace and keeps it when it changed.
    void verticalRetrace(machine::Machine& machine, machine::Clocks now);
    // The image on the screen now, written as FILE (relative to DIR when there is one).
    bool shot(machine::Machine& machine, const std::string& file);

    std::uint64_t framesWritten() const { return frames_; }
    // The first file that could not be written, and why; empty while all went well.
    const std::string& failure() const { return failure_; }

  private:
    std::optional<std::filesystem::path> directory_;
    std::ofstream framesCsv_;
    machine::ScreenImage last_{};
    bool haveLast_ = false;
    std::uint64_t scannedVersion_ = 0;  // the display's picture version last_ was scanned at
    std::uint64_t frames_ = 0;
    std::string failure_;
    void failed(const std::filesystem::path& file, int error);
    void failedWith(const std::string& error);  // "FILE: why"
};

}  // namespace hosts
