#include "hosts/core/ImagePages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace hosts {

void ImagePages::bringIn(void* pixels, std::size_t bytes) {
    wait();
    if (pixels == last_) return;
    last_ = pixels;
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    if (pixels == nullptr || bytes < kMinimumBytes) return;
    // Whole pages inside the pixels only: the pages around them may belong to others.
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(pixels);
    const std::uintptr_t first = (start + page - 1) / page;
    const std::uintptr_t end = (start + bytes) / page;
    if (end <= first) return;
    for (unsigned i = 0; i < kThreads; ++i) {
        const std::uintptr_t from = first + (end - first) * i / kThreads;
        const std::uintptr_t to = first + (end - first) * (i + 1) / kThreads;
        if (to <= from) continue;
        // A kernel before 5.14 refuses it, and the draw faults the pages in itself.
        threads_.emplace_back([from, to, page] {
            (void)madvise(reinterpret_cast<void*>(from * page), (to - from) * page,
                          MADV_POPULATE_WRITE);
        });
    }
#else
    (void)bytes;
#endif
}

void ImagePages::wait() {
    for (std::thread& t : threads_) t.join();
    threads_.clear();
}

}  // namespace hosts
