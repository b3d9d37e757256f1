// Display set-up and page flipping: the retrace probe, the row-address table and the
// exchange of the shown and the drawing page.
#include "machine/Pc.h"
#include "video/EgaPorts.h"
#include "video/EgaScreen.h"

namespace video {

using namespace ega;

namespace {

// A retrace must show within this many samples taken during blanking.
constexpr int kRetraceBudget = 10000;
// A display that never reports blanking would hold the probe for ever; after about a
// second of samples in active display it counts as one without a retrace.
constexpr long kActiveSampleLimit = 1'000'000;

// CRT controller start address high byte of each page (the low byte stays 0).
constexpr std::uint8_t kStartAddressHigh[2] = {0x00, 0x20};

}  // namespace

std::uint8_t EgaScreen::sampleStatus() {
    machine_.sti();  // a pending interrupt is taken here
    machine_.cli();
    return machine_.in(kInputStatus1Port);
}

void EgaScreen::probeRetrace() {
    int budget = kRetraceBudget;
    long activeSamples = 0;
    for (;;) {
        const std::uint8_t status = sampleStatus();
        if ((status & kStatusBlanking) == 0) {
            if (++activeSamples >= kActiveSampleLimit) {
                budget = 0;
                break;
            }
            continue;
        }
        --budget;
        if ((status & kStatusVerticalRetrace) != 0 || budget == 0) break;
    }
    machine_.sti();
    retraceSync_ = budget != 0 ? 1 : 0;
}

void EgaScreen::initDisplay() {
    probeRetrace();
    std::int16_t offset = -200 * kRowBytes;
    for (std::int16_t& entry : rowAddressTable_) {
        entry = offset;
        offset = static_cast<std::int16_t>(offset + kRowBytes);
    }
    // Page 0 is on the screen after the mode set-up; the first picture is drawn unseen.
    drawingPage_ = 1;
}

void EgaScreen::flipPages() {
    const int shown = drawingPage_;
    drawingPage_ = 1 - shown;
    // The adapter takes the new start address at the next vertical retrace.
    machine_.outw(kCrtcIndexPort, static_cast<std::uint16_t>(kStartAddressHigh[shown] << 8 |
                                                             kStartAddressHighIndex));
    if (retraceSync_ != 1) return;
    // Once a retrace has begun and ended after the write, the old page is no longer
    // scanned out and may be drawn on.
    while ((sampleStatus() & kStatusVerticalRetrace) == 0) {
    }
    while ((sampleStatus() & kStatusVerticalRetrace) != 0) {
    }
    machine_.sti();
}

}  // namespace video
