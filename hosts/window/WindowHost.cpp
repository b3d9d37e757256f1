#include "hosts/window/WindowHost.h"

#include <SDL_hints.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <thread>

#include "hosts/MessageText.h"
#include "hosts/core/HostFailure.h"
#include "hosts/core/InputEvents.h"
#include "hosts/core/Png.h"
#include "hosts/core/Signals.h"
#include "hosts/window/DisplayServer.h"
#include "hosts/window/LibraryMessages.h"
#include "hosts/window/SdlKeys.h"
#include "hosts/window/WindowIcon.h"
#include "machine/DisplayAdapter.h"
#include "machine/GamePort.h"
#include "machine/KeyboardController.h"
#include "machine/Machine.h"
#include "machine/MouseDriver.h"
#include "machine/SoundDevices.h"
#include "platform/Text.h"

namespace hosts {

namespace {
// How long an X server may take to answer a connection before the run gives up on it.
constexpr int kDisplayAnswerMs = 5000;
// The smallest window: the picture at its own size.
constexpr int kMinimumWidth = machine::kScreenWidth;
constexpr int kMinimumHeight = machine::kScreenHeight;
}  // namespace

WindowHost::WindowHost(const HostOptions& options, Captures& captures)
    : options_(options),
      captures_(captures),
      shape_{.squarePixels = options.squarePixels, .integerScale = options.integerScale} {}

WindowHost::~WindowHost() {
    imagePages_.wait();
    if (displayLost()) {
        // SDL would wait for the server's answer to the window's removal for good; the
        // process is about to end and takes everything with it.
        (void)window_.release();
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
        return;
    }
    if (!windowManager_) handBackKeyboard(window_.get());
    window_.reset();
    if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

Result<> WindowHost::open(const char* title) {
    // main() is the program's own, not SDL's (which would make a program without a console).
    SDL_SetMainReady();
    // One 320 x 200 picture scaled up by the host itself, and only what changes of it:
    // straight into the window's own image (on X11 in shared memory), of which only the
    // changed part goes to the display server. SDL's renderer would scale the part as
    // well, but hand the server the whole window at every present (at 1280 x 960 about a
    // millisecond). An OpenGL renderer, or SDL's texture framebuffer behind the window's
    // image, would load a GL driver (on Mesa's software rasterizer some 80 MB and a thread
    // per core). On X11 it would also share the display connection with Mesa, which reads
    // replies through xcb and can leave X events in xcb's queue, where SDL does not look
    // until more data arrives: a key release or the close button would wait for the next
    // event. SDL_FRAMEBUFFER_ACCELERATION in the environment still decides.
    keepLibraryMessagesOff();
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The window belongs to the menu entry: docks and task bars match the X11 class
    // (res_name and res_class) or the Wayland app id to the desktop file's name. SDL
    // reads both from the environment when its video starts; a value there still wins.
    SDL_setenv("SDL_VIDEO_X11_WMCLASS", FRONTEND_APP_ID, 0);
    SDL_setenv("SDL_VIDEO_WAYLAND_WMCLASS", FRONTEND_APP_ID, 0);
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) return Error{SDL_GetError()};
    title_ = title;
    gamepad_.open();  // without joystick support the host has no gamepad, nothing more
    return Ok{};
}

// The window opens with the first picture that is not black. Opening it costs tens of
// milliseconds (the display connection, input methods), which a run that ends before it
// draws anything (no param.dat) need not pay; a window never shows an empty picture.
Result<> WindowHost::showWindow() {
    if (window_ != nullptr) return Ok{};
    if (windowFailed_) return Error{error_};
    windowFailed_ = true;
    // What failed is kept: the window is not tried again.
    const auto fail = [this](std::string message) {
        error_ = std::move(message);
        return Error{error_};
    };
    // An X server that takes the connection and never answers would hold SDL (and the
    // signals that ask for a stop) for good.
    const DisplayProbe probe = probeDisplay(kDisplayAnswerMs);
    if (probe.result == DisplayProbe::Result::stopped) return fail("a stop was asked for");
    if (probe.result == DisplayProbe::Result::silent) {
        return fail("the display " + quotedText(probe.display) + " does not answer (waited " +
                    std::to_string(kDisplayAnswerMs / 1000) + " s)");
    }
    int videoStarted = 0;
    {
        const StandardErrorMuted muted;
        const ComposeTableOff noCompose;
        videoStarted = SDL_InitSubSystem(SDL_INIT_VIDEO);
    }
    if (videoStarted != 0) return fail(SDL_GetError());
    videoStarted_ = true;
    // SDL starts its text input with the video, handing every key to the desktop's input
    // method (IBus, Fcitx) first. The host reads keys, never text: a key that method takes
    // (a dead key, a compose sequence and the letters after it) would never reach the
    // machine, and each key would wait on the method's answer over the session bus.
    SDL_StopTextInput();
    if (!videoDriverWanted()) {
        return fail(std::string("no display (SDL found only its ") + SDL_GetCurrentVideoDriver() +
                    " driver, which shows nothing; use --headless, or SDL_VIDEODRIVER=" +
                    SDL_GetCurrentVideoDriver() + " to run unseen)");
    }
    // Start at the largest whole multiple of the picture (320 x 240, or 320 x 200 with
    // square pixels) that fits the screen's usable area (without its panels) together
    // with a title bar; 3x where the screen's size is not known. An asked or kept size
    // is held to that area too, and to the smallest window, so the whole window and its
    // title bar are on the screen.
    constexpr int kTitleBarHeight = 32;
    const int unitHeight = shape_.unitHeight();
    int width = 3 * machine::kScreenWidth, height = 3 * unitHeight;
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    SDL_Rect usable;
    const bool screenKnown = SDL_GetDisplayUsableBounds(0, &usable) == 0;
    if (screenKnown) {
        const int scale = std::max(1, std::min(usable.w / machine::kScreenWidth,
                                               (usable.h - kTitleBarHeight) / unitHeight));
        width = machine::kScreenWidth * scale;
        height = unitHeight * scale;
    }
    if (options_.windowSize) {
        width = options_.windowSize->width;
        height = options_.windowSize->height;
        if (screenKnown) {
            width = std::min(width, usable.w);
            height = std::min(height, usable.h - kTitleBarHeight);
        }
        width = std::max(width, kMinimumWidth);
        height = std::max(height, kMinimumHeight);
    }
    if (screenKnown) {
        x = usable.x + std::max(0, (usable.w - width) / 2);
        // On Windows the place asked for is the window's inside, below its title bar; an
        // X11 window manager puts its frame there, the title bar on top, so the window
        // and its title bar are centred from there (the window's bottom rows would
        // otherwise fall below the screen). Without a window manager there is no title
        // bar, and the window stands where it was asked to.
        const bool frameAtPlace = std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0;
        const int above = std::max(0, (usable.h - height - kTitleBarHeight) / 2);
        y = usable.y + (frameAtPlace ? above : kTitleBarHeight + above);
    }
    // Hidden until its image is made, so the player never sees a window that fails;
    // the first picture is drawn the moment it shows.
    const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    const std::string caption = std::string("Orbalon front-end - ") + title_;
    window_.reset(SDL_CreateWindow(caption.c_str(), x, y, width, height, flags));
    if (!window_.get()) {
        return fail(SDL_GetError());
    }
    SDL_SetWindowMinimumSize(window_.get(), kMinimumWidth, kMinimumHeight);
    keepRunWhenDisplayLost(window_.get());
    windowManager_ = windowManagerRuns(window_.get());
    openedSize_ = WindowSize{width, height};
    if (options_.fullscreen) setFullscreen(true);
    SDL_Surface* image = SDL_GetWindowSurface(window_.get());
    if (image == nullptr) return fail(SDL_GetError());
    // Its pages come in while the window is shown; the first picture is drawn into them.
    bringInPages(*image);
    const WindowIconPixels icon = windowIcon();
    const SdlHandle<SDL_Surface> iconSurface(
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char*>(icon.rgba), icon.size,
                                           icon.size, 32, 4 * icon.size, SDL_PIXELFORMAT_RGBA32));
    if (iconSurface.get()) SDL_SetWindowIcon(window_.get(), iconSurface.get());
    // The front-end shows no pointer: the mouse is an invisible selector.
    SDL_ShowCursor(SDL_DISABLE);
    SDL_ShowWindow(window_.get());
    events_.attach(window_.get());
    windowFailed_ = false;
    noteWindowSize();
    return Ok{};
}

// SDL falls back to its offscreen driver, and can be told to use its dummy one, where
// no display can be found: the window would exist in memory only and the run would wait
// for input that cannot come. Only an explicit SDL_VIDEODRIVER (or the hint) asks for
// them.
bool WindowHost::videoDriverWanted() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr) return false;
    if (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0) return true;
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (asked == nullptr) return false;
    // A comma-separated list of drivers to try in turn.
    const std::string list = asked;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(',', start), list.size());
        if (SDL_strcasecmp(list.substr(start, end - start).c_str(), driver) == 0) return true;
        start = end + 1;
    }
    return false;
}

void WindowHost::sync(machine::Clocks now) {
    // Syncs are whole milliseconds: input fed now is recorded at this one, and a script
    // that replays it feeds it at the same clock.
    currentMs_ = syncMs_;
    // The sound up to now goes out before the host sleeps.
    if (sound_ != nullptr && machine_ != nullptr) sound_->pull(*machine_, now);
    waitForSound();
    feedPending(now);
    for (;;) {
        handleEvents(now);
        if (displayLost() && !closeFed_) {
            std::fprintf(stderr,
                         "%s: lost the connection to the display; stopping as at a closed window\n",
                         title_.c_str());
        }
        if ((stopSignalled() || displayLost()) && !closeFed_)
            feed({.kind = InputEvent::Kind::close}, now);
        Pacing::Look look;
        look.nowMs = currentMs_;
        look.realUs = realUs();
        // Until there is something to see or hear, nothing of the run can be told from
        // real time: virtual time runs free (a run that ends before it draws ends at once,
        // and the start-up's waits cost no real time).
        const bool audible = sound_ != nullptr && sound_->audible();
        look.following = window_ != nullptr || audible;
        look.nextRetrace = machine_->display()->nextEventTime();
        look.pictureMoved = machine_->display()->pictureVersion() != view_.scannedVersion();
        look.audible = audible;
        look.audioDueUs = audible ? sound_->queueDueUs() : 0;
        look.audioShortUs = audible ? sound_->takeQueueShortUs() : 0;
        look.audioMayLead = audible && sound_->queueMayLead();
        look.joystick = SDL_NumJoysticks() > 0;
        const Pacing::Plan plan = pacing_.plan(look);
        if (audible) sound_->setLeadUs(pacing_.leadUs());
        const bool byEvent = plan.wakeUs > look.realUs && sleepFor(plan);
        const std::uint64_t ms = pacing_.woke(realUs(), byEvent);
        if (ms > currentMs_) {
            syncMs_ = ms;
            nextSync_ = machine::msToClocks(ms);
            return;
        }
        // An event within the millisecond the machine stands at: fed here, then plan again.
        feedPending(now);
    }
}

void WindowHost::waitForSound() {
    // The audio output is open and has not begun to play: the machine waits with its
    // music (the picture stays as it is), so that the music starts at the queue's target
    // and none of it has to be dropped. A desktop's server begins at once; a sink that
    // finishes a long buffer of its own first, within a second or two.
    if (sound_ == nullptr || !sound_->waitingForOutput()) return;
    while (sound_->waitingForOutput()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        sound_->poll();
    }
    pacing_.resumeAt(currentMs_, realUs());
}

std::int64_t WindowHost::realUs() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 realOrigin_)
        .count();
}

bool WindowHost::sleepFor(const Pacing::Plan& plan) {
    const std::int64_t leftUs = plan.wakeUs - realUs();
    if (leftUs <= 0) return false;
    // Input ends the sleep at once (input in a last stretch that SDL's own wait cannot
    // time is fed at the retrace's sync).
    if (plan.waitForInput && events_.sleep(leftUs, plan.precise, pending_)) return true;
    // With a joystick open SDL can only poll for events: a plain sleep.
    const std::int64_t restUs = plan.wakeUs - realUs();
    if (restUs > 0) std::this_thread::sleep_for(std::chrono::microseconds(restUs));
    return false;
}

void WindowHost::feedPending(machine::Clocks now) {
    // handleEvent may not add to pending_, but take them out first all the same.
    std::vector<SDL_Event> events;
    events.swap(pending_);
    for (const SDL_Event& event : events) handleEvent(event, now);
}

void WindowHost::handleEvents(machine::Clocks now) {
    // SDL's sources are pumped at every look while input is recent (an input method's
    // answer comes on a connection of its own) and while a joystick is open (SDL reads
    // it only then).
    const bool eager = pacing_.busy(currentMs_) || SDL_NumJoysticks() > 0;
    fetched_.clear();
    events_.fetch(realUs(), eager, fetched_);
    for (const SDL_Event& event : fetched_) handleEvent(event, now);
}

void WindowHost::feed(const InputEvent& event, machine::Clocks now) {
    if (event.kind == InputEvent::Kind::close) {
        if (closeFed_) return;
        closeFed_ = true;
    }
    if (recorder_ != nullptr) recorder_->record(event, currentMs_);
    pacing_.inputAt(currentMs_);
    applyEvent(*machine_, captures_, event, now);
}

void WindowHost::handleEvent(const SDL_Event& event, machine::Clocks now) {
    switch (event.type) {
        case SDL_QUIT:
            feed({.kind = InputEvent::Kind::close}, now);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (hostKey(event.key)) break;
            if (event.key.repeat) break;  // the machine's keyboard repeats on its own
            const SDL_Scancode s = event.key.keysym.scancode;
            if (s < 0 || s >= SDL_NUM_SCANCODES) break;
            // A key lets go of the make code it pressed, whatever the layout says by then.
            std::optional<machine::KeyCode> key = pressedAs_[s];
            if (event.type == SDL_KEYDOWN) key = keyFromSdl(s, event.key.keysym.sym);
            pressedAs_[s] = event.type == SDL_KEYDOWN ? key : std::nullopt;
            if (!key) break;
            feed({.kind = InputEvent::Kind::key, .key = *key, .down = event.type == SDL_KEYDOWN},
                 now);
            break;
        }
        case SDL_MOUSEMOTION:
            pointerAt(event.motion.x, event.motion.y, now);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            int button = 0;
            if (event.button.button == SDL_BUTTON_LEFT)
                button = 0;
            else if (event.button.button == SDL_BUTTON_RIGHT)
                button = 1;
            else if (event.button.button == SDL_BUTTON_MIDDLE)
                button = 2;
            else
                break;
            feed({.kind = InputEvent::Kind::mouseButton,
                  .down = event.type == SDL_MOUSEBUTTONDOWN,
                  .button = button},
                 now);
            break;
        }
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                noteWindowSize();
                // The picture moved under a pointer that stayed where it was.
                if (SDL_GetMouseFocus() == window_.get()) {
                    int x = 0, y = 0;
                    SDL_GetMouseState(&x, &y);
                    pointerAt(x, y, now);
                }
                present();
            } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
                present();
            }
            break;
        default:
            handleGamepad(event, now);
            break;
    }
}

void WindowHost::pointerAt(int windowX, int windowY, machine::Clocks now) {
    const SDL_Rect r = pictureRect();
    if (r.w <= 0 || r.h <= 0) return;
    const ScreenPoint p = screenPointAt(ViewRect{r.x, r.y, r.w, r.h}, windowX, windowY);
    if (p.x == lastMouseX_ && p.y == lastMouseY_) return;
    lastMouseX_ = p.x;
    lastMouseY_ = p.y;
    feed({.kind = InputEvent::Kind::mouseMove, .x = p.x, .y = p.y}, now);
}

void WindowHost::attach(machine::Machine& machine) {
    machine_ = &machine;
    applyGamepadPresence(machine.now());
    std::vector<InputEvent> events;
    gamepad_.currentState(events);
    for (const InputEvent& e : events) feed(e, machine.now());
}

void WindowHost::handleGamepad(const SDL_Event& event, machine::Clocks now) {
    std::vector<InputEvent> events;
    // Events before attach only update the gamepad's own state; attach passes it on.
    if (!gamepad_.handleEvent(event, events) || machine_ == nullptr) return;
    applyGamepadPresence(now);
    for (const InputEvent& e : events) feed(e, now);
}

void WindowHost::applyGamepadPresence(machine::Clocks now) {
    // A stick the machine was configured with stays; a gamepad adds one while plugged in.
    machine::GamePort::Stick stick = machine_->gamePort().stick(0);
    const bool present = gamepad_.attached() || machine_->config().stickA;
    if (stick.present == present) return;
    stick.present = present;
    machine_->gamePort().setStick(0, stick, now);
}

bool WindowHost::hostKey(const SDL_KeyboardEvent& key) {
    const SDL_Scancode s = key.keysym.scancode;
    if (s < 0 || s >= SDL_NUM_SCANCODES) return false;
    // A key belongs to the host from its press to its release: Enter let go after Alt
    // is still the host's, and Enter pressed before Alt is the program's to release.
    if (key.type == SDL_KEYUP) {
        const bool taken = hostHeld_[s];
        hostHeld_[s] = false;
        return taken;
    }
    if (hostHeld_[s]) return true;  // its repeats
    const bool altEnter =
        (s == SDL_SCANCODE_RETURN || s == SDL_SCANCODE_KP_ENTER) && (key.keysym.mod & KMOD_ALT);
    if (s != SDL_SCANCODE_F11 && s != SDL_SCANCODE_F12 && !altEnter) return false;
    hostHeld_[s] = true;
    if (s == SDL_SCANCODE_F12)
        saveScreenshot();
    else
        toggleFullscreen();
    return true;
}

void WindowHost::toggleFullscreen() {
    if (window_ == nullptr) return;
    setFullscreen(!fullscreen());
    events_.touched();
    present();
}

bool WindowHost::fullscreen() const {
    return ownFullscreen_ || (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN) != 0;
}

void WindowHost::setFullscreen(bool on) {
    if (on == fullscreen()) return;
    if (windowManager_) {
        // The window manager covers the screen (panels too) and gives the old place back.
        SDL_SetWindowFullscreen(window_.get(), on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        return;
    }
    // Without a window manager nobody answers SDL's request: SDL would take the window
    // for the screen's size while it kept its own, and cut off the picture. The window
    // covers the screen itself, and goes back to where it was.
    if (on) {
        SDL_Rect screen;
        if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window_.get()), &screen) != 0) return;
        SDL_GetWindowPosition(window_.get(), &windowedPlace_.x, &windowedPlace_.y);
        SDL_GetWindowSize(window_.get(), &windowedPlace_.w, &windowedPlace_.h);
        ownFullscreen_ = true;
        SDL_SetWindowPosition(window_.get(), screen.x, screen.y);
        SDL_SetWindowSize(window_.get(), screen.w, screen.h);
    } else {
        SDL_SetWindowSize(window_.get(), windowedPlace_.w, windowedPlace_.h);
        SDL_SetWindowPosition(window_.get(), windowedPlace_.x, windowedPlace_.y);
        ownFullscreen_ = false;
    }
}

void WindowHost::noteWindowSize() {
    if (window_ == nullptr || fullscreen()) return;
    WindowSize size;
    SDL_GetWindowSize(window_.get(), &size.width, &size.height);
    // A window made smaller than the picture's own size by another program than a
    // window manager (which keeps to the smallest size the window asks for).
    if (size.width < kMinimumWidth || size.height < kMinimumHeight) {
        size =
            WindowSize{std::max(size.width, kMinimumWidth), std::max(size.height, kMinimumHeight)};
        SDL_SetWindowSize(window_.get(), size.width, size.height);
    }
    windowedSize_ = size;
}

void WindowHost::saveScreenshot() {
    char stamp[32];
    const std::time_t t = std::time(nullptr);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&t));
    // Two shots in the same second get a number of their own rather than replace one.
    std::string name = std::string("frontend-") + stamp + ".png";
    for (int n = 2; std::filesystem::exists(name); ++n) {
        name = std::string("frontend-") + stamp + "-" + std::to_string(n) + ".png";
    }
    if (machine_ != nullptr) {
        // The whole path: the current folder is the game folder, which a player who
        // started from the menu never chose.
        std::error_code noFolder;
        std::filesystem::path whole = std::filesystem::absolute(name, noFolder);
        if (noFolder) whole = name;
        const std::string shown = quotedText(platform::utf8FromPath(whole));
        machine::ScreenImage image{};
        machine_->display()->scanOut(image);
        std::string error;
        if (writeIndexedPng(whole, image, machine_->display()->palette(), error)) {
            std::fprintf(stderr, "%s: screenshot %s\n", title_.c_str(), shown.c_str());
        } else {
            // The writer's line names the file as it was given: the reason follows it.
            const std::string given = platform::utf8FromPath(whole) + ": ";
            if (error.rfind(given, 0) == 0) error = error.substr(given.size());
            std::fprintf(stderr, "%s: cannot write the screenshot %s: %s\n", title_.c_str(),
                         shown.c_str(), error.c_str());
        }
    }
}

SDL_Rect WindowHost::pictureRect() const {
    // The picture rectangle in window coordinates, where mouse events come.
    int winW = 0, winH = 0;
    if (window_ != nullptr) SDL_GetWindowSize(window_.get(), &winW, &winH);
    const ViewRect r = fitPicture(winW, winH, shape_);
    return SDL_Rect{r.x, r.y, r.w, r.h};
}

void WindowHost::verticalRetrace(machine::Clocks now) {
    captures_.verticalRetrace(*machine_, now);
    if (!view_.retrace(*machine_->display())) return;
    pacing_.pictureAt(machine::clocksToMs(now));
    if (window_ == nullptr) {
        if (view_.black()) return;
        // No window to show the run in: the player has seen nothing of it, so it ends
        // without its shut-down, leaving the files as they were.
        if (const Result<> shown = showWindow(); !shown) {
            // Asked to stop while it waited for the display: the run stops in order at
            // its next look, without a window.
            if (stopSignalled()) return;
            throw HostFailure("cannot open a window: " + shown.error().message);
        }
        // The picture is up: sound held back for it may go out.
        if (sound_ != nullptr) sound_->release();
    }
    if (view_.first() || !presentChanged()) present();
    const bool audible = sound_ != nullptr && sound_->audible();
    const std::uint64_t stopMs = pacing_.stopAfterChange(now, syncMs_, realUs(), audible);
    if (stopMs != syncMs_) {
        syncMs_ = stopMs;
        nextSync_ = machine::msToClocks(stopMs);
    }
}

ViewRect WindowHost::outputPictureRect(const SDL_Surface& surface) const {
    // Window coordinates to the image's pixels (high-DPI displays).
    int winW = 0, winH = 0;
    SDL_GetWindowSize(window_.get(), &winW, &winH);
    const SDL_Rect r = pictureRect();
    if (winW <= 0 || winH <= 0) return ViewRect{r.x, r.y, r.w, r.h};
    const int outW = surface.w, outH = surface.h;
    return ViewRect{r.x * outW / winW, r.y * outH / winH, r.w * outW / winW, r.h * outH / winH};
}

bool WindowHost::drawPicture(SDL_Surface& surface, std::span<const PictureView::Box> boxes,
                             std::vector<SDL_Rect>& drawn) {
    const auto palette = machine_->display()->palette();
    const bool direct = surface.format->BytesPerPixel == 4;
    for (std::size_t i = 0; i < colours_.size(); ++i) {
        const machine::Rgb c = palette[i % palette.size()];
        colours_[i] =
            direct ? SDL_MapRGB(surface.format, c.r, c.g, c.b)
                   : 0xFF000000u | (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
    }
    const ViewRect r = outputPictureRect(surface);
    if (SDL_MUSTLOCK(&surface) && SDL_LockSurface(&surface) != 0) return false;
    drawn.clear();
    for (const PictureView::Box& box : boxes) {
        ViewRect part;
        if (direct) {
            part = scaler_.draw(view_.picture(), colours_, r, box,
                                static_cast<std::uint32_t*>(surface.pixels), surface.pitch / 4);
        } else {
            // An image of another depth: drawn at 32 bits first, then converted.
            pixels_.resize(static_cast<std::size_t>(surface.w) * surface.h);
            part = scaler_.draw(view_.picture(), colours_, r, box, pixels_.data(), surface.w);
            if (part.w > 0 && part.h > 0) {
                const std::size_t first = static_cast<std::size_t>(part.y) * surface.w + part.x;
                SDL_ConvertPixels(part.w, part.h, SDL_PIXELFORMAT_ARGB8888, &pixels_[first],
                                  surface.w * 4, surface.format->format,
                                  static_cast<std::uint8_t*>(surface.pixels) +
                                      static_cast<std::ptrdiff_t>(part.y) * surface.pitch +
                                      part.x * surface.format->BytesPerPixel,
                                  surface.pitch);
            }
        }
        if (part.w > 0 && part.h > 0) drawn.push_back(SDL_Rect{part.x, part.y, part.w, part.h});
    }
    if (SDL_MUSTLOCK(&surface)) SDL_UnlockSurface(&surface);
    drawnRect_ = r;
    drawnPalette_.assign(palette.begin(), palette.end());
    return true;
}

void WindowHost::bringInPages(SDL_Surface& image) {
    imagePages_.bringIn(image.pixels, static_cast<std::size_t>(image.pitch) * image.h);
}

void WindowHost::present() {
    if (!window_ || !machine_) return;
    // SDL may make a new image here (the window's size changed) and free the old one.
    imagePages_.wait();
    SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
    if (surface == nullptr) return;
    if (surface != drawnSurface_) {
        bringInPages(*surface);
        imagePages_.wait();
    }
    // The bars around the picture, then the whole picture.
    const ViewRect r = outputPictureRect(*surface);
    const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
    const SDL_Rect bars[] = {{0, 0, surface->w, r.y},
                             {0, r.y + r.h, surface->w, surface->h - r.y - r.h},
                             {0, r.y, r.x, r.h},
                             {r.x + r.w, r.y, surface->w - r.x - r.w, r.h}};
    for (const SDL_Rect& bar : bars) {
        if (bar.w > 0 && bar.h > 0) SDL_FillRect(surface, &bar, black);
    }
    const PictureView::Box whole{0, 0, machine::kScreenWidth, machine::kScreenHeight};
    if (!drawPicture(*surface, {&whole, 1}, drawnParts_)) return;
    SDL_UpdateWindowSurface(window_.get());
    events_.touched();
    drawnSurface_ = surface;
}

bool WindowHost::presentChanged() {
    // The window's image keeps the last picture: only the parts that changed are drawn
    // into it again and handed to the display server.
    const std::span<const PictureView::Box> changed = view_.changedParts();
    if (!window_ || !machine_ || changed.empty()) return false;
    SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
    if (surface == nullptr || surface != drawnSurface_) return false;
    const auto palette = machine_->display()->palette();
    if (!(outputPictureRect(*surface) == drawnRect_) ||
        !std::equal(palette.begin(), palette.end(), drawnPalette_.begin(), drawnPalette_.end(),
                    [](const machine::Rgb& a, const machine::Rgb& b) {
                        return a.r == b.r && a.g == b.g && a.b == b.b;
                    })) {
        return false;
    }
    if (!drawPicture(*surface, changed, drawnParts_)) return false;
    if (!drawnParts_.empty()) {
        SDL_UpdateWindowSurfaceRects(window_.get(), drawnParts_.data(),
                                     static_cast<int>(drawnParts_.size()));
    }
    events_.touched();
    return true;
}

void WindowHost::finish() {
    if (recorder_ != nullptr) recorder_->close();
}

std::vector<WriteFailure> WindowHost::writeFailures() const {
    if (recorder_ == nullptr || recorder_->failure().empty()) return {};
    return {{"--record-input", "cannot write " +
                                   quotedText(platform::utf8FromPath(*options_.recordInput)) +
                                   ": " + recorder_->failure()}};
}

void WindowHost::consoleOutput(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace hosts
