/*
 * Writes pictures as 8-bit PNG files through libpng, with a palette or as RGB. Both public
 * functions go through writePng, which has writePngFile make the whole file under a temporary name
 * before it takes the place of the old one.
 */
#include "hosts/Png.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/Files.h"

namespace hosts {

namespace {

struct File {
    std::FILE* f;
    ~File() {
        if (f) std::fclose(f);
    }
};

// Rows follow each other without padding, so `pixels` must hold height * width * bytesPerPixel
// bytes: an RGB row 320 wide takes 960. Every return leaves the file closed, which lets writePng
// rename or remove it, also on Windows.
bool writePngFile(const std::filesystem::path& temporary, int width, int height, int colourType,
                  std::span<const machine::Rgb> palette, const std::uint8_t* pixels,
                  int bytesPerPixel) {
    File file{platform::openStdioFile(temporary, "wb")};
    if (!file.f) return false;
    // The caller says what failed: libpng's own handlers would print lines of their own.
    png_structp png = png_create_write_struct(
        PNG_LIBPNG_VER_STRING, nullptr, [](png_structp p, png_const_charp) { png_longjmp(p, 1); },
        [](png_structp, png_const_charp) {});
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    // An error in the libpng calls below jumps back here through the handler given above, so this
    // has to stand before the first of them.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> colours;
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        for (const machine::Rgb& c : palette) colours.push_back(png_color{c.r, c.g, c.b});
        png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
    }
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        png_write_row(png, pixels + static_cast<std::size_t>(y) *
                                        static_cast<std::size_t>(width * bytesPerPixel));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // The last buffered bytes may reach the disk only now, so a full disk can show up here. `f` is
    // then cleared, or File's destructor would close it a second time.
    if (std::fclose(file.f) != 0) {
        file.f = nullptr;
        return false;
    }
    file.f = nullptr;
    return true;
}

// Written whole to PATH.part and then renamed, so a reader never sees half a picture;
// what failed is left in errno, and no .part file stays behind.
bool writePng(const std::filesystem::path& path, int width, int height, int colourType,
              std::span<const machine::Rgb> palette, const std::uint8_t* pixels,
              int bytesPerPixel) {
    std::filesystem::path temporary = path;
    temporary += ".part";
    if (writePngFile(temporary, width, height, colourType, palette, pixels, bytesPerPixel) &&
        platform::moveOver(temporary, path)) {
        return true;
    }
    // Removing the file may change errno, which the caller reads.
    const int error = errno;
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    errno = error;
    return false;
}

}  // namespace

bool writeIndexedPng(const std::filesystem::path& path, const machine::ScreenImage& image,
                     std::span<const machine::Rgb> palette) {
    return writePng(path, machine::kScreenWidth, machine::kScreenHeight, PNG_COLOR_TYPE_PALETTE,
                    palette, image.data(), 1);
}

// `rgb` must hold width * height * 3 bytes, top row first.
bool writeRgbPng(const std::filesystem::path& path, int width, int height,
                 std::span<const std::uint8_t> rgb) {
    return writePng(path, width, height, PNG_COLOR_TYPE_RGB, {}, rgb.data(), 3);
}

}  // namespace hosts
