// Any text as a host script.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>
#include <utility>

#include "fuzz/FuzzSupport.h"
#include "hosts/core/Script.h"
#include "machine/Clock.h"

// Feeds arbitrary text to the script parser and aborts through require when the result breaks a
// promise. A refused text must yield an error with a valid line and a short printable message, and
// the run ends there. An accepted script has its events checked in one pass, while two maps
// collect the key events for a press-before-release check after the loop.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Starts at 1, so empty text has one line and "a\n" has two: a position after the final
    // newline still counts.
    int lines = 1;
    for (const char c : text) lines += c == '\n' ? 1 : 0;

    const auto script = hosts::parseScript(text);
    if (!script) {
        const hosts::ScriptError& error = script.error();
        fuzzsupport::require(error.line >= 1 && error.line <= lines, "an error names a line");
        fuzzsupport::require(!error.message.empty(), "an error says what is wrong");
        // Quoted text is cut at 40 characters, each at most 8 bytes (an escape).
        fuzzsupport::require(error.message.size() <= 600, "an error message stays short");
        for (const char c : error.message) {
            // Where char is signed, a byte such as 0xC3 would compare as negative and fail the
            // 0x20 test.
            const auto byte = static_cast<unsigned char>(c);
            fuzzsupport::require(byte >= 0x20 && byte != 0x7F, "an error message is one line");
        }
        return 0;
    }
    std::uint64_t previous = 0;
    // A key's first event of a line that presses and releases it (tap, type) is the press.
    std::map<std::pair<int, int>, bool> firstDown;
    std::map<std::pair<int, int>, bool> pressed;
    for (const hosts::InputEvent& e : script->events) {
        // Equal times pass, so several events may share a millisecond.
        fuzzsupport::require(e.timeMs >= previous, "events in time order");
        previous = e.timeMs;
        fuzzsupport::require(e.line >= 1 && e.line <= lines, "an event names its line");
        fuzzsupport::require(e.timeMs <= machine::kNever / machine::kPitHz,
                             "a time the host can count in clocks");
        using Kind = hosts::InputEvent::Kind;
        if (e.kind == Kind::key) {
            // Bit 8 keeps an extended key apart: make code 0x48 gives 0x48 plain and 0x148
            // extended.
            const std::pair<int, int> id{e.line, e.key.make | (e.key.extended ? 0x100 : 0)};
            firstDown.try_emplace(id, e.down);
            // A line that only releases a key gets no entry here and is exempt from the final
            // check.
            if (e.down) pressed[id] = true;
        }
        if (e.kind == Kind::mouseMove) {
            fuzzsupport::require(e.x >= 0 && e.x <= 319 && e.y >= 0 && e.y <= 199,
                                 "mouse on the screen");
        }
        if (e.kind == Kind::stick) {
            fuzzsupport::require(e.x >= -100 && e.x <= 100 && e.y >= -100 && e.y <= 100,
                                 "stick in -100..100");
        }
        if (e.kind == Kind::mouseButton) {
            fuzzsupport::require(e.button >= 0 && e.button <= 2, "a mouse button");
        }
    }
    for (const auto& [id, down] : pressed) {
        fuzzsupport::require(firstDown[id],
                             "a key typed on a line is pressed before it is released");
    }
    return 0;
}
