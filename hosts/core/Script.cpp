/*
 * Turns the text of a script into input events stamped with virtual times, plus the device states
 * it asks for. A parser reads line by line and keeps a script clock: at and after set it, tap and
 * type push it on, and the other commands add events at its present value. The first bad line ends
 * the parse, and nothing of the script read so far is returned. The device states are applied
 * later, to a machine configuration that already has its own values.
 */
#include "hosts/core/Script.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include "hosts/MessageText.h"
#include "hosts/core/KeyNames.h"
#include "machine/DisplayAdapter.h"

namespace hosts {

namespace {

// A tapped key goes down at t and up at t + 40, and the next tap starts at t + 80. The step must
// stay longer than the hold, or a key typed twice in a row would go down again before it was
// released.
constexpr std::uint64_t kTapHoldMs = 40;
// The latest time a script may name: far beyond any run, and low enough that the times
// a tap or a typed text adds after it, and their conversion to clocks, cannot wrap.
constexpr std::uint64_t kLatestMs = 1'000'000'000'000;
constexpr std::uint64_t kTapStepMs = 80;
const machine::KeyCode kLeftShift{0x2A, false};

std::vector<std::string> words(std::string_view line) {
    std::vector<std::string> out;
    std::istringstream in{std::string(line)};
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The whole word must be the number: "12x" stops early and is refused, as are "+5", a value too
// large for T, and "-5" when T is unsigned. `value` may already be changed when this returns
// false, so callers must not use it then.
template <typename T>
bool number(const std::string& text, T& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size();
}

// Good for one script: the clock and the device rule carry over from line to line, and run() moves
// the finished script out.
class Parser {
  public:
    Result<Script, ScriptError> run(std::string_view text) {
        int lineNumber = 0;
        std::size_t start = 0;
        // The test is <= so that the piece after the last line break is read too: "close\n" gives
        // "close" and then an empty line. At the end of the text `end` is its size, and start =
        // end + 1 ends the loop.
        while (start <= text.size()) {
            const std::size_t end = std::min(text.find('\n', start), text.size());
            ++lineNumber;
            std::string_view line = text.substr(start, end - start);
            // Without this, type, which takes its text from the raw line, would try to type the
            // carriage return of a CRLF file.
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (!parseLine(line, lineNumber)) {
                return ScriptError{lineNumber, message_};
            }
            start = end + 1;
        }
        // Stable, because events of the same time must keep the order they were added in: shift
        // goes down before its key and comes up after it.
        std::stable_sort(
            script_.events.begin(), script_.events.end(),
            [](const InputEvent& a, const InputEvent& b) { return a.timeMs < b.timeMs; });
        return std::move(script_);
    }

  private:
    // Returns false so that a check can store its message and leave in one statement; run() adds
    // the line number.
    bool fail(std::string message) {
        message_ = std::move(message);
        return false;
    }

    // Takes its own time instead of reading now_, since the release of a tapped key lies ahead of
    // the script clock.
    void add(InputEvent event, std::uint64_t atMs, int line) {
        event.timeMs = atMs;
        event.line = line;
        script_.events.push_back(std::move(event));
    }

    void addKey(machine::KeyCode key, bool down, std::uint64_t atMs, int line) {
        add({.kind = InputEvent::Kind::key, .key = key, .down = down}, atMs, line);
    }

    bool parseLine(std::string_view raw, int line) {
        // A '#' starts a comment anywhere in the line, even within the text of type.
        const std::size_t hash = raw.find('#');
        const std::string_view content = raw.substr(0, hash);
        const auto w = words(content);
        if (w.empty()) return true;
        const std::string& command = w[0];

        if (command == "at" || command == "after") {
            std::uint64_t value = 0;
            if (w.size() != 2 || !number(w[1], value)) return fail(command + " takes a time in ms");
            // `value` is tested by itself first, so the sum after it is formed from a bounded
            // number.
            if (value > kLatestMs || (command == "after" && now_ + value > kLatestMs)) {
                return fail("time beyond " + std::to_string(kLatestMs) + " ms");
            }
            const std::uint64_t t = command == "at" ? value : now_ + value;
            // Taps and typed texts have moved the clock too: after "at 100" and one tap it stands
            // at 180, so "at 150" is refused and "at 180" accepted.
            if (t < now_)
                return fail("time goes back (script time is " + std::to_string(now_) + " ms)");
            now_ = t;
            // Even "at 0" closes the part of the script where device lines are allowed.
            timed_ = true;
            return true;
        }
        if (command == "device") return parseDevice(w);
        if (command == "press" || command == "release" || command == "tap") {
            if (w.size() != 2) return fail(command + " takes one key");
            const auto key = keyByName(w[1]);
            if (!key) return fail("unknown key '" + messageText(w[1]) + "'");
            // Checked again here because taps move the clock past the limit without an at or
            // after: a tap exactly at the limit is accepted, and the next one is refused.
            if (now_ > kLatestMs) return fail("time beyond " + std::to_string(kLatestMs) + " ms");
            if (command == "tap") {
                addKey(*key, true, now_, line);
                addKey(*key, false, now_ + kTapHoldMs, line);
                now_ += kTapStepMs;
            } else {
                addKey(*key, command == "press", now_, line);
            }
            return true;
        }
        if (command == "type") {
            // The text is cut from the line, not joined from the words, so its spaces survive. One
            // character after the command is the separator: "type  a" with two spaces types a
            // space and then "a", and spaces before a '#' belong to the text as well. The min
            // keeps substr within range when nothing follows the command.
            const std::size_t at = content.find("type") + 4;
            std::string_view text = content.substr(std::min(at + 1, content.size()));
            if (at >= content.size() || text.empty()) return fail("type takes a text");
            if (now_ > kLatestMs) return fail("time beyond " + std::to_string(kLatestMs) + " ms");
            for (std::size_t i = 0; i < text.size(); ++i) {
                const auto ck = keyForCharacter(text[i]);
                if (!ck)
                    return fail("no key types '" + messageText(firstCharacter(text.substr(i))) +
                                "'");
                // Shift encloses the key: for a shifted character at 0, shift and then the key go
                // down at 0, and the key and then shift come up at 40. The next character starts
                // at 80 with shift released.
                if (ck->shift) addKey(kLeftShift, true, now_, line);
                addKey(ck->key, true, now_, line);
                addKey(ck->key, false, now_ + kTapHoldMs, line);
                if (ck->shift) addKey(kLeftShift, false, now_ + kTapHoldMs, line);
                now_ += kTapStepMs;
            }
            return true;
        }
        if (command == "mouse") {
            InputEvent e{.kind = InputEvent::Kind::mouseMove};
            constexpr int kLastX = machine::kScreenWidth - 1, kLastY = machine::kScreenHeight - 1;
            // The order matters: the coordinates are compared only after both words were read as
            // whole numbers. The last valid position is one less than the screen's size.
            if (w.size() != 3 || !number(w[1], e.x) || !number(w[2], e.y) || e.x < 0 ||
                e.x > kLastX || e.y < 0 || e.y > kLastY) {
                return fail("mouse takes X 0.." + std::to_string(kLastX) + " and Y 0.." +
                            std::to_string(kLastY));
            }
            add(e, now_, line);
            return true;
        }
        if (command == "button") {
            InputEvent e{.kind = InputEvent::Kind::mouseButton};
            if (w.size() != 3) return fail("button takes left|right|middle and down|up");
            if (w[1] == "left")
                e.button = 0;
            else if (w[1] == "right")
                e.button = 1;
            else if (w[1] == "middle")
                e.button = 2;
            else
                return fail("unknown button '" + messageText(w[1]) + "'");
            if (!upDown(w[2], e.down)) return fail("button takes down or up");
            add(e, now_, line);
            return true;
        }
        if (command == "stick") {
            InputEvent e{.kind = InputEvent::Kind::stick};
            if (w.size() != 4 || !stickName(w[1], e.stick) || !number(w[2], e.x) ||
                !number(w[3], e.y) || e.x < -100 || e.x > 100 || e.y < -100 || e.y > 100) {
                return fail("stick takes a|b and X, Y in -100..100");
            }
            add(e, now_, line);
            return true;
        }
        if (command == "stickbutton") {
            InputEvent e{.kind = InputEvent::Kind::stickButton};
            if (w.size() != 4 || !stickName(w[1], e.stick) || (w[2] != "1" && w[2] != "2") ||
                !upDown(w[3], e.down)) {
                return fail("stickbutton takes a|b, 1|2 and down|up");
            }
            // Scripts count the stick's buttons from 1, events from 0.
            e.button = w[2] == "1" ? 0 : 1;
            add(e, now_, line);
            return true;
        }
        if (command == "shot") {
            // Words are split at white space, so the file name cannot contain any.
            if (w.size() != 2) return fail("shot takes a file name");
            add({.kind = InputEvent::Kind::shot, .file = w[1]}, now_, line);
            return true;
        }
        if (command == "close") {
            if (w.size() != 1) return fail("close takes nothing");
            add({.kind = InputEvent::Kind::close}, now_, line);
            return true;
        }
        return fail("unknown command '" + messageText(command) + "'");
    }

    bool parseDevice(const std::vector<std::string>& w) {
        if (timed_) return fail("device comes before the first at or after");
        if (w.size() != 3) return fail("device takes a device and on|off");
        const std::string& name = w[1];
        const std::string& state = w[2];
        // The one device with a third state; "stuck" for another device falls through to the on or
        // off check and is refused. When a device is named twice, the later line wins.
        if (name == "mpu" && state == "stuck") {
            script_.devices.mpu = machine::MpuState::stuck;
            return true;
        }
        if (state != "on" && state != "off") return fail("device takes on or off");
        const bool on = state == "on";
        if (name == "mouse")
            script_.devices.mouse = on;
        else if (name == "joystick-a")
            script_.devices.stickA = on;
        else if (name == "joystick-b")
            script_.devices.stickB = on;
        else if (name == "opl")
            script_.devices.opl = on;
        else if (name == "mpu")
            script_.devices.mpu = on ? machine::MpuState::present : machine::MpuState::absent;
        else
            return fail("unknown device '" + messageText(name) + "'");
        return true;
    }

    static bool upDown(const std::string& word, bool& down) {
        if (word == "down")
            down = true;
        else if (word == "up")
            down = false;
        else
            return false;
        return true;
    }
    static bool stickName(const std::string& word, int& stick) {
        if (word == "a")
            stick = 0;
        else if (word == "b")
            stick = 1;
        else
            return false;
        return true;
    }

    Script script_;
    // The script clock in ms, which no command moves back.
    std::uint64_t now_ = 0;
    bool timed_ = false;
    std::string message_;
};

}  // namespace

// Each test asks whether the script named the device, not whether it is on: "device mouse off"
// holds false and is still written. Devices not named keep the configuration's value.
void ScriptDevices::applyTo(machine::MachineConfig& config) const {
    if (mouse) config.mouse = *mouse;
    if (stickA) config.stickA = *stickA;
    if (stickB) config.stickB = *stickB;
    if (opl) config.opl = *opl;
    if (mpu) config.mpu = *mpu;
}

Result<Script, ScriptError> parseScript(std::string_view text) {
    // Editors on some systems start a UTF-8 file with a byte-order mark.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    // Left in place, the mark would become part of the first word and make its command unknown. A
    // text shorter than the mark simply does not match.
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        text.remove_prefix(kByteOrderMark.size());
    }
    return Parser().run(text);
}

}  // namespace hosts
