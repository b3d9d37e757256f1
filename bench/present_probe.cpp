// Preloaded into a window run by bench/measure.py: notes the monotonic time of every
// frame handed to the display (the whole window's image, or a part of it) and whether
// the window's image then holds anything but black, one line each ("present <ns> <0|1>")
// to the file named by BENCH_PRESENT_LOG, and the moment SDL made the window ("window
// <ns>", when SDL_CreateWindow returned). Builds that drew through SDL's renderer (before
// the host drew into the window's image itself) are followed at SDL_RenderPresent, their
// pictures at SDL_UpdateTexture, so that the bench measures them as well.
#include <SDL.h>
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

std::int64_t monotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

bool lit(SDL_Window* window) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr || surface->format->BytesPerPixel != 4) return false;
    const std::uint32_t colour =
        surface->format->Rmask | surface->format->Gmask | surface->format->Bmask;
    for (int y = 0; y < surface->h; y += 2) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(
            static_cast<const std::uint8_t*>(surface->pixels) +
            static_cast<std::ptrdiff_t>(y) * surface->pitch);
        for (int x = 0; x < surface->w; x += 2) {
            if ((row[x] & colour) != 0) return true;
        }
    }
    return false;
}

bool textureLit = false;  // of the last whole picture put in a texture

std::FILE* presentLog() {
    static std::FILE* log = [] {
        const char* path = std::getenv("BENCH_PRESENT_LOG");
        return path != nullptr ? std::fopen(path, "w") : nullptr;
    }();
    return log;
}

void note(SDL_Window* window, const bool* knownLit = nullptr) {
    std::FILE* log = presentLog();
    // Whether the picture is lit matters only until it first is (the first picture).
    static bool everLit = false;
    const std::int64_t ns = monotonicNs();
    if (!everLit) everLit = knownLit != nullptr ? *knownLit : lit(window);
    if (log != nullptr) {
        std::fprintf(log, "present %lld %d\n", static_cast<long long>(ns), everLit ? 1 : 0);
        std::fflush(log);
    }
}

}  // namespace

extern "C" SDL_Window* SDL_CreateWindow(const char* title, int x, int y, int w, int h,
                                        Uint32 flags) {
    static const auto real =
        next<SDL_Window* (*)(const char*, int, int, int, int, Uint32)>("SDL_CreateWindow");
    SDL_Window* window = real(title, x, y, w, h, flags);
    if (std::FILE* log = presentLog(); log != nullptr) {
        std::fprintf(log, "window %lld\n", static_cast<long long>(monotonicNs()));
        std::fflush(log);
    }
    return window;
}

extern "C" int SDL_UpdateWindowSurface(SDL_Window* window) {
    static const auto real = next<int (*)(SDL_Window*)>("SDL_UpdateWindowSurface");
    const int result = real(window);
    note(window);
    return result;
}

extern "C" int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int count) {
    static const auto real =
        next<int (*)(SDL_Window*, const SDL_Rect*, int)>("SDL_UpdateWindowSurfaceRects");
    const int result = real(window, rects, count);
    note(window);
    return result;
}

extern "C" int SDL_UpdateTexture(SDL_Texture* texture, const SDL_Rect* rect, const void* pixels,
                                 int pitch) {
    static const auto real =
        next<int (*)(SDL_Texture*, const SDL_Rect*, const void*, int)>("SDL_UpdateTexture");
    int w = 0, h = 0;
    if (rect == nullptr && SDL_QueryTexture(texture, nullptr, nullptr, &w, &h) == 0) {
        textureLit = false;
        for (int y = 0; y < h && !textureLit; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(
                static_cast<const std::uint8_t*>(pixels) + static_cast<std::ptrdiff_t>(y) * pitch);
            for (int x = 0; x < w && !textureLit; ++x) textureLit = (row[x] & 0x00FFFFFFu) != 0;
        }
    }
    return real(texture, rect, pixels, pitch);
}

extern "C" void SDL_RenderPresent(SDL_Renderer* renderer) {
    static const auto real = next<void (*)(SDL_Renderer*)>("SDL_RenderPresent");
    real(renderer);
    note(nullptr, &textureLit);
}
