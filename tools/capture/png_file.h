// PNG files for frames and the storyboard.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace capture {

using PngText = std::vector<std::pair<std::string, std::string>>;

// Writes 8-bit RGB pixels, rows top-down, with optional text entries. Same
// input, same bytes. false with a reason when the file cannot be written.
bool WritePngRgb(const std::string& path, int width, int height, const std::uint8_t* rgbTopDown,
                 const PngText& text, std::string& error);

// BGRA rows bottom-up (as GL reads them) to RGB rows top-down.
void BgraBottomUpToRgb(const std::uint8_t* bgra, int width, int height, std::vector<std::uint8_t>& rgb);

}  // namespace capture
