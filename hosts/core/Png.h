// Indexed PNG files of the screen: one byte a pixel, the pixel's value its colour index.
// Each is written whole or not at all; false with a line naming the file in `error`.
#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "machine/DisplayAdapter.h"

namespace hosts {

bool writeIndexedPng(const std::filesystem::path& path, const machine::ScreenImage& image,
                     std::span<const machine::Rgb> palette, std::string& error);

// RGB, for the window's screenshots.
bool writeRgbPng(const std::filesystem::path& path, int width, int height,
                 std::span<const std::uint8_t> rgb, std::string& error);

}  // namespace hosts
