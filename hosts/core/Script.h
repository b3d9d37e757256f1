// Scripts of input events for the headless host (and what a recorded window run
// writes): one command a line, times in virtual milliseconds from the program's start.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/core/InputEvents.h"
#include "hosts/core/Result.h"
#include "machine/MachineConfig.h"

namespace hosts {

// The devices a script asks for (only before its first at or after).
struct ScriptDevices {
    std::optional<bool> mouse, stickA, stickB, opl;
    std::optional<machine::MpuState> mpu;
    void applyTo(machine::MachineConfig& config) const;
};

struct Script {
    std::vector<InputEvent> events;  // in time order
    ScriptDevices devices;
};

struct ScriptError {
    int line = 0;
    std::string message;
};

// Parses a whole script (a byte-order mark at its start is skipped); on an error, names
// the line, and the message quotes at most 40 characters of the text, escaped.
Result<Script, ScriptError> parseScript(std::string_view text);

}  // namespace hosts
