// Display set-up, the retrace probe and page flipping on the EGA.
#include <gtest/gtest.h>

#include <functional>

#include "tests/video/ega_fixture.h"

namespace {

using machine::CrtTiming;

// Stands in for input status register 1: sample n (from 0) reads status(n). It notes
// whether any read came with interrupts enabled.
class FakeStatus : public machine::IoDevice {
  public:
    FakeStatus(testsupport::TestMachine& machine, std::function<std::uint8_t(long)> status)
        : machine_(machine), status_(std::move(status)) {}
    std::uint8_t readPort(std::uint16_t, machine::Clocks) override {
        if (machine_.interruptsEnabled()) readWithInterruptsEnabled = true;
        return status_(reads++);
    }
    void writePort(std::uint16_t, std::uint8_t, machine::Clocks) override {}

    long reads = 0;
    bool readWithInterruptsEnabled = false;

  private:
    testsupport::TestMachine& machine_;
    std::function<std::uint8_t(long)> status_;
};

struct EgaDisplay : ::testing::Test {
    egatest::Art art{egatest::planarPicture([](int x, int) { return x % 16; }),
                     egatest::planarPicture([](int, int y) { return y % 16; }),
                     {},
                     {},
                     {},
                     {}};
    egatest::EgaFixture fx{art.spans()};
    video::EgaScreen& screen = fx.screen;
    testsupport::TestMachine& m = fx.tm;
};

TEST_F(EgaDisplay, InitDisplayFillsTheRowTableAndDrawsOnPageOne) {
    screen.initDisplay();
    const video::RowAddressTable& table = screen.rowAddressTable();
    EXPECT_EQ(table[0], -8000);
    EXPECT_EQ(static_cast<std::uint16_t>(table[0]), 0xE0C0);
    EXPECT_EQ(table[200], 0);
    EXPECT_EQ(table[399], 7960);
    EXPECT_EQ(table[599], 15960);
    for (std::size_t i = 1; i < table.size(); ++i) ASSERT_EQ(table[i] - table[i - 1], 40) << i;
    EXPECT_EQ(screen.drawingPage(), 1);
    EXPECT_EQ(screen.retraceSync(), 1);  // the adapter shows a retrace every frame
    EXPECT_TRUE(m.interruptsEnabled());

    // Drawn unseen: the screen keeps showing page 0 until the first flip.
    screen.drawPicture(video::Picture::logo);
    fx.tm.runForMs(50);
    EXPECT_EQ(fx.adapter.shownStartAddress(), 0x0000);
    EXPECT_TRUE(
        egatest::sameImage(egatest::imageOf([](int x, int) { return x % 16; }), fx.page(1)));
    EXPECT_TRUE(egatest::sameImage(egatest::Image(320 * 200, 0), fx.page(0)));
}

TEST_F(EgaDisplay, FlipsAlternateThePagesAndReturnAfterTheRetraceHasEnded) {
    screen.initDisplay();
    fx.tm.runForMs(5);  // the probe ends inside a retrace; start in active display
    testsupport::PortRecorder crtc(m.portDevice(0x3D4));
    m.attachPort(0x3D4, &crtc);
    m.attachPort(0x3D5, &crtc);

    struct Step {
        int drawingPageAfter;
        std::uint8_t startHigh;
        std::uint16_t shownStart;
    };
    const Step steps[] = {{0, 0x20, 0x2000}, {1, 0x00, 0x0000}, {0, 0x20, 0x2000}};
    for (const Step& step : steps) {
        crtc.writes.clear();
        const machine::Clocks before = m.now();
        screen.flipPages();
        EXPECT_EQ(screen.drawingPage(), step.drawingPageAfter);
        // One 16-bit write: index 0x0C, then the start address high byte; never 0x0D.
        ASSERT_EQ(crtc.writes.size(), 2u);
        EXPECT_EQ(crtc.writes[0].port, 0x3D4);
        EXPECT_EQ(crtc.writes[0].value, 0x0C);
        EXPECT_EQ(crtc.writes[1].port, 0x3D5);
        EXPECT_EQ(crtc.writes[1].value, step.startHigh);
        EXPECT_EQ(crtc.writes[0].at, crtc.writes[1].at);
        // The new page is on the screen, the retrace is over, and it came after the write.
        EXPECT_EQ(fx.adapter.shownStartAddress(), step.shownStart);
        EXPECT_EQ(CrtTiming::status(m.now()) & 0x08, 0);
        EXPECT_GE(m.now() - before, CrtTiming::kLineClocks * CrtTiming::kRetraceLines);
        EXPECT_LE(m.now() - before, CrtTiming::kFrameClocks + 100);
        EXPECT_TRUE(m.interruptsEnabled());
    }
}

TEST_F(EgaDisplay, AFlipBegunInsideARetraceWaitsOnlyForItsEnd) {
    // The probe returns as a retrace begins, so the adapter has already taken the old
    // start address for this frame; the flip returns at the end of this retrace and the
    // new page shows from the next one.
    screen.initDisplay();
    ASSERT_NE(CrtTiming::status(m.now()) & 0x08, 0);
    const machine::Clocks retraceEnd = CrtTiming::nextRetraceStart(m.now()) -
                                       CrtTiming::kFrameClocks +
                                       CrtTiming::kRetraceLines * CrtTiming::kLineClocks;
    screen.flipPages();
    EXPECT_GE(m.now(), retraceEnd);
    EXPECT_LT(m.now(), retraceEnd + 10);
    EXPECT_EQ(fx.adapter.shownStartAddress(), 0x0000);
    fx.tm.runUntil(CrtTiming::nextRetraceStart(m.now()));
    EXPECT_EQ(fx.adapter.shownStartAddress(), 0x2000);
}

TEST_F(EgaDisplay, WithoutRetraceSyncAFlipReadsNoStatus) {
    // Blanking that never shows a retrace: the budget runs out.
    FakeStatus status(m, [](long) { return std::uint8_t{0x01}; });
    m.attachPort(0x3DA, &status);
    screen.initDisplay();
    ASSERT_EQ(screen.retraceSync(), 0);
    EXPECT_EQ(status.reads, 10000);

    status.reads = 0;
    screen.flipPages();
    EXPECT_EQ(status.reads, 0);
    EXPECT_EQ(screen.drawingPage(), 0);
    screen.flipPages();
    EXPECT_EQ(status.reads, 0);
    EXPECT_EQ(screen.drawingPage(), 1);
}

TEST_F(EgaDisplay, ProbeCountsOnlySamplesTakenDuringBlanking) {
    struct Case {
        long retraceOnBlankingSample;  // 1-based
        std::uint8_t retraceSync;
    };
    const Case cases[] = {{1, 1}, {9999, 1}, {10000, 0}, {10001, 0}};
    for (const Case& c : cases) {
        testsupport::TestMachine tm;
        video::EgaScreen probed(tm.pc, data::EgaArt{});
        // Every blanking sample is preceded by two taken during active display, which
        // must not use up the budget.
        FakeStatus status(tm, [&](long n) -> std::uint8_t {
            if (n % 3 != 2) return 0x00;
            const long blanking = n / 3 + 1;
            return blanking == c.retraceOnBlankingSample ? 0x09 : 0x01;
        });
        tm.attachPort(0x3DA, &status);
        probed.probeRetrace();
        EXPECT_EQ(probed.retraceSync(), c.retraceSync) << c.retraceOnBlankingSample;
        EXPECT_EQ(status.reads, 3 * std::min(c.retraceOnBlankingSample, 10000L))
            << c.retraceOnBlankingSample;
        EXPECT_FALSE(status.readWithInterruptsEnabled);
        EXPECT_TRUE(tm.interruptsEnabled());
    }
}

TEST_F(EgaDisplay, ProbeGivesUpOnADisplayThatNeverBlanks) {
    FakeStatus status(m, [](long) { return std::uint8_t{0x00}; });
    m.attachPort(0x3DA, &status);
    screen.probeRetrace();
    EXPECT_EQ(screen.retraceSync(), 0);
    EXPECT_TRUE(m.interruptsEnabled());
}

TEST_F(EgaDisplay, InterruptsAreTakenBetweenStatusSamples) {
    // The BIOS timer tick goes on through the probe although every read itself runs with
    // interrupts held off. 30 probes of 10000 samples take about a quarter of a second.
    FakeStatus status(m, [](long) { return std::uint8_t{0x01}; });
    m.attachPort(0x3DA, &status);
    const std::uint16_t ticksBefore = m.biosWord(0x6C);
    for (int i = 0; i < 30; ++i) screen.probeRetrace();
    EXPECT_FALSE(status.readWithInterruptsEnabled);
    EXPECT_GE(m.biosWord(0x6C) - ticksBefore, 3);
}

}  // namespace
