// The key latency's floor, run by bench/measure.py beside the program: a bare Xlib window
// of the program's size that answers every key press with a small picture put into the
// window and waits for the server to take it (XSync), as SDL's present of a changed part
// does, and notes the monotonic time then ("present <ns> 1" to the file named by
// BENCH_PRESENT_LOG, as the frame probe writes). What the bench measures from a press to
// this client's picture is the bench's own method and the X server: the XTEST sender,
// the server's delivery of the key, a wake on the connection and one put and sync.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

std::int64_t monotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
    const int width = argc > 2 ? std::atoi(argv[1]) : 1280;
    const int height = argc > 2 ? std::atoi(argv[2]) : 960;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "key_floor: cannot open the display\n");
        return 1;
    }
    const char* path = std::getenv("BENCH_PRESENT_LOG");
    std::FILE* log = path != nullptr ? std::fopen(path, "w") : nullptr;
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(
        display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(width),
        static_cast<unsigned>(height), 0, BlackPixel(display, screen), BlackPixel(display, screen));
    XStoreName(display, window, "key floor");
    XSelectInput(display, window, KeyPressMask | ExposureMask);
    XMapWindow(display, window);
    // A picture of the size a moved selection frame's outlines take in the program's
    // window at 1280 x 960 (some 21,000 pixels), in a colour that changes with each key.
    constexpr int kPartW = 184 * 4, kPartH = 7 * 4;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kPartW) * kPartH);
    XImage* image = XCreateImage(display, DefaultVisual(display, screen), 24, ZPixmap, 0,
                                 reinterpret_cast<char*>(pixels.data()), kPartW, kPartH, 32, 0);
    if (image == nullptr) {
        std::fprintf(stderr, "key_floor: cannot make an image\n");
        return 1;
    }
    const GC gc = DefaultGC(display, screen);
    std::uint32_t colour = 0x00FF8800u;
    for (;;) {
        if (XPending(display) == 0) {
            pollfd socket{ConnectionNumber(display), POLLIN, 0};
            ::poll(&socket, 1, -1);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != KeyPress) continue;
        colour ^= 0x00FFFFFFu;
        for (std::uint32_t& p : pixels) p = colour;
        XPutImage(display, window, gc, image, 0, 0, 64, 173, kPartW, kPartH);
        XSync(display, False);
        if (log != nullptr) {
            std::fprintf(log, "present %lld 1\n", static_cast<long long>(monotonicNs()));
            std::fflush(log);
        }
    }
}
