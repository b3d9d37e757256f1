/*
 * Handles the X server behind SDL's window: tests whether it answers, keeps the process running
 * when the connection breaks, and asks about the window manager and the keyboard focus. The probe
 * speaks over a plain socket of its own, so that its wait for an answer can have a deadline and
 * notice a stop signal. The other window functions take the Display from SDL, and do nothing or
 * give a default answer when the window is absent or not on X11. A broken connection is kept in
 * one flag, set from an Xlib handler and read through displayLost().
 */
#include "hosts/window/DisplayServer.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "hosts/core/Signals.h"

namespace hosts {

namespace {

// Goes from false to true once and is not reset here: a lost display stays lost for the rest of
// the run.
std::atomic<bool> lost{false};

// A property that names a window gone meanwhile is a BadWindow error, caught here.
extern "C" int ignoreXError(Display*, XErrorEvent*) {
    return 0;
}

// Where SDL's X11 driver connects: DISPLAY, unless SDL is told to use another driver.
bool sdlUsesX11() {
    const char* driver = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    // Only the start of the hint is compared, so "x11,wayland" counts as X11 and "wayland,x11"
    // does not.
    if (driver != nullptr && *driver != '\0' && SDL_strncasecmp(driver, "x11", 3) != 0)
        return false;
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0';
}

// A connected socket to the display "[protocol/][host]:number[.screen]", or -1 when it
// cannot be reached (or is named in a way of its own, such as a socket's path).
int connectTo(const std::string& name) {
    std::string rest = name;
    std::string protocol;
    if (const std::size_t slash = rest.find('/'); slash != std::string::npos) {
        if (slash == 0) return -1;
        protocol = rest.substr(0, slash);
        rest = rest.substr(slash + 1);
    }
    // The last colon is the separator, so a host with colons of its own stays whole.
    // "tcp/localhost:10.0" gives protocol tcp, host localhost and number 10, hence port 6010
    // below; strtol stops at the screen's dot.
    const std::size_t colon = rest.rfind(':');
    if (colon == std::string::npos) return -1;
    const std::string host = rest.substr(0, colon);
    char* end = nullptr;
    const long number = std::strtol(rest.c_str() + colon + 1, &end, 10);
    // The upper limit, 59535, keeps 6000 + number within the range of TCP ports.
    if (end == rest.c_str() + colon + 1 || number < 0 || number > 65535 - 6000) return -1;
    if (host.empty() || host == "unix" || protocol == "unix") {
        // Linux's abstract socket first, as libxcb tries it, then the socket file.
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
        for (const bool abstract : {true, false}) {
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0) return -1;
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const std::size_t offset = abstract ? 1 : 0;
            std::memcpy(address.sun_path + offset, path.c_str(), path.size());
            // An abstract name begins with a zero byte and its length must be exact, while a file
            // path counts its closing zero. For "/tmp/.X11-unix/X0", 17 characters, both come to
            // 18 bytes after the offset: 1 + 17 + 0 and 0 + 17 + 1.
            const socklen_t length = static_cast<socklen_t>(
                offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
            if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) return fd;
            close(fd);
        }
        return -1;
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(6000 + number);
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    // Tries each address in turn until one connects; a failed one puts fd back to -1, which keeps
    // the loop going.
    for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd >= 0 && connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    return fd;
}

// Xlib's own lines about a broken connection would say the program is ending; it is not.
extern "C" int quietIoError(Display*) {
    return 0;
}

// Stands in for Xlib's default exit handler, which would end the process; returning from here lets
// the failed Xlib call return to its caller.
extern "C" void onDisplayLost(Display*, void*) {
    lost = true;
}

std::optional<SDL_SysWMinfo> x11Info(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL reads the version to know the structure's layout, so it must be filled in before the
    // query.
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return std::nullopt;
    return info;
}

Display* x11Display(SDL_Window* window) {
    const auto info = x11Info(window);
    return info ? info->info.x11.display : nullptr;
}

}  // namespace

// Points Xlib's compose table at an empty file while the object lives. The environment belongs to
// the whole process, so the destructor puts the old value back, or removes the variable if there
// was none; given_ keeps unset apart from empty.
ComposeTableOff::ComposeTableOff() {
    if (const char* given = std::getenv("XCOMPOSEFILE")) given_ = given;
    setenv("XCOMPOSEFILE", "/dev/null", 1);
}

ComposeTableOff::~ComposeTableOff() {
    if (given_)
        setenv("XCOMPOSEFILE", given_->c_str(), 1);
    else
        unsetenv("XCOMPOSEFILE");
}

DisplayProbe::~DisplayProbe() {
    if (connection_ >= 0) close(connection_);
}

DisplayProbe::DisplayProbe(DisplayProbe&& other) noexcept
    : result(other.result), display(std::move(other.display)), connection_(other.connection_) {
    // The moved-from probe must give up the descriptor, or both destructors would close it.
    other.connection_ = -1;
}

// Only a stop signal and a timeout set the result. An unreachable display, a failed send and an
// answer all leave it at its initial value; display is filled in whenever X11 is in use.
DisplayProbe probeDisplay(int timeout_ms) {
    if (!sdlUsesX11()) return {};
    const std::string name = std::getenv("DISPLAY");
    const int fd = connectTo(name);
    DisplayProbe probe(fd);
    probe.display = name;
    if (fd < 0) return probe;
    // A connection request without authorization: any answer (accepted, refused, or
    // asking to authenticate) shows that the server reads and replies.
    const unsigned char request[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    if (send(fd, request, sizeof request, MSG_NOSIGNAL) != sizeof request) return probe;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (stopSignalled()) {
            probe.result = DisplayProbe::Result::stopped;
            return probe;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            probe.result = DisplayProbe::Result::silent;
            return probe;
        }
        pollfd p{fd, POLLIN, 0};
        // Waits at most 50 ms at a time so that a stop signal is noticed soon: a timeout of 120 ms
        // is spent as about 50, 50 and 20. An interrupted poll goes round again to the same check.
        const int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left, 50)));
        if (ready > 0) return probe;  // an answer, or the connection closed: it is alive
        if (ready < 0 && errno != EINTR) return probe;
    }
}

void keepRunWhenDisplayLost(SDL_Window* window) {
    Display* display = x11Display(window);
    if (display == nullptr) return;
    XSetIOErrorHandler(quietIoError);
    XSetIOErrorExitHandler(display, onDisplayLost, nullptr);
}

bool displayLost() {
    return lost;
}

bool windowManagerRuns(SDL_Window* window) {
    Display* display = x11Display(window);
    if (display == nullptr) return true;
    // An EWMH window manager names its own window on the root window, and that window
    // names itself.
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    // The atom is looked up without being created; if it does not exist, no client has ever set
    // the property on this server.
    if (check == None) return false;
    const auto windowProperty = [&](Window of) -> std::optional<Window> {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        std::optional<Window> value;
        if (XGetWindowProperty(display, of, check, 0, 1, False, XA_WINDOW, &type, &format, &items,
                               &after, &data) == Success &&
            type == XA_WINDOW && format == 32 && items == 1)
            value = *reinterpret_cast<Window*>(data);
        if (data != nullptr) XFree(data);
        return value;
    };
    // Errors arrive late, so the connection is settled before the handler is swapped and again
    // before it is restored: earlier errors reach the previous handler, and those of these queries
    // are ignored.
    XSync(display, False);
    const auto previous = XSetErrorHandler(ignoreXError);
    const std::optional<Window> manager = windowProperty(DefaultRootWindow(display));
    // The root property can outlive its window manager. A window that is gone yields no value, and
    // one reused for something else does not name itself, so neither equals manager.
    const bool runs = manager && windowProperty(*manager) == manager;
    XSync(display, False);
    XSetErrorHandler(previous);
    return runs;
}

void handBackKeyboard(SDL_Window* window) {
    const auto info = x11Info(window);
    if (!info) return;
    Display* display = info->info.x11.display;
    Window focus = None;
    int revertTo = 0;
    XGetInputFocus(display, &focus, &revertTo);
    // Gives up the focus only if this window holds it; otherwise it would be taken from another
    // program.
    if (focus != info->info.x11.window) return;
    // With PointerRoot the keys go to whatever window is under the pointer, and the sync makes
    // sure the server has handled the request before returning.
    XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
}

}  // namespace hosts
