#include "capture/frame_average.h"

#include <algorithm>
#include <cstring>

namespace capture {

namespace {

// A pixel's four channel sums, added in one instruction.
using PixelSums = std::uint32_t __attribute__((vector_size(16)));

PixelSums LoadPixel(const std::uint32_t* at) {
    PixelSums pixel;
    std::memcpy(&pixel, at, sizeof pixel);
    return pixel;
}

// Each block of F x F pixels of `source` (BGRA values of type T, F·width x
// F·height) summed into `sums` (width x height x 4). Down the block's rows
// first, one long run of additions the compiler vectorises, then across,
// a whole pixel at a time.
template <int F, class T>
void SumBlocks(const T* source, int width, int height, std::uint32_t* rowSums, std::uint32_t* sums) {
    const std::size_t rowValues = static_cast<std::size_t>(width) * F * 4;
    for (int y = 0; y < height; ++y) {
        const T* rows = source + static_cast<std::size_t>(y) * F * rowValues;
        for (std::size_t i = 0; i < rowValues; ++i) {
            rowSums[i] = rows[i];
        }
        for (int dy = 1; dy < F; ++dy) {
            const T* row = rows + static_cast<std::size_t>(dy) * rowValues;
            for (std::size_t i = 0; i < rowValues; ++i) {
                rowSums[i] += row[i];
            }
        }
        std::uint32_t* out = sums + static_cast<std::size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t* block = rowSums + static_cast<std::size_t>(x) * F * 4;
            PixelSums pixel = LoadPixel(block);
            for (int dx = 1; dx < F; ++dx) {
                pixel += LoadPixel(block + dx * 4);
            }
            std::memcpy(out + static_cast<std::size_t>(x) * 4, &pixel, sizeof pixel);
        }
    }
}

template <class T>
void SumBlocks(int factor, const T* source, int width, int height, std::uint32_t* rowSums,
               std::uint32_t* sums) {
    switch (factor) {
        case 1:
            return SumBlocks<1>(source, width, height, rowSums, sums);
        case 2:
            return SumBlocks<2>(source, width, height, rowSums, sums);
        case 3:
            return SumBlocks<3>(source, width, height, rowSums, sums);
        default:
            return SumBlocks<4>(source, width, height, rowSums, sums);
    }
}

}  // namespace

FrameAverage::FrameAverage(int width, int height, int factor, int pictures)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      factor_(std::clamp(factor, 1, 4)),
      pictures_(std::clamp(pictures, 1, 64)) {
    const std::size_t frameValues = static_cast<std::size_t>(width_) * height_ * 4;
    if (pictures_ > 1) {
        pictureSums_.resize(frameValues * factor_ * factor_);
    }
    blockSums_.resize(frameValues);
    rowSums_.resize(static_cast<std::size_t>(width_) * factor_ * 4);
}

void FrameAverage::Add(const std::uint8_t* bgra) {
    if (added_ >= pictures_) {
        return;
    }
    if (pictures_ == 1) {
        SumBlocks(factor_, bgra, width_, height_, rowSums_.data(), blockSums_.data());
    } else if (added_ == 0) {
        std::copy(bgra, bgra + pictureSums_.size(), pictureSums_.begin());
    } else {
        std::uint16_t* sums = pictureSums_.data();
        const std::size_t count = pictureSums_.size();
        for (std::size_t i = 0; i < count; ++i) {
            sums[i] = static_cast<std::uint16_t>(sums[i] + bgra[i]);
        }
    }
    ++added_;
}

void FrameAverage::Take(std::uint8_t* bgra) {
    if (pictures_ > 1) {
        SumBlocks(factor_, pictureSums_.data(), width_, height_, rowSums_.data(), blockSums_.data());
    }
    added_ = 0;
    // round(sum / n), halves up, is floor((2 sum + n) / 2n). Both fit a
    // float's 24 bits exactly (2 · 255 · 1024 + 1024 < 2^19) and the quotient
    // is rounded correctly: a whole one comes out whole, and any other lies
    // at least 1/2n below the next whole number, far more than a float's
    // error there, so truncating it gives the floor.
    const std::uint32_t n = static_cast<std::uint32_t>(factor_ * factor_ * pictures_);
    const float twiceN = static_cast<float>(2 * n);
    const std::uint32_t* sums = blockSums_.data();
    const std::size_t count = blockSums_.size();
    for (std::size_t i = 0; i < count; ++i) {
        const float twiceSumPlusN = static_cast<float>(static_cast<std::int32_t>(2 * sums[i] + n));
        bgra[i] = static_cast<std::uint8_t>(static_cast<std::int32_t>(twiceSumPlusN / twiceN));
    }
}

}  // namespace capture
