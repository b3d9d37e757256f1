#include "hosts/core/Png.h"

#include <png.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Text.h"

namespace hosts {

namespace {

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
bool writePngRows(png_struct* png, png_info* info, std::vector<std::uint8_t>& out,
                  const PngLayout& layout) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t size) {
            auto& bytes = *static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
            bytes.insert(bytes.end(), data, data + size);
        },
        [](png_structp) {});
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

// The picture as the bytes of a PNG file, or nothing when libpng fails.
bool encodePng(int width, int height, int colourType, std::span<const machine::Rgb> palette,
               const std::uint8_t* pixels, int bytesPerPixel, std::vector<std::uint8_t>& out) {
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
    return writePngRows(png.get(), info.get(), out, layout);
}

// Written whole by the platform's whole-file writer, so a reader never sees half a
// picture and no temporary file stays behind.
bool writePng(const std::filesystem::path& path, int width, int height, int colourType,
              std::span<const machine::Rgb> palette, const std::uint8_t* pixels, int bytesPerPixel,
              std::string& error) {
    std::vector<std::uint8_t> bytes;
    if (!encodePng(width, height, colourType, palette, pixels, bytesPerPixel, bytes)) {
        error = platform::utf8FromPath(path) + ": the picture could not be encoded";
        return false;
    }
    const platform::Result<> replaced = platform::replaceFile(path, bytes);
    if (!replaced) error = replaced.error().message;
    return static_cast<bool>(replaced);
}

}  // namespace

bool writeIndexedPng(const std::filesystem::path& path, const machine::ScreenImage& image,
                     std::span<const machine::Rgb> palette, std::string& error) {
    return writePng(path, machine::kScreenWidth, machine::kScreenHeight, PNG_COLOR_TYPE_PALETTE,
                    palette, image.data(), 1, error);
}

bool writeRgbPng(const std::filesystem::path& path, int width, int height,
                 std::span<const std::uint8_t> rgb, std::string& error) {
    return writePng(path, width, height, PNG_COLOR_TYPE_RGB, {}, rgb.data(), 3, error);
}

}  // namespace hosts
