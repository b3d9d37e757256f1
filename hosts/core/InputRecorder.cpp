/*
 * Writes input events as a script. open starts the file with the machine's devices, record adds
 * each event under the time it happened, and close ends the file. After each of these steps check
 * looks at the stream and keeps the first failure as text, which depends on errno having been
 * cleared before the step.
 */
#include "hosts/core/InputRecorder.h"

#include <cerrno>
#include <cstring>

#include "hosts/core/KeyNames.h"

namespace hosts {

namespace {
const char* onOff(bool on) {
    return on ? "on" : "off";
}
constexpr const char* kButtons[] = {"left", "right", "middle"};
}  // namespace

// The line has neither its time nor a newline; record adds both. Pressing the key named up gives
// "press up".
std::string scriptLine(const InputEvent& e) {
    using Kind = InputEvent::Kind;
    switch (e.kind) {
        case Kind::key:
            return std::string(e.down ? "press " : "release ") + nameForKey(e.key);
        case Kind::mouseMove:
            return "mouse " + std::to_string(e.x) + " " + std::to_string(e.y);
        case Kind::mouseButton:
            // The remainder keeps a button number above 2 inside the table: 3 is written as left.
            return std::string("button ") + kButtons[e.button % 3] + (e.down ? " down" : " up");
        case Kind::stick:
            return std::string("stick ") + (e.stick ? "b " : "a ") + std::to_string(e.x) + " " +
                   std::to_string(e.y);
        case Kind::stickButton:
            // Buttons count from 0 in the event but from 1 in the script.
            return std::string("stickbutton ") + (e.stick ? "b " : "a ") + (e.button ? "2" : "1") +
                   (e.down ? " down" : " up");
        case Kind::shot:
            return "shot " + e.file;
        case Kind::close:
            return "close";
    }
    return "";
}

// Does nothing while the stream is good or once a reason is kept, so a later error cannot replace
// the first one.
void InputRecorder::check() {
    if (out_ || !failure_.empty()) return;
    failure_ = errno != 0 ? std::strerror(errno) : "write error";
}

Result<> InputRecorder::open(const std::filesystem::path& path, const machine::MachineConfig& c) {
    errno = 0;
    out_.open(path, std::ios::binary | std::ios::trunc);
    check();
    if (!out_) return Error{failure_};
    out_ << "# Input recorded from a window run; replay with --headless --script FILE.\n"
         << "device mouse " << onOff(c.mouse) << "\n"
         << "device joystick-a " << onOff(c.stickA) << "\n"
         << "device joystick-b " << onOff(c.stickB) << "\n"
         << "device opl " << onOff(c.opl) << "\n"
         << "device mpu "
         << (c.mpu == machine::MpuState::stuck ? "stuck"
                                               : onOff(c.mpu == machine::MpuState::present))
         << "\n";
    // A file that takes nothing (a full disk, /dev/full) fails here, before the run.
    out_.flush();
    check();
    if (out_.fail()) return Error{failure_};
    return Ok{};
}

void InputRecorder::record(const InputEvent& event, std::uint64_t timeMs) {
    // Before open, and after a write that failed, events are dropped without a word; failure() has
    // the reason for the latter.
    if (!out_.is_open() || out_.fail()) return;
    errno = 0;
    // Events at the same time share one "at" line: times 0, 0 and 16 give "at 0", two events, "at
    // 16" and one event. timed_ is needed for the first event, because lastMs_ starts at 0 and an
    // event at 0 ms would get no time.
    if (!timed_ || timeMs != lastMs_) {
        out_ << "at " << timeMs << "\n";
        lastMs_ = timeMs;
        timed_ = true;
    }
    out_ << scriptLine(event) << "\n";
    // Flushed at once: a crash or a kill must not lose the input that led to it.
    out_.flush();
    check();
}

void InputRecorder::close() {
    if (!out_.is_open()) return;
    errno = 0;
    // Closing can still fail, so it is checked like a write.
    out_.close();
    check();
}

}  // namespace hosts
