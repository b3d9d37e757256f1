// The joystick library: definitions over keys and sticks, the fatal misuse messages,
// the stick measurement and its calibration.
#include "input/Joysticks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/GamePort.h"
#include "tests/support/TestMachine.h"

namespace {

using testsupport::TestMachine;

// Long enough for a key event's bytes to reach the handlers, one a millisecond, however
// far off the machine's next event is when the key comes.
constexpr std::uint64_t kSettleMs = 30;

// A game port whose one-shots end at a given sample of the measurement: every read
// after the trigger is one sample (the first is the "started?" check), so readings come
// out exact whatever the timer's phase.
class SampledPort : public machine::IoDevice {
  public:
    std::uint8_t readPort(std::uint16_t, machine::Clocks) override {
        ++reads;
        std::uint8_t value = buttons;
        if (triggered) {
            const int sample = readsSinceTrigger++;
            if (sample < xDrop) value |= 0x01;
            if (sample < yDrop) value |= 0x02;
        }
        if (stuck) value |= 0x0F;
        return value;
    }
    void writePort(std::uint16_t, std::uint8_t, machine::Clocks) override {
        triggered = true;
        readsSinceTrigger = 0;
    }

    int xDrop = 0, yDrop = 0;     // stick A's axes
    std::uint8_t buttons = 0xF0;  // active low
    bool stuck = false;           // axis bits that never drop
    bool triggered = false;
    int readsSinceTrigger = 0;
    int reads = 0;
};

struct JoysticksTest : ::testing::Test {
    void hold(std::uint8_t make, bool extended = false) {
        t.key(make, true, extended);
        t.runForMs(kSettleMs);
    }
    // A fatal call: it must print its message and wait until the host stops the machine.
    std::string fatalMessage(const std::function<void()>& call) {
        const machine::Clocks stopAt = t.pc.now() + machine::msToClocks(50);
        t.host.schedule(stopAt, [&] { t.requestStop(); });
        EXPECT_THROW(call(), machine::StopRequested);
        EXPECT_GE(t.pc.now(), stopAt);
        return t.host.console;
    }

    TestMachine t;
    input::Keyboard keyboard{t.pc};
    input::Joysticks joysticks{t.pc, keyboard};
};

TEST_F(JoysticksTest, JoystickZeroWithoutSticks) {
    joysticks.startInput();
    EXPECT_EQ(joysticks.getStickStatus(0), input::kStickUntested);
    EXPECT_EQ(joysticks.TstJoy(0), 0);

    hold(0x49);  // key pad 9
    EXPECT_EQ(joysticks.TstJoy(0), input::kUp | input::kRight);
    t.key(0x49, false);
    hold(0x39);  // Space
    hold(0x1C);  // Enter
    EXPECT_EQ(joysticks.TstJoy(0), input::kFire1);
    t.key(0x39, false);
    t.key(0x1C, false);
    hold(0x4B, true);  // grey Left folds onto key pad 4
    hold(0x1D, true);  // right Ctrl
    EXPECT_EQ(joysticks.TstJoy(0), input::kLeft | input::kFire1);
}

TEST_F(JoysticksTest, DefinitionBytes) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::uint8_t expected;
    };
    // With A (0x1E) and S (0x1F) held; D (0x20) is up.
    const Case cases[] = {
        {"end alone", {0xFF, 0xFE, 0x01, 0x1E, 0xFE}, 0x00},
        {"empty key part", {0xFE, 0xFF}, 0x00},
        {"key part ended by 0xFF", {0xFE, 0x01, 0x1E, 0xFF}, 0x01},
        {"groups", {0xFD, 0x01, 0x20, 0x1E, 0xFD, 0x02, 0x20, 0xFD, 0x80, 0x1F, 0xFE}, 0x81},
        {"two 0xFD as one", {0xFE, 0x01, 0x1E, 0xFD, 0xFD, 0x02, 0x1F, 0xFE}, 0x03},
        {"break code tests the key", {0xFE, 0x04, 0x9F, 0xFE}, 0x04},
        {"nothing after the key part", {0xFE, 0x01, 0x20, 0xFE, 0x02, 0x1E, 0xFE}, 0x00},
        {"bytes end inside a group", {0xFE, 0x08, 0x1E}, 0x08},
    };
    joysticks.startInput();
    hold(0x1E);
    hold(0x1F);
    for (const Case& c : cases) {
        joysticks.DefJoy(5, c.bytes);
        EXPECT_EQ(joysticks.TstJoy(5), c.expected) << c.name;
    }
    // Reading stops at the span's end, even where the bytes go on, as if 0xFF came.
    const std::uint8_t longer[] = {0xFE, 0x10, 0x20, 0x1E, 0xFE};
    joysticks.DefJoy(15, input::JoyDefinition(longer).first(3));
    EXPECT_EQ(joysticks.TstJoy(15), 0);
    const std::uint8_t stickOnly[] = {0x00};
    joysticks.DefJoy(15, stickOnly);
    EXPECT_EQ(joysticks.TstJoy(15), 0);
}

TEST_F(JoysticksTest, EndAloneReadsNoStick) {
    SampledPort port;
    port.xDrop = port.yDrop = 20;
    t.attachPort(0x201, &port);
    joysticks.initJoy();
    ASSERT_EQ(joysticks.getStickStatus(0), input::kStickPresent);
    const int reads = port.reads;
    const std::uint8_t endAlone[] = {0xFF, 0x00};
    joysticks.DefJoy(1, endAlone);
    EXPECT_EQ(joysticks.TstJoy(1), 0);
    EXPECT_EQ(port.reads, reads);
}

TEST_F(JoysticksTest, TstJoyOutOfRangeIsFatalBeforeTheDefinitionIsLookedAt) {
    joysticks.DefJoy(15, input::kJoystickZeroDefinition);  // the last number is fine
    EXPECT_EQ(fatalMessage([&] { joysticks.TstJoy(200); }),
              "Erreur dans TstJoy: tentative d'utilisation d'un joystick logique hors limite.");
}

TEST_F(JoysticksTest, DefJoyOutOfRangeIsFatal) {
    EXPECT_EQ(fatalMessage([&] { joysticks.DefJoy(16, input::kJoystickZeroDefinition); }),
              "Erreur dans DefJoy: tentative d'initialisation d'un joystick logique hors limite.");
}

TEST_F(JoysticksTest, UndefinedJoystickIsFatal) {
    joysticks.initJoy();
    EXPECT_EQ(fatalMessage([&] { joysticks.TstJoy(3); }),
              "Erreur dans TstJoy: utilisation d'un joystick logique non defini.");
}

TEST_F(JoysticksTest, CalibrationFromTheCentreReading) {
    struct Case {
        int xDrop, yDrop;
        std::uint8_t status;
        std::array<std::uint8_t, 4> thresholds;  // Y low, X low, Y high, X high
    };
    const Case cases[] = {
        {20, 24, input::kStickPresent, {6, 5, 18, 15}},
        {4, 4, input::kStickPresent, {1, 1, 3, 3}},  // Y at sample 4, X one sample later
        {3, 20, input::kStickAbsent, {0, 0, 0, 0}},
        {20, 2, input::kStickAbsent, {0, 0, 0, 0}},
        {2000, 20, input::kStickUntested, {0, 0, 0, 0}},  // X beyond 1000 samples
    };
    for (const Case& c : cases) {
        TestMachine m;
        SampledPort port;
        port.xDrop = c.xDrop;
        port.yDrop = c.yDrop;
        m.attachPort(0x201, &port);
        input::Keyboard k(m.pc);
        input::Joysticks j(m.pc, k);
        j.calibrateStick(0);
        EXPECT_EQ(j.getStickStatus(0), c.status) << c.xDrop << "," << c.yDrop;
        EXPECT_EQ(j.stickThresholds(0), c.thresholds) << c.xDrop << "," << c.yDrop;
    }
}

TEST_F(JoysticksTest, ReadingHalvesTheSampleCountsAndRecordsYFirst) {
    SampledPort port;
    port.xDrop = 20;
    port.yDrop = 24;
    t.attachPort(0x201, &port);
    joysticks.calibrateStick(0);
    EXPECT_EQ(joysticks.readStick(0), 0x0A0C);
    port.xDrop = port.yDrop = 21;  // both drop in the same sample
    EXPECT_EQ(joysticks.readStick(0), 0x0B0A);

    port.stuck = true;  // axis bits that never drop before the trigger
    const int reads = port.reads;
    EXPECT_EQ(joysticks.readStick(0), input::kNoReading);
    EXPECT_EQ(port.reads - reads, 65536);
    EXPECT_EQ(joysticks.getStickStatus(0), input::kStickPresent);
}

TEST_F(JoysticksTest, DirectionsAgainstTheThresholds) {
    SampledPort port;
    port.xDrop = port.yDrop = 4;  // centre 2, 2: low 1, high 3
    t.attachPort(0x201, &port);
    joysticks.calibrateStick(0);
    struct Case {
        int xDrop, yDrop;
        std::uint8_t buttons, expected;
    };
    const Case cases[] = {
        {1, 4, 0xF0, input::kLeft},                  // readings X 0, Y 2
        {4, 1, 0xF0, input::kUp},                    // X 2, Y 0
        {6, 7, 0xF0, input::kRight | input::kDown},  // 3, 3
        {3, 5, 0xF0, 0},                             // 1, 2
        {3, 5, 0xE0, input::kFire1},
        {3, 5, 0xD0, input::kFire2},
        {3, 5, 0x30, 0},  // stick B's buttons
    };
    for (const Case& c : cases) {
        port.xDrop = c.xDrop;
        port.yDrop = c.yDrop;
        port.buttons = c.buttons;
        EXPECT_EQ(joysticks.stickDirections(0), c.expected)
            << c.xDrop << "," << c.yDrop << " buttons " << int{c.buttons};
    }
    port.stuck = true;
    port.buttons = 0x00;  // no reading: the buttons are not read either
    EXPECT_EQ(joysticks.stickDirections(0), 0);
}

TEST_F(JoysticksTest, ClassifiesTheMachinesStickA) {
    auto config = TestMachine::defaultConfig();
    config.stickA = true;
    TestMachine m(config);
    input::Keyboard k(m.pc);
    input::Joysticks j(m.pc, k);
    j.startInput();
    ASSERT_EQ(j.getStickStatus(0), input::kStickPresent);
    EXPECT_EQ(j.getStickStatus(1), input::kStickUntested);

    struct Case {
        int x, y;
        bool button1, button2;
        std::uint8_t expected;
    };
    const Case cases[] = {
        {0, 0, false, false, 0},
        {-100, 0, false, false, input::kLeft},
        {100, 0, false, false, input::kRight},
        {0, -100, false, false, input::kUp},
        {0, 100, false, false, input::kDown},
        {-100, 100, false, false, input::kLeft | input::kDown},
        {20, -20, false, false, 0},
        {0, 0, true, false, input::kFire1},
        {0, 0, false, true, input::kFire2},
    };
    for (const Case& c : cases) {
        m.gamePort().setStick(0, {true, c.x, c.y, c.button1, c.button2}, m.pc.now());
        EXPECT_EQ(j.TstJoy(0), c.expected) << c.x << "," << c.y;
    }
}

TEST_F(JoysticksTest, StickByteThreeNamesStickB) {
    auto config = TestMachine::defaultConfig();
    config.stickB = true;
    TestMachine m(config);
    input::Keyboard k(m.pc);
    input::Joysticks j(m.pc, k);
    j.initJoy();
    ASSERT_EQ(j.getStickStatus(1), input::kStickPresent);
    const std::uint8_t stickB[] = {0x03, 0xFF};
    j.DefJoy(2, stickB);
    m.gamePort().setStick(1, {true, -100, 0, true, false}, m.pc.now());
    EXPECT_EQ(j.TstJoy(2), input::kLeft | input::kFire1);
}

TEST_F(JoysticksTest, StickFoundAfterAFailedCalibration) {
    joysticks.startInput();
    ASSERT_EQ(joysticks.getStickStatus(0), input::kStickUntested);
    // Plugged in later, at rest, with fire held.
    t.gamePort().setStick(0, {true, 0, 0, true, false}, t.pc.now());
    EXPECT_EQ(joysticks.TstJoy(0), 0);  // the presence test finds it
    EXPECT_EQ(joysticks.getStickStatus(0), input::kStickPresent);
    EXPECT_EQ(joysticks.TstJoy(0), 0);  // its first reading is taken as the centre
    const auto thresholds = joysticks.stickThresholds(0);
    EXPECT_GE(thresholds[1], 4);  // X low of a centre of about 11
    EXPECT_GE(thresholds[3], 15);
    EXPECT_EQ(joysticks.TstJoy(0), input::kFire1);
    t.gamePort().setStick(0, {true, 100, 0, false, false}, t.pc.now());
    EXPECT_EQ(joysticks.TstJoy(0), input::kRight);
}

}  // namespace
