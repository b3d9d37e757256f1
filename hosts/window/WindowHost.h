// The windowed host: shows what the display adapter scans out, 320 x 200 scaled to the
// window, feeds the player's keyboard and mouse to the machine, and keeps virtual time
// in step with real time, so a front-end that waits costs almost nothing.
#pragma once

#include <SDL.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hosts/core/Audio.h"
#include "hosts/core/Captures.h"
#include "hosts/core/Host.h"
#include "hosts/core/HostOptions.h"
#include "hosts/core/ImagePages.h"
#include "hosts/core/InputRecorder.h"
#include "hosts/core/Pacing.h"
#include "hosts/core/PictureScale.h"
#include "hosts/core/PictureView.h"
#include "hosts/core/Result.h"
#include "hosts/core/Script.h"
#include "hosts/window/SdlEvents.h"
#include "hosts/window/SdlGamepad.h"
#include "hosts/window/SdlHandles.h"
#include "machine/MachineFwd.h"

namespace hosts {

class WindowHost : public Host {
  public:
    WindowHost(const HostOptions& options, Captures& captures);
    ~WindowHost() override;
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    // Prepares the host: events and the gamepad. The window itself opens with the first
    // picture that is not black; where it cannot (no display, or only SDL's offscreen or
    // dummy driver without SDL_VIDEODRIVER naming it), that retrace throws HostFailure.
    // Fails when SDL's events cannot start.
    Result<> open(const char* title);
    // The gamepad, when one is plugged in, becomes stick A of the machine's game port.
    void attach(machine::Machine& machine) override;
    bool gamepadAttached() const { return gamepad_.attached(); }
    // Every input event fed to the machine is also written there (closed by finish()).
    void setRecorder(InputRecorder* recorder) { recorder_ = recorder; }
    void setSound(AudioPump* sound) override { sound_ = sound; }
    void finish() override;
    std::vector<WriteFailure> writeFailures() const override;

    machine::Clocks nextSyncTime() const override { return nextSync_; }
    void sync(machine::Clocks now) override;
    void verticalRetrace(machine::Clocks now) override;
    void consoleOutput(std::string_view text) override;

    // The window's size when it opened, and when it last was not fullscreen (none before
    // the window opened, or while it has only been fullscreen).
    std::optional<WindowSize> openedSize() const { return openedSize_; }
    std::optional<WindowSize> windowedSize() const { return windowedSize_; }

    // Shows the last frame once more (after the program ended, the picture stays).
    // Starts bringing in the pages of a new window image (see ImagePages).
    void bringInPages(SDL_Surface& image);
    void present();

  private:
    // The host's clock, in microseconds since it opened.
    std::int64_t realUs() const;
    // Sleeps as the plan says; true when an event ended the sleep (it waits in pending_).
    bool sleepFor(const Pacing::Plan& plan);
    void waitForSound();
    void feedPending(machine::Clocks now);
    // Presents only the changed part when the renderer still holds the rest; false when it cannot.
    bool presentChanged();
    // Where the picture goes in the window's image, in its pixels.
    ViewRect outputPictureRect(const SDL_Surface& surface) const;
    // Draws `boxes` of the picture into the window's image; `drawn` gets what each of
    // them covered there (none where a box shows no output pixel).
    bool drawPicture(SDL_Surface& surface, std::span<const PictureView::Box> boxes,
                     std::vector<SDL_Rect>& drawn);
    void handleEvents(machine::Clocks now);
    void handleEvent(const SDL_Event& event, machine::Clocks now);
    void feed(const InputEvent& event, machine::Clocks now);
    void handleGamepad(const SDL_Event& event, machine::Clocks now);
    void applyGamepadPresence(machine::Clocks now);
    bool hostKey(const SDL_KeyboardEvent& key);
    void pointerAt(int windowX, int windowY, machine::Clocks now);
    SDL_Rect pictureRect() const;
    void toggleFullscreen();
    bool fullscreen() const;
    void setFullscreen(bool on);
    void saveScreenshot();

    HostOptions options_;
    Captures& captures_;
    machine::Machine* machine_ = nullptr;
    InputRecorder* recorder_ = nullptr;
    SdlGamepad gamepad_;
    AudioPump* sound_ = nullptr;
    bool closeFed_ = false;
    Result<> showWindow();
    static bool videoDriverWanted();

    std::string title_;
    bool videoStarted_ = false;
    bool windowFailed_ = false;
    SdlHandle<SDL_Window> window_;
    std::string error_;
    ViewShape shape_;
    PictureView view_;
    PictureScaler scaler_;
    PictureScaler::Colours colours_{};
    const SDL_Surface* drawnSurface_ =
        nullptr;                              // the window's image the last whole picture went to
    ViewRect drawnRect_;                      // where it went, in the image's pixels
    std::vector<machine::Rgb> drawnPalette_;  // and the colours it was drawn in
    std::vector<std::uint32_t> pixels_;       // an image that is not 32-bit: drawn here first
    std::vector<SDL_Rect> drawnParts_;        // of the last changed picture, for the display
    ImagePages imagePages_;                   // of the window's newest image
    machine::Clocks nextSync_ = 0;
    std::uint64_t syncMs_ = 0;     // the whole millisecond nextSync_ stands for
    std::uint64_t currentMs_ = 0;  // the millisecond of the sync running now
    Pacing pacing_;
    std::chrono::steady_clock::time_point realOrigin_ = std::chrono::steady_clock::now();
    SdlEvents events_;
    std::vector<SDL_Event> pending_;  // events that ended a sleep, fed where they arrived
    std::vector<SDL_Event> fetched_;
    int lastMouseX_ = -1, lastMouseY_ = -1;
    std::array<bool, SDL_NUM_SCANCODES> hostHeld_{};  // pressed keys the host took
    // The make code each key held down pressed (the player's layout chose it).
    std::array<std::optional<machine::KeyCode>, SDL_NUM_SCANCODES> pressedAs_{};
    std::optional<WindowSize> openedSize_;
    std::optional<WindowSize> windowedSize_;
    bool windowManager_ = true;
    bool ownFullscreen_ = false;          // covering the screen where no window manager does
    SDL_Rect windowedPlace_{0, 0, 0, 0};  // and where the window was before
    void noteWindowSize();
};

}  // namespace hosts
