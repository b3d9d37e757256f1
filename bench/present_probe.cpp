// Preloaded into a window run by bench/measure.py: notes the monotonic time of every
// presented frame and whether its picture holds anything but black, one line each
// ("present <ns> <0|1>") to the file named by BENCH_PRESENT_LOG.
#include <SDL.h>
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

bool lastPictureLit = false;

std::int64_t monotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int SDL_UpdateTexture(SDL_Texture* texture, const SDL_Rect* rect, const void* pixels,
                                 int pitch) {
    static const auto real =
        next<int (*)(SDL_Texture*, const SDL_Rect*, const void*, int)>("SDL_UpdateTexture");
    int w = 0, h = 0;
    if (rect == nullptr && SDL_QueryTexture(texture, nullptr, nullptr, &w, &h) == 0) {
        lastPictureLit = false;
        for (int y = 0; y < h && !lastPictureLit; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(
                static_cast<const std::uint8_t*>(pixels) + static_cast<std::ptrdiff_t>(y) * pitch);
            for (int x = 0; x < w; ++x) {
                if ((row[x] & 0x00FFFFFFu) != 0) {
                    lastPictureLit = true;
                    break;
                }
            }
        }
    }
    return real(texture, rect, pixels, pitch);
}

extern "C" void SDL_RenderPresent(SDL_Renderer* renderer) {
    static const auto real = next<void (*)(SDL_Renderer*)>("SDL_RenderPresent");
    static std::FILE* log = [] {
        const char* path = std::getenv("BENCH_PRESENT_LOG");
        return path != nullptr ? std::fopen(path, "w") : nullptr;
    }();
    real(renderer);
    if (log != nullptr) {
        std::fprintf(log, "present %lld %d\n", static_cast<long long>(monotonicNs()),
                     lastPictureLit ? 1 : 0);
        std::fflush(log);
    }
}
