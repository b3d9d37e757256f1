#include "hosts/core/ImagePages.h"

#include <gtest/gtest.h>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace hosts {
namespace {

struct Mapping {
    explicit Mapping(std::size_t bytes) : size(bytes) {
        base = static_cast<std::uint8_t*>(
            mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    }
    ~Mapping() { munmap(base, size); }
    // Which of the mapping's pages are in memory.
    std::vector<bool> resident() const {
        const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        std::vector<unsigned char> in(size / page);
        mincore(base, size, in.data());
        std::vector<bool> out;
        for (unsigned char c : in) out.push_back((c & 1) != 0);
        return out;
    }
    std::uint8_t* base;
    std::size_t size;
};

bool populateWorks() {
    Mapping probe(static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
#if defined(MADV_POPULATE_WRITE)
    return madvise(probe.base, probe.size, MADV_POPULATE_WRITE) == 0;
#else
    return false;
#endif
}

TEST(ImagePages, BringsInTheWholePagesOfAnImageAndKeepsWhatItHolds) {
    if (!populateWorks()) GTEST_SKIP() << "the kernel cannot populate pages";
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t pages = 1200;  // 1280 x 960 at 32 bits
    Mapping memory((pages + 2) * page);
    // An image from the middle of the first page to the middle of the last but one,
    // with something written in its middle.
    std::uint8_t* pixels = memory.base + page / 2;
    const std::size_t bytes = pages * page;
    pixels[bytes / 2] = 2;
    const std::vector<bool> before = memory.resident();
    ImagePages imagePages;
    imagePages.bringIn(pixels, bytes);
    imagePages.wait();
    const std::vector<bool> after = memory.resident();
    ASSERT_EQ(after.size(), pages + 2);
    EXPECT_FALSE(before[pages / 4]);
    // Every page wholly inside the image is in; those it only shares with what lies
    // around it are left alone, as is the page after it.
    for (std::size_t i = 1; i < pages; ++i) EXPECT_TRUE(after[i]) << "page " << i;
    EXPECT_FALSE(after[0]);
    EXPECT_FALSE(after[pages]);
    EXPECT_FALSE(after[pages + 1]);
    EXPECT_EQ(pixels[bytes / 2], 2);
    EXPECT_EQ(pixels[bytes / 4], 0);
}

TEST(ImagePages, LeavesSmallImagesAndTheSameImageAgainAlone) {
    if (!populateWorks()) GTEST_SKIP() << "the kernel cannot populate pages";
    Mapping small(ImagePages::kMinimumBytes / 2);
    ImagePages imagePages;
    imagePages.bringIn(small.base, small.size);
    imagePages.wait();
    for (bool in : small.resident()) EXPECT_FALSE(in);

    Mapping large(ImagePages::kMinimumBytes * 2);
    imagePages.bringIn(large.base, large.size);
    imagePages.wait();
    // Its pages let go (as a new image at the same place would have them): the same
    // image is not brought in twice.
    madvise(large.base, large.size, MADV_DONTNEED);
    imagePages.bringIn(large.base, large.size);
    imagePages.wait();
    const std::vector<bool> again = large.resident();
    EXPECT_FALSE(again[again.size() / 2]);
}

}  // namespace
}  // namespace hosts
#endif
