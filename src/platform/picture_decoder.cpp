#include "platform/picture_decoder.h"

#include "platform/files.h"

namespace platform {

bool DecodedPicture::Allocate(int pictureWidth, int pictureHeight, int pictureBits) {
    using Limits = PictureDecoder;
    if (pictureWidth <= 0 || pictureHeight <= 0 || pictureWidth > Limits::kMaxSide ||
        pictureHeight > Limits::kMaxSide) {
        return false;
    }
    if (std::int64_t{pictureWidth} * pictureHeight > Limits::kMaxPixels) {
        return false;
    }
    const std::ptrdiff_t rowBytes = std::ptrdiff_t{pictureWidth} * (pictureBits / 8);
    rowDistance = (rowBytes + 3) & ~std::ptrdiff_t{3};
    pixels.assign(static_cast<std::size_t>(rowDistance) * static_cast<std::size_t>(pictureHeight), 0);
    width = pictureWidth;
    height = pictureHeight;
    bitsPerPixel = pictureBits;
    return true;
}

bool PictureDecoder::Decode(const char* path) {
    Release();
    std::vector<std::uint8_t> file;
    if (!ReadWholeFile(path, file, static_cast<std::size_t>(kMaxFileBytes))) {
        return false;
    }
    return DecodeMemory(file.data(), file.size());
}

bool PictureDecoder::DecodeMemory(const std::uint8_t* data, std::size_t size) {
    Release();
    if (data == nullptr || !DecodePictureBytes(data, size, picture_)) {
        Release();
        return false;
    }
    return true;
}

void PictureDecoder::Release() { picture_ = DecodedPicture{}; }

}  // namespace platform
