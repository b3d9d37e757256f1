// A window's new image is memory nobody has written yet: each of its pages costs the
// system a fault at its first write, at 1280 x 960 some 1200 pages and 4 ms on one core,
// far more than drawing the picture into them. Brought in on two threads at once they
// cost about half of that, while the host goes on showing the window (its own thread
// waits for the display server then).
#pragma once

#include <cstddef>
#include <thread>
#include <vector>

namespace hosts {

class ImagePages {
  public:
    // An image smaller than this is not worth the threads.
    static constexpr std::size_t kMinimumBytes = 1 << 20;
    static constexpr unsigned kThreads = 2;

    ImagePages() = default;
    ImagePages(const ImagePages&) = delete;
    ImagePages& operator=(const ImagePages&) = delete;
    ~ImagePages() { wait(); }

    // Starts bringing in the whole pages of [pixels, pixels + bytes), writable, their
    // contents as they were (where the system can: Linux 5.14 on; elsewhere the first
    // picture's writes fault them in as before), unless they were the last ones brought
    // in. The memory must stay until wait().
    void bringIn(void* pixels, std::size_t bytes);
    // Until they are in.
    void wait();

  private:
    std::vector<std::thread> threads_;
    const void* last_ = nullptr;
};

}  // namespace hosts
