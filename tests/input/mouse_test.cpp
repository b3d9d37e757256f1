// The choice of input device at start-up, the mouse readings and the wait for the
// player on either device.
#include "input/Mouse.h"

#include <gtest/gtest.h>

#include "machine/Dos.h"
#include "machine/MouseDriver.h"
#include "tests/support/TestMachine.h"

namespace {

using testsupport::TestMachine;

// Ties one simulated machine to the input objects under test. The members are built in the order
// they are declared, so t must stay first: the others are constructed from its pc. The mouse works
// on the inputDevice declared here, which is how a test sets the device beforehand and sees what
// initMouse chose.
struct Front {
    explicit Front(bool mouse) : t(config(mouse)) {}
    static machine::MachineConfig config(bool mouse) {
        auto c = TestMachine::defaultConfig();
        c.mouse = mouse;
        return c;
    }
    machine::Clocks inMs(int ms) const { return t.pc.now() + machine::msToClocks(ms); }
    bool charWaiting() { return t.pc.dos().consoleInputStatus(); }

    TestMachine t;
    std::uint8_t inputDevice = 0;
    input::Keyboard keyboard{t.pc};
    input::Joysticks joysticks{t.pc, keyboard};
    input::Mouse mouse{t.pc, inputDevice, keyboard, joysticks};
};

TEST(Mouse, InitMouseSettlesTheInputDevice) {
    struct Case {
        std::uint8_t device;
        bool driver;
        std::uint8_t expected;
        int resets;
    };
    // Device 1 is kept and the driver is not reset. The other values cost one reset, whose outcome
    // decides: 0 with a driver, 1 without, so {2, false} ends as 1.
    const Case cases[] = {
        {1, true, 1, 0}, {0, true, 0, 1}, {2, true, 0, 1}, {0, false, 1, 1}, {2, false, 1, 1},
    };
    for (const Case& c : cases) {
        Front f(c.driver);
        f.inputDevice = c.device;
        f.joysticks.startInput();
        f.mouse.initMouse();
        EXPECT_EQ(f.inputDevice, c.expected) << int{c.device} << " driver " << c.driver;
        EXPECT_EQ(f.t.mouseDriver().resetCalls(), c.resets) << int{c.device};
    }
}

TEST(Mouse, PollMouseReportsTheDriversState) {
    Front f(true);
    f.t.mouseDriver().setPosition(250, 30);
    // Button 1 is reported as bit 1, hence 0x02 below.
    f.t.mouseDriver().setButton(1, true);
    const input::MouseState s = f.mouse.pollMouse();
    EXPECT_EQ(s.buttons, 0x02);
    EXPECT_EQ(s.x, 250);
    EXPECT_EQ(s.y, 30);
}

TEST(Mouse, MouseWaitEndsOnAButton) {
    Front f(true);
    f.joysticks.startInput();
    f.mouse.initMouse();
    // The press lies 30 ms ahead, so a wait that returned at once would leave the clock short of
    // this time.
    const machine::Clocks at = f.inMs(30);
    f.t.host.schedule(at, [&] { f.t.mouseDriver().setButton(0, true); });
    f.mouse.waitForPlayer();
    EXPECT_GE(f.t.pc.now(), at);
}

TEST(Mouse, MouseWaitEndsOnTheScanCodeOfACursorKeyAndKeepsTheQueue) {
    Front f(true);
    f.joysticks.startInput();
    f.mouse.initMouse();
    f.t.tapKey(0x50);  // key pad Down (Num Lock off): 0, then 0x50
    f.t.tapKey(0x1E);
    f.mouse.waitForPlayer();
    // Had the wait stopped after the leading 0, the 0x50 would still stand before the 'a'.
    EXPECT_EQ(f.keyboard.pollChar(), 'a');  // the scan code was consumed, nothing more
    EXPECT_FALSE(f.charWaiting());
}

TEST(Mouse, JoystickWaitIgnoresLettersAndFlushesThem) {
    Front f(false);  // no driver: the wait falls back on logical joystick 0
    f.joysticks.startInput();
    f.mouse.initMouse();
    ASSERT_EQ(f.inputDevice, 1);
    f.t.tapKey(0x1E);
    // Neither the 'a' already queued nor this 'b' may end the wait; the clock must reach the key
    // pad press at 300 ms.
    f.t.host.schedule(f.inMs(100), [&] { f.t.key(0x30, true); });
    f.t.host.schedule(f.inMs(150), [&] { f.t.key(0x30, false); });
    const machine::Clocks padAt = f.inMs(300);
    f.t.host.schedule(padAt, [&] { f.t.key(0x4D, true); });  // key pad 6
    f.mouse.waitForPlayer();
    EXPECT_GE(f.t.pc.now(), padAt);
    EXPECT_NE(f.keyboard.keyDown(0x4D), 0);  // still held when the wait returns
    EXPECT_FALSE(f.charWaiting());
}

}  // namespace
