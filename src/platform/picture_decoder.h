// Decodes JPEG and PNG pictures into rows of blue-green-red(-alpha) pixels.
// The format is told by the file's first bytes, never by its name. Every
// failure (missing file, unknown format, truncated or corrupt data, a picture
// too large to be sensible) leaves the empty picture: 0 × 0 at 0 bits per
// pixel. Nothing is printed and no message is shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

class PictureDecoder {
public:
    // Larger pictures are refused before any pixel memory is taken, so a
    // damaged header cannot ask for gigabytes.
    static constexpr int kMaxSide = 16384;
    static constexpr std::int64_t kMaxPixels = std::int64_t{1} << 26;  // 64 Mi pixels
    // Files above this size are not read at all.
    static constexpr std::int64_t kMaxFileBytes = std::int64_t{256} << 20;

    PictureDecoder() = default;

    // Decodes the file at `path`, replacing any picture held before. False
    // (and the empty picture) on any failure.
    bool Decode(const char* path);
    // The same for a picture already in memory.
    bool DecodeMemory(const std::uint8_t* data, std::size_t size);

    int Width() const { return width_; }
    int Height() const { return height_; }
    // 24 (blue, green, red) or 32 (blue, green, red, alpha); 0 when empty.
    // Greyscale, paletted and 16-bit pictures are converted to one of these:
    // to 32 bits when they carry alpha (an alpha channel or palette/colour-key
    // transparency), otherwise to 24.
    int BitsPerPixel() const { return bitsPerPixel_; }
    // The top row's first byte; null when empty.
    const std::uint8_t* TopRow() const { return pixels_.empty() ? nullptr : pixels_.data(); }
    // Signed distance in bytes from one row to the next row below it. Rows
    // start on four-byte boundaries, so this may exceed width × bytes per pixel.
    std::ptrdiff_t RowDistance() const { return rowDistance_; }

    // Frees the pixels and returns to the empty picture.
    void Release();

private:
    bool DecodeJpeg(const std::uint8_t* data, std::size_t size);
    bool DecodePng(const std::uint8_t* data, std::size_t size);
    // Sizes the pixel store for a picture, or false when it is too large.
    bool Allocate(int width, int height, int bitsPerPixel);

    std::vector<std::uint8_t> pixels_;
    int width_ = 0;
    int height_ = 0;
    int bitsPerPixel_ = 0;
    std::ptrdiff_t rowDistance_ = 0;
};

}  // namespace platform
