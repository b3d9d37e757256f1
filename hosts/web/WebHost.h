// The web host: the front-end in a browser's page. It shows what the display scans out on
// the page's canvas, fitted to the page by the host core's view, feeds the page's keys,
// pointer (mouse or touch) and gamepad to the machine, and keeps virtual time in step with
// the page's clock as the window host does, sleeping back into the browser in between.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "hosts/core/Captures.h"
#include "hosts/core/Host.h"
#include "hosts/core/InputEvents.h"
#include "hosts/core/Pacing.h"
#include "hosts/core/PictureView.h"
#include "hosts/web/WebPage.h"

namespace hosts::web {

class WebHost : public Host {
  public:
    WebHost(const ViewShape& shape, Captures& captures);

    void setSound(AudioPump* sound) override { sound_ = sound; }
    void attach(machine::Machine& machine) override;

    machine::Clocks nextSyncTime() const override { return nextSync_; }
    void sync(machine::Clocks now) override;
    void verticalRetrace(machine::Clocks now) override;
    void consoleOutput(std::string_view text) override;

  private:
    void feedInput(machine::Clocks now);
    void feed(const InputEvent& event, machine::Clocks now);
    void fitToPage();
    void present();

    ViewShape shape_;
    Captures& captures_;
    machine::Machine* machine_ = nullptr;
    AudioPump* sound_ = nullptr;
    PictureView view_;
    bool shown_ = false;  // the first picture worth showing is up
    ViewRect placed_;
    PageSize box_;
    std::vector<std::uint8_t> rgba_;
    machine::Clocks nextSync_ = 0;
    std::uint64_t syncMs_ = 0;
    std::uint64_t currentMs_ = 0;
    Pacing pacing_;
    bool gamepad_ = false;
    // The page's turn comes at least this often, even while the machine runs free.
    static constexpr std::int64_t kLongestBusyUs = 50'000;
    std::int64_t lastSleepUs_ = 0;
    int lastMouseX_ = -1, lastMouseY_ = -1;
};

}  // namespace hosts::web
