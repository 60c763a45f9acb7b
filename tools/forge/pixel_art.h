// Eight-bit style pixel art: a 256 × 256 grid of indices into one fixed
// 16-colour palette, drawn with ordered dithering and shown as whole blocks.
// At 4:3 a grid cell is a third wider than it is high; the shape helpers
// take that into account so that circles look round on screen.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "forge/raster.h"

namespace forge {

// The palette indices, by the role each colour plays.
inline constexpr std::uint8_t kBlack = 0;
inline constexpr std::uint8_t kWhite = 1;
inline constexpr std::uint8_t kRed = 2;
inline constexpr std::uint8_t kCyan = 3;
inline constexpr std::uint8_t kPurple = 4;
inline constexpr std::uint8_t kGreen = 5;
inline constexpr std::uint8_t kBlue = 6;
inline constexpr std::uint8_t kYellow = 7;
inline constexpr std::uint8_t kOrange = 8;
inline constexpr std::uint8_t kBrown = 9;
inline constexpr std::uint8_t kLightRed = 10;
inline constexpr std::uint8_t kDarkGrey = 11;
inline constexpr std::uint8_t kGrey = 12;
inline constexpr std::uint8_t kLightGreen = 13;
inline constexpr std::uint8_t kLightBlue = 14;
inline constexpr std::uint8_t kLightGrey = 15;

extern const std::array<Rgb, 16> kPalette;

class PixelGrid {
public:
    static constexpr int kSize = 256;
    // Width of a cell relative to its height when the picture is shown at 4:3.
    static constexpr float kCellAspect = 4.0f / 3.0f;

    explicit PixelGrid(std::uint8_t fill = kBlack) { cells_.fill(fill); }

    std::uint8_t Get(int x, int y) const {
        return (x < 0 || y < 0 || x >= kSize || y >= kSize) ? kBlack : cells_[std::size_t(y * kSize + x)];
    }
    void Set(int x, int y, std::uint8_t colour) {
        if (x >= 0 && y >= 0 && x < kSize && y < kSize) cells_[std::size_t(y * kSize + x)] = colour;
    }

    // True where the 4 × 4 ordered pattern puts the second colour of a blend
    // with the given share (0 … 1).
    static bool Dither(int x, int y, float share);
    // Colour a where share is 0, b where 1, a dithered mix between.
    static std::uint8_t Blend(int x, int y, std::uint8_t a, std::uint8_t b, float share) {
        return Dither(x, y, share) ? b : a;
    }
    // A dithered ramp through the colours; t from 0 (first) to 1 (last).
    static std::uint8_t Ramp(int x, int y, const std::vector<std::uint8_t>& colours, float t);

    void Rect(int x0, int y0, int x1, int y1, std::uint8_t colour);  // inclusive
    // A circle of the given radius in rows, round on screen.
    void Disc(float cx, float cy, float radius, std::uint8_t colour);
    void Ellipse(float cx, float cy, float rx, float ry, std::uint8_t colour);  // radii in cells
    void Polygon(const std::vector<Point>& points, std::uint8_t colour);
    void Line(int x0, int y0, int x1, int y1, std::uint8_t colour);

    // Calls f(x, y) for every cell and stores the colour it returns.
    template <class F>
    void Paint(F&& f) {
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) cells_[std::size_t(y * kSize + x)] = f(x, y);
    }
    // The same, but only where mask(x, y) is true; f also gets the old colour.
    template <class M, class F>
    void PaintWhere(M&& mask, F&& f) {
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                if (mask(x, y)) Set(x, y, f(x, y, Get(x, y)));
    }

    // The picture at block × block stored pixels per cell.
    Image ToImage(int block) const;

private:
    std::array<std::uint8_t, std::size_t(kSize) * kSize> cells_{};
};

// The six scenes (index 1 … 6).
PixelGrid DrawPixelScene(int index);

}  // namespace forge
