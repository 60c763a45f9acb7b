// PNG files' bytes from 8-bit pixels: the one PNG writer, for the player's
// screenshots and the tools alike (tools/common/png_writer.h writes files
// with it). A back end supplies it: libpng on Linux, stb_image_write in the
// page. Same input, same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// Text entries (key, text) stored uncompressed before the pixels.
using PngText = std::vector<std::pair<std::string, std::string>>;

// The row filter: the encoder's adaptive choice, or one cheap filter for speed.
enum class PngFilter { Adaptive, Sub };

// 8-bit pixels, rows top-down, 3 (RGB) or 4 (RGBA) bytes each.
struct PngPixels {
    int width = 0;
    int height = 0;
    int channels = 3;
    const std::uint8_t* data = nullptr;

    // The only pictures the encoders take; kNotEncodable says so otherwise.
    bool Encodable() const {
        return width > 0 && height > 0 && data != nullptr && (channels == 3 || channels == 4);
    }
};

inline constexpr const char* kNotEncodable =
    "no picture to encode: 8-bit RGB or RGBA pixels of some size are wanted";

struct PngSettings {
    PngFilter filter = PngFilter::Adaptive;
    PngText text;
};

// The PNG file's bytes, at a light compression level (the tools write many
// large pictures). False, `bytes` empty, with the encoder's reason when the
// pixels cannot be encoded (no size, no data, 1 or 2 channels, or settings
// the back end cannot honour).
bool EncodePng(const PngPixels& pixels, const PngSettings& settings, std::vector<std::uint8_t>& bytes,
               std::string& error);

}  // namespace platform
