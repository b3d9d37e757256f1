#include "hosts/web/WebHost.h"

#include <cstdio>

#include "machine/DisplayAdapter.h"
#include "machine/GamePort.h"
#include "machine/Machine.h"

namespace hosts::web {

WebHost::WebHost(const ViewShape& shape, Captures& captures)
    : shape_(shape),
      captures_(captures),
      rgba_(machine::kScreenWidth * machine::kScreenHeight * 4) {}

void WebHost::attach(machine::Machine& machine) {
    machine_ = &machine;
}

void WebHost::sync(machine::Clocks now) {
    // As in the window: syncs are whole milliseconds, input lands at the one it came in.
    currentMs_ = syncMs_;
    if (sound_ != nullptr) sound_->pull(*machine_, now);
    for (;;) {
        feedInput(now);
        fitToPage();
        Pacing::Look look;
        look.nowMs = currentMs_;
        look.realUs = pageClockUs();
        const bool audible = sound_ != nullptr && sound_->audible();
        look.following = shown_ || audible;
        look.nextRetrace = machine_->display()->nextEventTime();
        look.pictureMoved = machine_->display()->pictureVersion() != view_.scannedVersion();
        look.audible = audible;
        look.audioDueUs = audible ? sound_->queueDueUs() : 0;
        look.audioShortUs = audible ? sound_->takeQueueShortUs() : 0;
        // The Gamepad API has no events: a page with a gamepad polls.
        look.joystick = gamepad_;
        const Pacing::Plan plan = pacing_.plan(look);
        // Before anything shows, the machine runs free; the page still gets its turn now
        // and then, so that it stays alive.
        std::int64_t leftUs = plan.wakeUs - look.realUs;
        if (leftUs <= 0 && look.realUs - lastSleepUs_ > kLongestBusyUs) leftUs = 1;
        const bool byInput = leftUs > 0 && sleepUnlessInput(leftUs);
        if (leftUs > 0) lastSleepUs_ = pageClockUs();
        const std::uint64_t ms = pacing_.woke(pageClockUs(), byInput);
        if (ms > currentMs_) {
            syncMs_ = ms;
            nextSync_ = machine::msToClocks(ms);
            return;
        }
    }
}

void WebHost::feedInput(machine::Clocks now) {
    for (const PageInput& in : takeInput()) {
        switch (in.kind) {
            case PageInput::key:
                feed({.kind = InputEvent::Kind::key,
                      .key = {static_cast<std::uint8_t>(in.a), in.b != 0},
                      .down = in.c != 0},
                     now);
                break;
            case PageInput::pointer: {
                fitToPage();
                const ScreenPoint p = screenPointAt(placed_, in.a, in.b);
                if (placed_.w <= 0 || (p.x == lastMouseX_ && p.y == lastMouseY_)) break;
                lastMouseX_ = p.x;
                lastMouseY_ = p.y;
                feed({.kind = InputEvent::Kind::mouseMove, .x = p.x, .y = p.y}, now);
                break;
            }
            case PageInput::button:
                feed({.kind = InputEvent::Kind::mouseButton, .down = in.b != 0, .button = in.a},
                     now);
                break;
            case PageInput::stick:
                feed({.kind = InputEvent::Kind::stick, .stick = 0, .x = in.a, .y = in.b}, now);
                break;
            case PageInput::stickButton:
                feed({.kind = InputEvent::Kind::stickButton,
                      .down = in.b != 0,
                      .stick = 0,
                      .button = in.a},
                     now);
                break;
            case PageInput::stickPresent: {
                // A stick the machine was configured with stays; a gamepad adds one.
                gamepad_ = in.a != 0;
                machine::GamePort::Stick stick = machine_->gamePort().stick(0);
                stick.present = gamepad_ || machine_->config().stickA;
                machine_->gamePort().setStick(0, stick, now);
                break;
            }
        }
    }
}

void WebHost::feed(const InputEvent& event, machine::Clocks now) {
    if (event.kind != InputEvent::Kind::mouseMove) pacing_.inputAt(currentMs_);
    applyEvent(*machine_, captures_, event, now);
}

void WebHost::fitToPage() {
    const PageSize box = pictureBoxSize();
    if (box.width == box_.width && box.height == box_.height && placed_.w > 0) return;
    box_ = box;
    placed_ = fitPicture(box.width, box.height, shape_);
    if (shown_) placePicture(placed_);
}

void WebHost::verticalRetrace(machine::Clocks now) {
    captures_.verticalRetrace(*machine_, now);
    if (!view_.retrace(*machine_->display())) return;
    pacing_.pictureAt(machine::clocksToMs(now));
    if (!shown_) {
        // The page shows no empty picture: it waits for the first one that is not black.
        if (view_.black()) return;
        shown_ = true;
        placed_ = {};
        fitToPage();
        // The picture is up: sound held back for it may go out.
        if (sound_ != nullptr) sound_->release();
    }
    present();
    // A change found late on a still, silent screen: the pictures after it come at their
    // own pace from here, not all at once as the machine catches up.
    const bool audible = sound_ != nullptr && sound_->audible();
    const std::uint64_t stopMs = pacing_.stopAfterChange(now, syncMs_, pageClockUs(), audible);
    if (stopMs != syncMs_) {
        syncMs_ = stopMs;
        nextSync_ = machine::msToClocks(stopMs);
    }
}

void WebHost::present() {
    fitToPage();
    pictureToRgba(view_.picture(), machine_->display()->palette(), rgba_.data());
    drawPicture(rgba_.data());
}

void WebHost::consoleOutput(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace hosts::web
