// The BIOS keyboard handler: set-1 codes translated to (character, scan code) pairs in
// the type-ahead ring of the data area, as a US-layout PC BIOS queues them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/Bios.h"
#include "machine/Dos.h"
#include "machine/Machine.h"
#include "tests/support/TestMachine.h"

namespace {

namespace bda = machine::bda;
using testsupport::TestMachine;

// Long enough for a key event's bytes to reach the handlers, one a millisecond, however
// far off the machine's next event is when the key comes.
constexpr std::uint64_t kSettleMs = 30;

// The defaulted comparison lets the tests compare whole vectors of keys, character and scan code
// together.
struct Queued {
    std::uint8_t character, scan;
    bool operator==(const Queued&) const = default;
};

// Copies the waiting keys, oldest first, without taking them out: neither head nor tail is
// written. Each key fills two bytes, the character and then the scan code, and equal head and tail
// mean an empty ring.
std::vector<Queued> ring(TestMachine& t) {
    std::vector<Queued> keys;
    std::uint16_t at = t.machine.biosWord(bda::kBufferHead);
    const std::uint16_t tail = t.machine.biosWord(bda::kBufferTail);
    while (at != tail) {
        keys.push_back({t.machine.readByte(bda::kSegment, at),
                        t.machine.readByte(bda::kSegment, static_cast<std::uint16_t>(at + 1))});
        at = static_cast<std::uint16_t>(at + 2);
        // The end offset lies just past the last place, so reaching it means going on at the
        // start. With the head at end - 2 and the tail at start + 2, the walk reads the last place
        // and then the first.
        if (at >= t.machine.biosWord(bda::kBufferEnd)) at = t.machine.biosWord(bda::kBufferStart);
    }
    return keys;
}

TEST(BiosKeyboard, TranslatesKeysAsAUsLayoutBios) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> held;    // modifiers held down
        std::vector<std::uint8_t> tapped;  // lock keys tapped before
        std::uint8_t make;
        bool extended;
        Queued expected;
    };
    // Shift and Caps Lock cancel each other for a letter, and Num Lock turns 0x48 into '8' only
    // without the extended prefix. Ctrl with a letter gives its place in the alphabet, so 'a'
    // becomes 0x01.
    const Case cases[] = {
        {"a", {}, {}, 0x1E, false, {'a', 0x1E}},
        {"Shift a", {0x2A}, {}, 0x1E, false, {'A', 0x1E}},
        {"right Shift z", {0x36}, {}, 0x2C, false, {'Z', 0x2C}},
        {"Caps Lock a", {}, {0x3A}, 0x1E, false, {'A', 0x1E}},
        {"Caps Lock Shift a", {0x2A}, {0x3A}, 0x1E, false, {'a', 0x1E}},
        {"1", {}, {}, 0x02, false, {'1', 0x02}},
        {"0", {}, {}, 0x0B, false, {'0', 0x0B}},
        {"Shift 1", {0x2A}, {}, 0x02, false, {'!', 0x02}},
        {"Enter", {}, {}, 0x1C, false, {0x0D, 0x1C}},
        {"key pad Enter", {}, {}, 0x1C, true, {0x0D, 0x1C}},
        {"Backspace", {}, {}, 0x0E, false, {0x08, 0x0E}},
        {"Escape", {}, {}, 0x01, false, {0x1B, 0x01}},
        {"Space", {}, {}, 0x39, false, {' ', 0x39}},
        {"Ctrl Space", {0x1D}, {}, 0x39, false, {' ', 0x39}},
        {"Ctrl a", {0x1D}, {}, 0x1E, false, {0x01, 0x1E}},
        {"grey Up", {}, {}, 0x48, true, {0x00, 0x48}},
        {"key pad Up", {}, {}, 0x48, false, {0x00, 0x48}},
        {"Num Lock key pad 8", {}, {0x45}, 0x48, false, {'8', 0x48}},
        {"Num Lock grey Up", {}, {0x45}, 0x48, true, {0x00, 0x48}},
        {"F1", {}, {}, 0x3B, false, {0x00, 0x3B}},
    };
    for (const Case& c : cases) {
        // A new machine for each case keeps lock states, held keys and queued characters from
        // reaching the next one.
        TestMachine t;
        for (const std::uint8_t lock : c.tapped) t.tapKey(lock);
        for (const std::uint8_t key : c.held) {
            t.key(key, true);
            // The modifier must have reached the BIOS handler before the tested key is tapped, or
            // that key would be translated without it.
            t.runForMs(kSettleMs);
        }
        t.tapKey(c.make, c.extended);
        // Comparing with a list of exactly one key also proves that the locks and modifiers queued
        // nothing themselves.
        EXPECT_EQ(ring(t), std::vector<Queued>{c.expected}) << c.name;
    }
}

TEST(BiosKeyboard, ReleasesAndModifiersQueueNothing) {
    TestMachine t;
    // Each tap sends a press and a release, so both codes of the Shift, Ctrl, Alt, Caps Lock and
    // Num Lock keys are covered.
    for (const std::uint8_t make : {0x2A, 0x36, 0x1D, 0x38, 0x3A, 0x45}) t.tapKey(make);
    EXPECT_TRUE(ring(t).empty());
}

TEST(BiosKeyboard, RingAdvancesWrapsAndKeepsFifteenKeys) {
    TestMachine t;
    const std::uint16_t start = t.machine.biosWord(bda::kBufferStart);
    const std::uint16_t end = t.machine.biosWord(bda::kBufferEnd);
    // At two bytes a key, 32 bytes make sixteen places; the counts further down rest on this.
    ASSERT_EQ(end - start, 32);
    t.tapKey(0x1E);
    // Queuing moves only the tail; the head stays until a key is read.
    EXPECT_EQ(t.machine.biosWord(bda::kBufferHead), start);
    EXPECT_EQ(t.machine.biosWord(bda::kBufferTail), start + 2);

    // From the last place of the ring the tail wraps to its start.
    t.machine.setBiosWord(bda::kBufferHead, static_cast<std::uint16_t>(end - 2));
    // Making the tail equal to the head empties the ring, so the 'a' queued above no longer
    // counts.
    t.machine.setBiosWord(bda::kBufferTail, static_cast<std::uint16_t>(end - 2));
    t.tapKey(0x30);
    EXPECT_EQ(t.machine.biosWord(bda::kBufferTail), start);
    t.tapKey(0x2E);
    EXPECT_EQ(ring(t), (std::vector<Queued>{{'b', 0x30}, {'c', 0x2E}}));

    // Sixteen places hold fifteen keys; the sixteenth is lost.
    for (int i = 0; i < 14; ++i) t.tapKey(0x20);
    // 'b' and 'c' are already there, so thirteen of the fourteen taps fit (2 + 13 = 15). One more
    // would bring the tail onto the head, which would read as empty.
    EXPECT_EQ(ring(t).size(), 15u);
    t.tapKey(0x21);
    const std::vector<Queued> full = ring(t);
    ASSERT_EQ(full.size(), 15u);
    // A full ring drops the new key and not an old one, so the last entry is still a 'd'.
    EXPECT_EQ(full.back(), (Queued{'d', 0x20}));
}

TEST(BiosKeyboard, DosGivesAKeyWithoutCharacterAsZeroThenItsScanCode) {
    TestMachine t;
    t.tapKey(0x50);  // key pad Down
    t.tapKey(0x1E);
    const std::uint16_t head = t.machine.biosWord(bda::kBufferHead);
    machine::DosServices& dos = t.machine.dos();
    EXPECT_EQ(dos.readCharNoEcho(), 0x00);
    // The first read already takes the whole two-byte entry out of the ring, though the caller has
    // seen only the 0.
    EXPECT_EQ(t.machine.biosWord(bda::kBufferHead), head + 2);
    EXPECT_TRUE(dos.consoleInputStatus());
    EXPECT_EQ(dos.readCharNoEcho(), 0x50);
    // The head has not moved again: the scan code came from what DOS kept back, not from the ring,
    // and it came before the waiting 'a'.
    EXPECT_EQ(t.machine.biosWord(bda::kBufferHead), head + 2);
    EXPECT_EQ(dos.readCharNoEcho(), 'a');
    EXPECT_FALSE(dos.consoleInputStatus());
}

}  // namespace
