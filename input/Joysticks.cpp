#include "input/Joysticks.h"

#include "machine/DosServices.h"
#include "machine/Pc.h"
#include "machine/Ports.h"

namespace input {

const std::array<std::uint8_t, 29> kJoystickZeroDefinition = {
    0x00, 0xFE, 0x01, 0x47, 0x48, 0x49, 0xFD, 0x02, 0x4F, 0x50, 0x51, 0xFD, 0x04, 0x4F, 0x4B,
    0x47, 0xFD, 0x08, 0x51, 0x4D, 0x49, 0xFD, 0x10, 0x39, 0x1C, 0x1D, 0xFD, 0xFE, 0xFF};

namespace {

constexpr std::size_t kLogicalJoysticks = 16;
constexpr std::uint8_t kEndDefinition = 0xFF;
constexpr std::uint8_t kNextGroup = 0xFD;

using machine::ports::kGamePort;
using machine::ports::kPitChannel0;
using machine::ports::kPitControl;
constexpr std::uint8_t kLatchChannel0 = 0x06;
// Bit 5 of channel 0's low count byte in mode 3 goes round once every 32 input clocks
// (26.8 us): one sample. A reading is half the samples, 53.6 us of one-shot time a unit.
constexpr std::uint8_t kSampleBit = 0x20;
constexpr std::uint8_t kSettleBit = 0x10;
constexpr int kMaxSamples = 1000;
constexpr std::uint32_t kMaxIdleReads = 65536;
constexpr int kSettleSpinPasses = 100;

constexpr char kDefJoyOutOfRange[] =
    "Erreur dans DefJoy: tentative d'initialisation d'un joystick logique hors limite.$";
constexpr char kTstJoyOutOfRange[] =
    "Erreur dans TstJoy: tentative d'utilisation d'un joystick logique hors limite.$";
constexpr char kTstJoyUndefined[] =
    "Erreur dans TstJoy: utilisation d'un joystick logique non defini.$";

// Game port bits of a stick: X one-shot, Y one-shot, button 1, button 2.
struct StickBits {
    std::uint8_t x, y, fire1, fire2;
};
constexpr StickBits kStickBits[2] = {{0x01, 0x02, 0x10, 0x20}, {0x04, 0x08, 0x40, 0x80}};

}  // namespace

Joysticks::Joysticks(machine::Pc& machine, Keyboard& keyboard)
    : machine_(machine), keyboard_(keyboard) {}

void Joysticks::startInput() {
    keyboard_.installKeyboard();
    initJoy();
    DefJoy(0, kJoystickZeroDefinition);
}

void Joysticks::initJoy() {
    definitions_.fill({});
    calibrateStick(0);
    calibrateStick(1);
}

void Joysticks::DefJoy(std::uint8_t number, JoyDefinition definition) {
    if (number >= kLogicalJoysticks) fatal(kDefJoyOutOfRange);
    definitions_[number] = definition;
}

std::uint8_t Joysticks::TstJoy(std::uint8_t number) {
    if (number >= kLogicalJoysticks) fatal(kTstJoyOutOfRange);
    const JoyDefinition definition = definitions_[number];
    if (definition.empty()) fatal(kTstJoyUndefined);

    // Past the end of the bytes reads as the end of the definition.
    std::size_t at = 0;
    auto next = [&]() -> std::uint8_t {
        return at < definition.size() ? definition[at++] : kEndDefinition;
    };

    std::uint8_t result = 0;
    for (;;) {
        const std::uint8_t byte = next();
        if (byte == kEndDefinition) return result;
        if (byte >= kNextGroup) break;
        result |= stickDirections(byte);
    }
    for (;;) {
        const std::uint8_t mask = next();
        if (mask == kNextGroup) continue;
        if (mask > kNextGroup) return result;
        std::uint8_t code;
        while ((code = next()) < kNextGroup) {
            if (keyboard_.keyDown(code) != 0) result |= mask;
        }
        if (code != kNextGroup) return result;
    }
}

void Joysticks::calibrateStick(std::uint8_t stick) {
    StickState& s = sticks_[stick & 1];
    s.status = kStickPresent;
    s.centreTaken = false;
    const std::uint16_t reading = readStick(stick);
    if (reading == kNoReading) {
        s.status = kStickUntested;
        return;
    }
    takeCentre(s, reading);
}

void Joysticks::takeCentre(StickState& s, std::uint16_t reading) {
    const std::uint8_t x = static_cast<std::uint8_t>(reading >> 8);
    const std::uint8_t y = static_cast<std::uint8_t>(reading & 0xFF);
    if (x < 2 || y < 2) {
        s.status = kStickAbsent;
        return;
    }
    // low = c / 2, high = 2c - c / 2; both highs in one 16-bit computation, X in the
    // high byte.
    const auto highs = static_cast<std::uint16_t>(reading * 2 - (((x / 2) << 8) | (y / 2)));
    s.thresholds = {static_cast<std::uint8_t>(y / 2), static_cast<std::uint8_t>(x / 2),
                    static_cast<std::uint8_t>(highs & 0xFF), static_cast<std::uint8_t>(highs >> 8)};
    s.centreTaken = true;
}

std::uint16_t Joysticks::readStick(std::uint8_t stick) {
    StickState& s = sticks_[stick & 1];
    const StickBits& bits = kStickBits[stick & 1];
    switch (s.status) {
        case kStickPresent:
            return measureStick(s, bits.x, bits.y);
        case kStickUntested:
            // Presence test: a stick's one-shots are idle (bits 0) once they ran out.
            if ((machine_.in(kGamePort) & (bits.x | bits.y)) == 0) s.status = kStickPresent;
            return kNoReading;
        default:
            return kNoReading;
    }
}

std::uint8_t Joysticks::timerLowByte() {
    // Channel 0 is read without a latch, low byte then high byte.
    const std::uint8_t low = machine_.in(kPitChannel0);
    machine_.in(kPitChannel0);
    return low;
}

void Joysticks::waitTimerBit(std::uint8_t bit, bool set) {
    while (((timerLowByte() & bit) != 0) != set) {
    }
}

std::uint16_t Joysticks::measureStick(StickState& s, std::uint8_t xBit, std::uint8_t yBit) {
    const std::uint8_t both = xBit | yBit;
    std::uint32_t reads = 0;
    while ((machine_.in(kGamePort)&both) != 0) {
        if (++reads >= kMaxIdleReads) return kNoReading;
    }

    machine_.out(kGamePort, 0);
    if ((machine_.in(kGamePort)&both) == 0) {
        // The one-shots have not started yet: give them a moment. The latched count is
        // what the first read of the wait below returns.
        machine_.out(kPitControl, kLatchChannel0);
        machine_.spin(kSettleSpinPasses);
        waitTimerBit(kSettleBit, true);
        waitTimerBit(kSettleBit, false);
    }

    bool xPending = true, yPending = true;
    std::uint16_t samples = 0;
    for (;;) {
        if (samples >= kMaxSamples) return kNoReading;
        waitTimerBit(kSampleBit, true);
        ++samples;
        const std::uint8_t port = machine_.in(kGamePort);
        // One axis a sample: when both dropped together, X is recorded a sample later.
        if (yPending && (port & yBit) == 0) {
            s.rawY = samples;
            yPending = false;
        } else if (xPending && (port & xBit) == 0) {
            s.rawX = samples;
            xPending = false;
        }
        if (!xPending && !yPending) break;
        waitTimerBit(kSampleBit, false);
    }
    const auto x = static_cast<std::uint8_t>(s.rawX / 2);
    const auto y = static_cast<std::uint8_t>(s.rawY / 2);
    return static_cast<std::uint16_t>((x << 8) | y);
}

std::uint8_t Joysticks::stickDirections(std::uint8_t stickByte) {
    const std::uint8_t stick = stickByte & 1;
    StickState& s = sticks_[stick];
    const std::uint16_t reading = readStick(stick);
    if (reading == kNoReading) return 0;
    if (!s.centreTaken) {
        // Found after its calibration failed: it is taken to rest now, as a stick at
        // start-up does, and gives nothing this time.
        takeCentre(s, reading);
        return 0;
    }
    const std::uint8_t x = static_cast<std::uint8_t>(reading >> 8);
    const std::uint8_t y = static_cast<std::uint8_t>(reading & 0xFF);
    const auto& [yLow, xLow, yHigh, xHigh] = s.thresholds;
    std::uint8_t bits = 0;
    if (x < xLow) {
        bits |= kLeft;
    } else if (x >= xHigh) {
        bits |= kRight;
    }
    if (y < yLow) {
        bits |= kUp;
    } else if (y >= yHigh) {
        bits |= kDown;
    }
    const std::uint8_t pressed = static_cast<std::uint8_t>(~machine_.in(kGamePort));
    if (pressed & kStickBits[stick].fire1) bits |= kFire1;
    if (pressed & kStickBits[stick].fire2) bits |= kFire2;
    return bits;
}

std::uint8_t Joysticks::getStickStatus(std::uint8_t stick) const {
    return sticks_[stick & 1].status;
}

void Joysticks::fatal(const char* message) {
    machine_.dos().printString(message);
    // Misuse of the library stops the program here; only the host's orderly stop ends
    // the wait.
    for (;;) machine_.halt();
}

}  // namespace input
