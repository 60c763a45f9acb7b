/*
 * Recognises JPEG or PNG by their leading bytes and hands the data to the matching back end.
 * PictureDecoder holds one DecodedPicture and empties it before each decode and again after any
 * failure, so a failed decode never leaves a partial picture. Allocate is where a back end sizes
 * its store: it refuses oversized shapes and pads each row to four bytes.
 */
#include "platform/picture_decoder.h"

#include <cstring>

#include "platform/files.h"

namespace platform {
namespace {

constexpr std::uint8_t kPngSignature[kPngSignatureSize] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

bool IsPng(const std::uint8_t* data, std::size_t size) {
    return size >= sizeof kPngSignature && std::memcmp(data, kPngSignature, sizeof kPngSignature) == 0;
}

// Start-of-image followed by the first marker's lead byte.
bool IsJpeg(const std::uint8_t* data, std::size_t size) {
    return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

}  // namespace

bool DecodePictureBytes(const std::uint8_t* data, std::size_t size, DecodedPicture& picture) {
    // The two signatures differ in their first byte, so at most one test can match.
    if (IsJpeg(data, size)) {
        return DecodeJpegBytes(data, size, picture);
    }
    if (IsPng(data, size)) {
        return DecodePngBytes(data, size, picture);
    }
    return false;
}

bool DecodedPicture::Allocate(int pictureWidth, int pictureHeight, int pictureBits) {
    using Limits = PictureDecoder;
    if (pictureWidth <= 0 || pictureHeight <= 0 || pictureWidth > Limits::kMaxSide ||
        pictureHeight > Limits::kMaxSide) {
        return false;
    }
    // The product is taken in 64 bits. Even within the side limit it can reach 16384 × 16384 =
    // 268435456, which is four times kMaxPixels.
    if (std::int64_t{pictureWidth} * pictureHeight > Limits::kMaxPixels) {
        return false;
    }
    const std::ptrdiff_t rowBytes = std::ptrdiff_t{pictureWidth} * (pictureBits / 8);
    // Each row is rounded up to four bytes: a 24-bit row 3 pixels wide needs 9 bytes and is given
    // 12.
    rowDistance = (rowBytes + 3) & ~std::ptrdiff_t{3};
    // No field changes until every check has passed, so a refused shape leaves the picture as it
    // was.
    pixels.assign(static_cast<std::size_t>(rowDistance) * static_cast<std::size_t>(pictureHeight), 0);
    width = pictureWidth;
    height = pictureHeight;
    bitsPerPixel = pictureBits;
    return true;
}

bool PictureDecoder::Decode(const char* path) {
    Release();
    std::vector<std::uint8_t> file;
    // Reading stops at kMaxFileBytes, so a larger file fails before any decoding.
    if (!ReadWholeFile(path, file, static_cast<std::size_t>(kMaxFileBytes))) {
        return false;
    }
    return DecodeMemory(file.data(), file.size());
}

bool PictureDecoder::DecodeMemory(const std::uint8_t* data, std::size_t size) {
    Release();
    if (data == nullptr || !DecodePictureBytes(data, size, picture_)) {
        // Clears whatever a back end wrote before it failed.
        Release();
        return false;
    }
    return true;
}

void PictureDecoder::Release() { picture_ = DecodedPicture{}; }

}  // namespace platform
