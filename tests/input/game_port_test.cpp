// The game port: one-shot times set by the stick positions, in the units the joystick
// library measures; active-low buttons; sticks that are not there.
#include "machine/GamePort.h"

#include <gtest/gtest.h>

#include "input/Joysticks.h"
#include "tests/support/TestMachine.h"

namespace {

using machine::GamePort;
using testsupport::TestMachine;

// Bits 0 and 1 are stick A's X and Y, bits 2 and 3 stick B's. X is centred and Y fully up, so the
// two times differ and each bit can be seen to end by itself.
TEST(GamePort, AxisBitsRunFromTheWriteForThePositionsTime) {
    GamePort port;
    port.setStick(0, {true, 0, -100, false, false}, 0);
    EXPECT_EQ(port.readPort(GamePort::kPort, 0) & 0x0F, 0x0C);  // idle until triggered

    port.writePort(GamePort::kPort, 0, 1000);
    EXPECT_EQ(port.readPort(GamePort::kPort, 1000) & 0x0F, 0x0F);
    const machine::Clocks up = GamePort::oneShotClocks(-100);
    const machine::Clocks centre = GamePort::oneShotClocks(0);
    // The end is exact: the bit is still set one clock before the time is up and clear at that
    // very clock.
    EXPECT_EQ(port.readPort(GamePort::kPort, 1000 + up - 1) & 0x03, 0x03);
    EXPECT_EQ(port.readPort(GamePort::kPort, 1000 + up) & 0x03, 0x01);  // Y (up) ended
    EXPECT_EQ(port.readPort(GamePort::kPort, 1000 + centre) & 0x03, 0x00);
    // Stick B is not there: its axis bits never drop.
    EXPECT_EQ(port.readPort(GamePort::kPort, 1'000'000) & 0x0C, 0x0C);

    port.writePort(GamePort::kPort, 0, 5000);  // a write starts them again
    EXPECT_EQ(port.readPort(GamePort::kPort, 5000) & 0x03, 0x03);
}

TEST(GamePort, ButtonsReadZeroWhilePressed) {
    GamePort port;
    EXPECT_EQ(port.readPort(GamePort::kPort, 0) & 0xF0, 0xF0);
    port.setStick(0, {true, 0, 0, true, false}, 0);
    // Bit 4 is stick A's first button, so pressing it turns 0xF0 into 0xE0.
    EXPECT_EQ(port.readPort(GamePort::kPort, 0) & 0xF0, 0xE0);
    // Each call replaces the stick's whole state, so the first button is released here as the
    // second goes down.
    port.setStick(0, {true, 0, 0, false, true}, 0);
    port.setStick(1, {true, 0, 0, true, true}, 0);
    // Bit 5 (stick A's second button) and bits 6 and 7 (both of stick B's) are clear, which leaves
    // only bit 4.
    EXPECT_EQ(port.readPort(GamePort::kPort, 0) & 0xF0, 0x10);
}

TEST(GamePort, ReadingsInTheJoystickLibrarysUnits) {
    struct Case {
        int position;
        int low, high;
    };
    // Ranges and not exact values, because a reading shifts a little with the timer's phase and
    // rate.
    const Case cases[] = {{0, 10, 12}, {-100, 2, 4}, {100, 30, 36}};
    // With the BIOS's timer rate and with the front-end's 500 Hz.
    for (const std::uint32_t reload : {65536u, 2386u}) {
        for (const Case& c : cases) {
            auto config = TestMachine::defaultConfig();
            config.stickA = true;
            TestMachine t(config);
            // Selects counter 0 in mode 3 with the low byte first, so the two writes below must
            // keep their order.
            t.pc.out(0x43, 0x36);
            t.pc.out(0x40, static_cast<std::uint8_t>(reload & 0xFF));
            t.pc.out(0x40, static_cast<std::uint8_t>((reload >> 8) & 0xFF));
            t.gamePort().setStick(0, {true, c.position, c.position, false, false}, 0);
            input::Keyboard keyboard(t.pc);
            input::Joysticks joysticks(t.pc, keyboard);
            joysticks.calibrateStick(0);
            for (int i = 0; i < 20; ++i) {
                const std::uint16_t r = joysticks.readStick(0);
                // Stops the test at a failed reading, whose value would mean nothing when split
                // into axes. X is in the high byte and Y in the low byte.
                ASSERT_NE(r, input::kNoReading);
                EXPECT_GE(r >> 8, c.low) << "X at " << c.position << " reload " << reload;
                EXPECT_LE(r >> 8, c.high) << "X at " << c.position << " reload " << reload;
                EXPECT_GE(r & 0xFF, c.low) << "Y at " << c.position << " reload " << reload;
                EXPECT_LE(r & 0xFF, c.high) << "Y at " << c.position << " reload " << reload;
                t.runFor(777);  // another phase of the timer
            }
        }
    }
}

// A stick that never answers is left untested and not marked absent, both after initJoy() and
// after a direct reading that fails.
TEST(GamePort, AbsentStickGivesNoReadingAndStaysUntested) {
    TestMachine t;
    input::Keyboard keyboard(t.pc);
    input::Joysticks joysticks(t.pc, keyboard);
    joysticks.initJoy();
    EXPECT_EQ(joysticks.getStickStatus(0), input::kStickUntested);
    EXPECT_EQ(joysticks.getStickStatus(1), input::kStickUntested);
    EXPECT_EQ(joysticks.readStick(0), input::kNoReading);
    EXPECT_EQ(joysticks.getStickStatus(0), input::kStickUntested);
}

}  // namespace
