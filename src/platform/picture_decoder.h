// Decodes JPEG and PNG pictures into rows of blue-green-red(-alpha) pixels;
// a back end does the decoding itself (DecodeJpegBytes, DecodePngBytes).
// The format is told by the file's first bytes, never by its name. Every
// failure (missing file, unknown format, truncated or corrupt data, a picture
// too large to be sensible) leaves the empty picture: 0 × 0 at 0 bits per
// pixel. Nothing is printed and no message is shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// Pixels as a back end delivers them: rows of blue, green, red (and alpha)
// bytes from the top down, each row starting on a four-byte boundary.
struct DecodedPicture {
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;  // 24 or 32
    std::ptrdiff_t rowDistance = 0;

    // Sizes the store for a picture of this shape (zero-filled), or false,
    // taking nothing, when the shape is empty or beyond PictureDecoder's limits.
    bool Allocate(int width, int height, int bitsPerPixel);
};

// The length of PNG's signature, which every PNG stream starts with.
inline constexpr std::size_t kPngSignatureSize = 8;

// What a picture back end provides: bytes already told to be JPEG (they start
// with a start-of-image marker) or PNG (they start with the signature),
// decoded into `picture` (already empty). Greyscale, paletted and 16-bit
// pictures come out as 24 bits, or 32 when they carry alpha. False on anything
// it cannot decode; the caller then empties the picture.
bool DecodeJpegBytes(const std::uint8_t* data, std::size_t size, DecodedPicture& picture);
bool DecodePngBytes(const std::uint8_t* data, std::size_t size, DecodedPicture& picture);

// JPEG or PNG bytes, told apart by their first bytes, decoded by the back end
// into `picture` (already empty). False for anything else or anything the
// back end cannot decode.
bool DecodePictureBytes(const std::uint8_t* data, std::size_t size, DecodedPicture& picture);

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

    int Width() const { return picture_.width; }
    int Height() const { return picture_.height; }
    // 24 (blue, green, red) or 32 (blue, green, red, alpha); 0 when empty.
    // Greyscale, paletted and 16-bit pictures are converted to one of these:
    // to 32 bits when they carry alpha (an alpha channel or palette/colour-key
    // transparency), otherwise to 24.
    int BitsPerPixel() const { return picture_.bitsPerPixel; }
    // The top row's first byte; null when empty.
    const std::uint8_t* TopRow() const { return picture_.pixels.empty() ? nullptr : picture_.pixels.data(); }
    // Signed distance in bytes from one row to the next row below it. Rows
    // start on four-byte boundaries, so this may exceed width × bytes per pixel.
    std::ptrdiff_t RowDistance() const { return picture_.rowDistance; }

    // Frees the pixels and returns to the empty picture.
    void Release();

private:
    DecodedPicture picture_;
};

}  // namespace platform
