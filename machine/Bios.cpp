/*
 * Plays the part of a PC BIOS's timer and keyboard interrupts for the emulated machine. The timer
 * handler advances the tick count of the day. The keyboard handler takes one scan code byte per
 * interrupt, updates the shift and lock flags, has translateKey turn a press into a character and
 * scan code, and queues that pair in a ring buffer. Flags, tick count and buffer live in the
 * machine's BIOS data area, not in C++ members, so initDataArea has to set the buffer's bounds
 * before the first key arrives.
 */
#include "machine/Bios.h"

#include <array>

#include "machine/Machine.h"

namespace machine {

namespace {

// US layout, scan codes 0x00..0x39: the character without and with Shift.
constexpr std::array<char, 0x3A> kNormal = {
    0,   27,  '1', '2', '3', '4', '5', '6', '7', '8', '9',  '0', '-', '=',  8,
    9,   'q', 'w', 'e', 'r', 't', 'y', 'u', 'i', 'o', 'p',  '[', ']', 13,   0,
    'a', 's', 'd', 'f', 'g', 'h', 'j', 'k', 'l', ';', '\'', '`', 0,   '\\', 'z',
    'x', 'c', 'v', 'b', 'n', 'm', ',', '.', '/', 0,   '*',  0,   ' '};
// Tab (0x0F) is 0 here but 9 in kNormal, so Shift-Tab comes out as character 0 with scan code
// 0x0F.
constexpr std::array<char, 0x3A> kShifted = {
    0,   27,  '!', '@', '#', '$', '%', '^', '&', '*', '(', ')', '_', '+', 8,
    0,   'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', '{', '}', 13,  0,
    'A', 'S', 'D', 'F', 'G', 'H', 'J', 'K', 'L', ':', '"', '~', 0,   '|', 'Z',
    'X', 'C', 'V', 'B', 'N', 'M', '<', '>', '?', 0,   '*', 0,   ' '};
// Key pad 0x47..0x53 with Num Lock (or Shift): its digits and signs.
constexpr std::array<char, 13> kPadDigits = {'7', '8', '9', '-', '4', '5', '6',
                                             '+', '1', '2', '3', '0', '.'};

bool isLetter(std::uint8_t make) {
    return (make >= 0x10 && make <= 0x19) || (make >= 0x1E && make <= 0x26) ||
           (make >= 0x2C && make <= 0x32);
}

}  // namespace

// Gives false for a press that types nothing; out is overwritten even then. Character 0 with true
// is a real key, told apart by its scan code. The make code comes without its release bit. For the
// main block Alt is tried before Ctrl, and Ctrl before Shift and Caps Lock.
bool translateKey(std::uint8_t make, bool extended, std::uint8_t flags, TypedKey& out) {
    const bool shifted = (flags & (shift::kLeft | shift::kRight)) != 0;
    const bool ctrl = (flags & shift::kCtrl) != 0;
    const bool alt = (flags & shift::kAlt) != 0;
    out = TypedKey{0, make};

    if (extended) {
        // Grey keys: the cursor block gives no character, as its key-pad twin without
        // Num Lock; grey Enter and grey slash give their characters.
        if (make == 0x1C) {
            out.character = ctrl ? 10 : 13;
            return true;
        }
        if (make == 0x35) {
            out.character = '/';
            return true;
        }
        // The three codes left out are the pad's minus, centre and plus, which have no twin in the
        // grey cursor block.
        if (make >= 0x47 && make <= 0x53 && make != 0x4A && make != 0x4E && make != 0x4C) {
            return true;
        }
        return false;
    }
    if (make >= 0x3B && make <= 0x44) {  // F1..F10
        // Shift moves F1 from 0x3B to 0x54 and F10 from 0x44 to 0x5D.
        out.scan = static_cast<std::uint8_t>(shifted ? make + 0x19 : make);
        return true;
    }
    if (make == 0x57 || make == 0x58) {  // F11, F12
        // F11 goes from 0x57 to 0x85, F12 from 0x58 to 0x86.
        out.scan = static_cast<std::uint8_t>(make + 0x2E);
        return true;
    }
    if (make >= 0x47 && make <= 0x53) {
        // Num Lock and Shift cancel each other: either one alone gives digits, both together give
        // the cursor keys again.
        const bool digits = ((flags & shift::kNumLock) != 0) != shifted;
        const char pad = kPadDigits[make - 0x47];
        if (pad == '-' || pad == '+') {
            out.character = static_cast<std::uint8_t>(pad);
            return true;
        }
        if (digits) {
            out.character = static_cast<std::uint8_t>(pad);
            return true;
        }
        return make != 0x4C;  // the centre key has no cursor meaning
    }
    // Guards the table lookups below, which have no entry past the space bar at 0x39.
    if (make >= kNormal.size()) return false;
    const char normal = kNormal[make];
    if (normal == 0) {
        if (make == 0x0F && shifted) return true;  // Shift-Tab: 0 then 0x0F
        return false;
    }
    if (alt) {
        if (isLetter(make)) return true;  // 0 then the scan code
        if (make >= 0x02 && make <= 0x0D) {
            // The top row from 1 to = gets scan codes of its own: Alt-1 becomes 0x78 and Alt-=
            // becomes 0x83.
            out.scan = static_cast<std::uint8_t>(make + 0x76);
            return true;
        }
        return false;
    }
    if (ctrl) {
        if (isLetter(make)) {
            // Taken from kNormal, so Shift and Caps Lock make no difference: Ctrl-C is 'c' - 'a' +
            // 1 = 3.
            out.character = static_cast<std::uint8_t>(kNormal[make] - 'a' + 1);
            return true;
        }
        switch (make) {
            case 0x01:
                out.character = 27;
                return true;
            case 0x0E:
                out.character = 0x7F;
                return true;
            case 0x1C:
                out.character = 10;
                return true;
            case 0x1A:
                out.character = 27;
                return true;
            case 0x1B:
                out.character = 29;
                return true;
            case 0x2B:
                out.character = 28;
                return true;
            case 0x0C:
                out.character = 31;
                return true;
            case 0x03:
                // Ctrl-2 is a key with character 0 and scan code 3, so it has to return true to be
                // queued.
                out.character = 0;
                return true;
            case 0x39:
                out.character = ' ';
                return true;
            default:
                return false;
        }
    }
    bool upper = shifted;
    // Caps Lock reverses Shift for letters only: with both on, the A key gives 'a', while the 1
    // key still gives '!'.
    if (isLetter(make) && (flags & shift::kCapsLock)) upper = !upper;
    out.character = static_cast<std::uint8_t>(upper ? kShifted[make] : normal);
    return true;
}

Bios::Bios(Machine& machine) : machine_(machine), timer_(machine), keyboard_(machine) {}

// Equal head and tail mean an empty buffer, and the end is the first offset past it. If all four
// words were zero, queue would take the buffer for full and drop each key.
void Bios::initDataArea() {
    machine_.setBiosWord(bda::kBufferHead, bda::kBufferDefault);
    machine_.setBiosWord(bda::kBufferTail, bda::kBufferDefault);
    machine_.setBiosWord(bda::kBufferStart, bda::kBufferDefault);
    machine_.setBiosWord(bda::kBufferEnd, bda::kBufferDefault + 32);
}

void Bios::TimerHandler::onInterrupt() {
    // The time of day: 0x1800B0 ticks make a day.
    std::uint32_t ticks =
        machine_.readWord(bda::kSegment, bda::kTimerTicks) |
        (std::uint32_t{machine_.readWord(bda::kSegment, bda::kTimerTicks + 2)} << 16);
    // The count runs from 0 to 0x1800AF. The overflow byte is set to 1, not counted up, so it
    // tells that midnight passed but not how often.
    if (++ticks >= 0x1800B0) {
        ticks = 0;
        machine_.writeByte(bda::kSegment, bda::kTimerOverflow, 1);
    }
    machine_.writeWord(bda::kSegment, bda::kTimerTicks, static_cast<std::uint16_t>(ticks));
    machine_.writeWord(bda::kSegment, bda::kTimerTicks + 2,
                       static_cast<std::uint16_t>(ticks >> 16));
    // Tells the interrupt controller that this interrupt is done; on a PC it holds back further
    // ones until then.
    machine_.out(0x20, 0x20);
}

void Bios::KeyboardHandler::onInterrupt() {
    handleByte(machine_.in(0x60));
    // Sent here and not in handleByte, whose early returns would otherwise skip it.
    machine_.out(0x20, 0x20);
}

void Bios::KeyboardHandler::handleByte(std::uint8_t byte) {
    std::uint8_t status = machine_.readByte(bda::kSegment, bda::kKeyboardStatus);
    // The prefix and the code it belongs to arrive in separate interrupts, so a status bit carries
    // it over to the next byte. The test comes before the release bit is split off, as 0xE0 has
    // that bit set too.
    if (byte == 0xE0) {
        machine_.writeByte(bda::kSegment, bda::kKeyboardStatus, status | 0x02);
        return;
    }
    const bool extended = (status & 0x02) != 0;
    machine_.writeByte(bda::kSegment, bda::kKeyboardStatus,
                       static_cast<std::uint8_t>(status & ~0x02));
    if (byte == 0xFF || byte == 0x00) return;  // overrun

    // The top bit marks a release: 0x1E is A pressed, 0x9E is A let go.
    const bool release = (byte & 0x80) != 0;
    const std::uint8_t make = byte & 0x7F;
    std::uint8_t flags = machine_.readByte(bda::kSegment, bda::kShiftFlags);
    std::uint8_t held = machine_.readByte(bda::kSegment, bda::kShiftFlags2);

    auto setFlag = [&](std::uint8_t bit, bool on) {
        flags = static_cast<std::uint8_t>(on ? (flags | bit) : (flags & ~bit));
    };
    auto toggle = [&](std::uint8_t bit, std::uint8_t heldBit) {
        // A lock key toggles once per press, not on its typematic repeats.
        if (release) {
            held = static_cast<std::uint8_t>(held & ~heldBit);
        } else if (!(held & heldBit)) {
            held = static_cast<std::uint8_t>(held | heldBit);
            flags ^= bit;
        }
    };

    bool modifier = true;
    switch (make) {
        case 0x2A:
            if (!extended) setFlag(shift::kLeft, !release);  // E0 2A is a fake shift
            break;
        case 0x36:
            if (!extended) setFlag(shift::kRight, !release);
            break;
        case 0x1D:
            setFlag(shift::kCtrl, !release);
            break;
        case 0x38:
            setFlag(shift::kAlt, !release);
            break;
        case 0x3A:
            toggle(shift::kCapsLock, 0x40);
            break;
        case 0x45:
            toggle(shift::kNumLock, 0x20);
            break;
        default:
            modifier = false;
    }
    // Stored before the return below, because modifiers and releases have no other effect than
    // these flags.
    machine_.writeByte(bda::kSegment, bda::kShiftFlags, flags);
    machine_.writeByte(bda::kSegment, bda::kShiftFlags2, held);
    if (modifier || release) return;

    // Handled ahead of translateKey, which gives false for an extended 0x46.
    if (extended && make == 0x46 && (flags & shift::kCtrl)) {
        // Ctrl-Break: the BIOS flags the break and queues an empty word.
        machine_.writeByte(bda::kSegment, bda::kBreakFlag, 0x80);
        queue(TypedKey{0, 0});
        return;
    }
    TypedKey key;
    if (translateKey(make, extended, flags, key)) queue(key);
}

// Each key takes two bytes, character first and scan code second. The bounds are read from memory
// each time, so a program that moves the buffer is followed.
void Bios::KeyboardHandler::queue(TypedKey key) {
    const std::uint16_t start = machine_.readWord(bda::kSegment, bda::kBufferStart);
    const std::uint16_t end = machine_.readWord(bda::kSegment, bda::kBufferEnd);
    const std::uint16_t head = machine_.readWord(bda::kSegment, bda::kBufferHead);
    const std::uint16_t tail = machine_.readWord(bda::kSegment, bda::kBufferTail);
    std::uint16_t next = static_cast<std::uint16_t>(tail + 2);
    // With the default bounds the last slot is at start + 30; the next offset, start + 32, equals
    // the end and wraps to the start.
    if (next >= end) next = start;
    // One slot stays free, since a tail that caught up with the head would read as empty. The
    // default 32 bytes therefore hold 15 keys, not 16.
    if (next == head) return;  // full: the BIOS would beep; the key is lost
    machine_.writeByte(bda::kSegment, tail, key.character);
    machine_.writeByte(bda::kSegment, static_cast<std::uint16_t>(tail + 1), key.scan);
    // The tail moves last, when both bytes of the key are in place.
    machine_.writeWord(bda::kSegment, bda::kBufferTail, next);
}

}  // namespace machine
