#include "hosts/core/Png.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/Files.h"

namespace hosts {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
struct PngWriteDeleter {
    void operator()(png_struct* png) const { png_destroy_write_struct(&png, nullptr); }
};
// An info struct goes before the write struct it belongs to.
struct PngInfoDeleter {
    png_struct* png;
    void operator()(png_info* info) const { png_destroy_info_struct(png, &info); }
};

struct PngLayout {
    int width, height, colourType, bytesPerPixel;
    const png_color* colours;
    int colourCount;
    const std::uint8_t* pixels;
};

// Every libpng call that may fail, in a function of its own: a failure longjmps back to
// the setjmp here, and nothing with a destructor lives in this frame to be skipped.
bool writePngRows(png_struct* png, png_info* info, std::FILE* file, const PngLayout& layout) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(layout.width),
                 static_cast<png_uint_32>(layout.height), 8, layout.colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (layout.colourType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, layout.colours, layout.colourCount);
    }
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    for (int y = 0; y < layout.height; ++y) {
        png_write_row(
            png, layout.pixels + static_cast<std::size_t>(y) *
                                     static_cast<std::size_t>(layout.width * layout.bytesPerPixel));
    }
    png_write_end(png, nullptr);
    return true;
}

bool writePngFile(const std::filesystem::path& temporary, int width, int height, int colourType,
                  std::span<const machine::Rgb> palette, const std::uint8_t* pixels,
                  int bytesPerPixel) {
    std::unique_ptr<std::FILE, FileCloser> file(platform::openStdioFile(temporary, "wb"));
    if (!file) return false;
    // The caller says what failed: libpng's own handlers would print lines of their own.
    const std::unique_ptr<png_struct, PngWriteDeleter> png(png_create_write_struct(
        PNG_LIBPNG_VER_STRING, nullptr, [](png_structp p, png_const_charp) { png_longjmp(p, 1); },
        [](png_structp, png_const_charp) {}));
    if (!png) return false;
    const std::unique_ptr<png_info, PngInfoDeleter> info(png_create_info_struct(png.get()),
                                                         PngInfoDeleter{png.get()});
    if (!info) return false;
    std::vector<png_color> colours;
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        for (const machine::Rgb& c : palette) colours.push_back(png_color{c.r, c.g, c.b});
    }
    const PngLayout layout{width,         height,         colourType,
                           bytesPerPixel, colours.data(), static_cast<int>(colours.size()),
                           pixels};
    if (!writePngRows(png.get(), info.get(), file.get(), layout)) return false;
    // The close is where a full disk shows.
    return std::fclose(file.release()) == 0;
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

bool writeRgbPng(const std::filesystem::path& path, int width, int height,
                 std::span<const std::uint8_t> rgb) {
    return writePng(path, width, height, PNG_COLOR_TYPE_RGB, {}, rgb.data(), 3);
}

}  // namespace hosts
