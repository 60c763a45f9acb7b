// PNG files for the tools: the forge's pictures, the capture tool's frames and
// storyboard, the tests' fixtures. Same input, same bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tools {

// Text entries (key, text) stored uncompressed before the pixels.
using PngText = std::vector<std::pair<std::string, std::string>>;

// The row filter: libpng's adaptive choice, or one cheap filter for speed.
enum class PngFilter { kAdaptive, kSub };

// 8-bit pixels, rows top-down, 3 (RGB) or 4 (RGBA) bytes each.
struct PngPixels {
    int width = 0;
    int height = 0;
    int channels = 3;
    const std::uint8_t* data = nullptr;
};

struct PngSettings {
    PngFilter filter = PngFilter::kAdaptive;
    PngText text;
};

// The PNG file's bytes, at a light compression level (the tools write many
// large pictures). false with libpng's reason when it cannot be encoded.
bool EncodePng(const PngPixels& pixels, const PngSettings& settings, std::vector<std::uint8_t>& bytes,
               std::string& error);

// Encodes and writes the file whole (never half a file under its name).
bool WritePng(const std::filesystem::path& path, const PngPixels& pixels, const PngSettings& settings,
              std::string& error);

}  // namespace tools
