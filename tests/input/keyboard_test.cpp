// The keyboard handler: the key-state table kept on interrupt 9, the event passed on to
// the BIOS, the type-ahead cap, and the character input through DOS.
#include "input/Keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/Bios.h"
#include "machine/Dos.h"
#include "machine/KeyboardController.h"
#include "tests/support/TestMachine.h"

namespace {

using machine::bda::kBufferEnd;
using machine::bda::kBufferHead;
using machine::bda::kBufferStart;
using machine::bda::kBufferTail;
using testsupport::PortRecorder;
using testsupport::TestMachine;

// Long enough for a key event's bytes to reach the handlers, one a millisecond, however
// far off the machine's next event is when the key comes.
constexpr std::uint64_t kSettleMs = 30;

// Stands in front of the BIOS keyboard handler and counts the events that reach it.
class CountingHandler : public machine::InterruptHandler {
  public:
    explicit CountingHandler(machine::InterruptHandler* inner) : inner_(inner) {}
    void onInterrupt() override {
        ++calls;
        inner_->onInterrupt();
    }
    int calls = 0;

  private:
    machine::InterruptHandler* inner_;
};

struct KeyboardTest : ::testing::Test {
    int queuedKeys() {
        const int start = t.biosWord(kBufferStart);
        const int size = t.biosWord(kBufferEnd) - start;
        const int head = t.biosWord(kBufferHead);
        const int tail = t.biosWord(kBufferTail);
        return ((tail - head + size) % size) / 2;
    }
    void sendByte(std::uint8_t byte) {
        t.keyboard().sendByte(byte, t.pc.now());
        t.rescheduleEvents();
        t.runForMs(kSettleMs);
    }

    TestMachine t;
    CountingHandler bios{t.vector(9)};
    input::Keyboard keyboard{t.pc};
};

TEST_F(KeyboardTest, MakeAndBreakCodesSetAndClearTheKeysEntry) {
    t.pc.setVector(9, &bios);
    keyboard.installKeyboard();
    EXPECT_NE(t.vector(9), &bios);

    t.key(0x1E, true);
    t.runForMs(kSettleMs);
    EXPECT_EQ(keyboard.keyDown(0x1E), 0x1E);
    EXPECT_EQ(keyboard.keyDown(0x9E), 0x1E);  // a break code tests the same key
    EXPECT_EQ(bios.calls, 1);
    t.key(0x1E, false);
    t.runForMs(kSettleMs);
    EXPECT_EQ(keyboard.keyDown(0x1E), 0);
    EXPECT_EQ(keyboard.keyDown(0x9E), 0);
    EXPECT_EQ(bios.calls, 2);
    // The BIOS behind still queued the character.
    EXPECT_EQ(keyboard.pollChar(), 'a');
    EXPECT_EQ(keyboard.keyStateTable()[0], 0);
}

TEST_F(KeyboardTest, ExtendedPrefixOnlyClearsAnUnusedEntry) {
    keyboard.installKeyboard();
    sendByte(0x60);  // a make code of 0x60 puts something in the prefix's entry
    ASSERT_EQ(keyboard.keyDown(0x60), 0x60);

    t.key(0x48, true, true);  // E0 48: grey Up
    t.runForMs(kSettleMs);
    EXPECT_EQ(keyboard.keyDown(0x60), 0);
    EXPECT_EQ(keyboard.keyDown(0x48), 0x48);
    t.key(0x48, false, true);  // E0 C8
    t.runForMs(kSettleMs);
    EXPECT_EQ(keyboard.keyDown(0x48), 0);
}

TEST_F(KeyboardTest, OverrunByteIsAcknowledgedAndDropped) {
    t.pc.setVector(9, &bios);
    keyboard.installKeyboard();
    t.key(0x1E, true);
    t.runForMs(kSettleMs);
    const int queued = queuedKeys();
    const int calls = bios.calls;
    const input::KeyStateTable before = keyboard.keyStateTable();

    t.pc.out(0x21, 0x01);  // timer masked: its end of interrupt stays out of the count
    machine::IoDevice* const controller = t.pc.portDevice(0x20);
    PortRecorder pic(controller);
    t.attachPort(0x20, &pic);
    sendByte(0xFF);
    t.attachPort(0x20, controller);

    EXPECT_EQ(bios.calls, calls);
    EXPECT_EQ(keyboard.keyStateTable(), before);
    EXPECT_EQ(queuedKeys(), queued);
    ASSERT_EQ(pic.writes.size(), 1u);
    EXPECT_EQ(pic.writes[0].value, 0x20);
    // The controller takes the next interrupt.
    t.key(0x1E, false);
    t.runForMs(kSettleMs);
    EXPECT_EQ(keyboard.keyDown(0x1E), 0);
}

TEST_F(KeyboardTest, EighthTypedKeyIsTakenOutAtTheNextEventInAWrappedRing) {
    keyboard.installKeyboard();
    // Start three entries before the end of the ring, so that the queue wraps.
    const std::uint16_t start = t.biosWord(kBufferStart);
    const std::uint16_t nearEnd = static_cast<std::uint16_t>(t.biosWord(kBufferEnd) - 6);
    t.setBiosWord(kBufferHead, nearEnd);
    t.setBiosWord(kBufferTail, nearEnd);

    const std::uint8_t letters[] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22};  // a..g
    for (int i = 0; i < 7; ++i) {
        t.tapKey(letters[i]);
        EXPECT_EQ(queuedKeys(), i + 1) << "key " << i;
    }
    ASSERT_LT(t.biosWord(kBufferTail), t.biosWord(kBufferHead));
    ASSERT_GT(t.biosWord(kBufferTail), start);

    t.key(0x23, true);  // h: queued by its make code...
    t.runForMs(kSettleMs);
    EXPECT_EQ(queuedKeys(), 8);
    t.key(0x23, false);  // ...and taken out again at its break code
    t.runForMs(kSettleMs);
    EXPECT_EQ(queuedKeys(), 7);
    EXPECT_EQ(keyboard.keyDown(0x23), 0);

    std::string typed;
    while (char c = static_cast<char>(keyboard.pollChar())) typed += c;
    EXPECT_EQ(typed, "abcdefg");
}

TEST_F(KeyboardTest, RemoveWithoutInstallDoesNothing) {
    machine::InterruptHandler* const bios9 = t.vector(9);
    t.tapKey(0x1E);
    keyboard.removeKeyboard();
    EXPECT_EQ(t.vector(9), bios9);
    EXPECT_EQ(queuedKeys(), 1);

    keyboard.stopInput();  // only empties the queue
    EXPECT_EQ(t.vector(9), bios9);
    EXPECT_EQ(queuedKeys(), 0);
}

TEST_F(KeyboardTest, InstallOnceAndRemoveRestoresTheVectorAndDrainsInput) {
    machine::InterruptHandler* const bios9 = t.vector(9);
    keyboard.installKeyboard();
    machine::InterruptHandler* const ours = t.vector(9);
    EXPECT_NE(ours, bios9);
    t.key(0x39, true);
    t.runForMs(kSettleMs);
    keyboard.installKeyboard();  // a second install clears again, keeps the saved handler
    EXPECT_EQ(keyboard.keyDown(0x39), 0);
    EXPECT_EQ(t.vector(9), ours);

    t.tapKey(0x48);  // key pad Up (Num Lock off): 0, then its scan code
    t.tapKey(0x1E);
    ASSERT_EQ(keyboard.readChar(), 0);
    keyboard.removeKeyboard();
    EXPECT_EQ(t.vector(9), bios9);
    EXPECT_FALSE(keyboard.installed());
    EXPECT_FALSE(t.pc.dos().consoleInputStatus());  // the pending scan code went too
}

TEST_F(KeyboardTest, PollCharReturnsZeroAtOnceOrTheTypedCharacter) {
    keyboard.installKeyboard();
    const machine::Clocks before = t.pc.now();
    EXPECT_EQ(keyboard.pollChar(), 0);
    EXPECT_LT(t.pc.now() - before, machine::msToClocks(1));

    t.tapKey(0x1E);
    EXPECT_EQ(keyboard.pollChar(), 0x61);
    EXPECT_EQ(queuedKeys(), 0);
    EXPECT_EQ(keyboard.pollChar(), 0);
}

TEST_F(KeyboardTest, FlushKeysPutsHeadAndTailAtTheRingStart) {
    keyboard.installKeyboard();
    t.setBiosWord(kBufferHead, 0x30);
    t.setBiosWord(kBufferTail, 0x36);
    keyboard.flushKeys();
    EXPECT_EQ(t.biosWord(kBufferHead), t.biosWord(kBufferStart));
    EXPECT_EQ(t.biosWord(kBufferTail), t.biosWord(kBufferStart));
}

TEST_F(KeyboardTest, WaitKeyDownLetsTimePassUntilTheKeyComes) {
    keyboard.installKeyboard();
    const machine::Clocks pressAt = t.pc.now() + machine::msToClocks(30);
    t.host.schedule(pressAt, [&] { t.key(0x1C, true); });
    keyboard.waitKeyDown(0x1C);
    EXPECT_GE(t.pc.now(), pressAt);
    EXPECT_EQ(keyboard.keyDown(0x1C), 0x1C);
}

TEST_F(KeyboardTest, KeyHookRunsAfterEveryUpdate) {
    keyboard.installKeyboard();
    std::vector<std::uint8_t> seen;
    keyboard.setKeyHook([&] { seen.push_back(keyboard.keyDown(0x1E)); });
    t.tapKey(0x1E);
    EXPECT_EQ(seen, (std::vector<std::uint8_t>{0x1E, 0}));
}

}  // namespace
