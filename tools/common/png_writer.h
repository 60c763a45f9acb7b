// PNG files for the tools: the forge's pictures, the capture tool's frames and
// storyboard, the tests' fixtures. The bytes come from the one PNG writer in
// the platform layer (platform/png_encoder.h): same input, same bytes.
#pragma once

#include <filesystem>
#include <string>

#include "platform/png_encoder.h"

namespace tools {

using platform::EncodePng;
using platform::PngFilter;
using platform::PngPixels;
using platform::PngSettings;
using platform::PngText;

// Encodes and writes the file whole (never half a file under its name).
bool WritePng(const std::filesystem::path& path, const PngPixels& pixels, const PngSettings& settings,
              std::string& error);

}  // namespace tools
