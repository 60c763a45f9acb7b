// Small raster toolkit for the forge's pictures: float RGB images drawn in a
// "design" coordinate space that may be stretched onto the stored pixels
// (pictures shown at 4:3 are stored at power-of-two sides), coverage masks,
// deterministic noise, blurs and the JPEG/PNG writers.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace forge {

struct Rgb {
    float r = 0, g = 0, b = 0;
};

inline Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Rgb operator-(Rgb a, Rgb b) { return {a.r - b.r, a.g - b.g, a.b - b.b}; }
inline Rgb operator*(Rgb a, float k) { return {a.r * k, a.g * k, a.b * k}; }
inline Rgb operator*(Rgb a, Rgb b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }

// Colour from 0xRRGGBB.
constexpr Rgb Hex(std::uint32_t rgb) {
    return {static_cast<float>((rgb >> 16) & 0xFF) / 255.0f, static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
            static_cast<float>(rgb & 0xFF) / 255.0f};
}

inline float Clamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }
inline float Mix(float a, float b, float t) { return a + (b - a) * t; }
inline Rgb Mix(Rgb a, Rgb b, float t) { return a + (b - a) * t; }
inline float Smoothstep(float e0, float e1, float x) {
    const float t = Clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

// A picture of width × height pixels whose drawing coordinates run over
// designWidth × designHeight units (top-left origin, y down). A 4:3 picture
// stored at 1024 × 1024 uses a 1024 × 768 design space.
class Image {
public:
    Image(int width, int height, float designWidth, float designHeight, Rgb fill = {});
    Image(int width, int height, Rgb fill = {}) : Image(width, height, float(width), float(height), fill) {}

    int Width() const { return width_; }
    int Height() const { return height_; }
    float DesignWidth() const { return designWidth_; }
    float DesignHeight() const { return designHeight_; }
    // Stored pixels per design unit.
    float ScaleX() const { return float(width_) / designWidth_; }
    float ScaleY() const { return float(height_) / designHeight_; }

    Rgb& At(int x, int y) { return pixels_[std::size_t(y) * std::size_t(width_) + std::size_t(x)]; }
    const Rgb& At(int x, int y) const {
        return pixels_[std::size_t(y) * std::size_t(width_) + std::size_t(x)];
    }
    std::vector<Rgb>& Pixels() { return pixels_; }
    const std::vector<Rgb>& Pixels() const { return pixels_; }

    // Calls shade(x, y) with the design coordinates of every pixel centre and
    // stores the colour it returns.
    template <class F>
    void Shade(F&& shade) {
        const float ix = 1.0f / ScaleX(), iy = 1.0f / ScaleY();
        for (int y = 0; y < height_; ++y) {
            const float dy = (float(y) + 0.5f) * iy;
            Rgb* row = &pixels_[std::size_t(y) * std::size_t(width_)];
            for (int x = 0; x < width_; ++x) row[x] = shade((float(x) + 0.5f) * ix, dy);
        }
    }

    // Like Shade, for colours that change slowly: evaluates shade every
    // `step` stored pixels and interpolates in between.
    template <class F>
    void ShadeSmooth(int step, F&& shade) {
        const float ix = 1.0f / ScaleX(), iy = 1.0f / ScaleY();
        const int gw = width_ / step + 2, gh = height_ / step + 2;
        std::vector<Rgb> grid(std::size_t(gw) * std::size_t(gh));
        for (int gy = 0; gy < gh; ++gy)
            for (int gx = 0; gx < gw; ++gx)
                grid[std::size_t(gy * gw + gx)] =
                    shade((float(gx * step) + 0.5f) * ix, (float(gy * step) + 0.5f) * iy);
        for (int y = 0; y < height_; ++y) {
            const int gy = y / step;
            const float ty = float(y % step) / float(step);
            for (int x = 0; x < width_; ++x) {
                const int gx = x / step;
                const float tx = float(x % step) / float(step);
                const Rgb* g0 = &grid[std::size_t(gy * gw + gx)];
                const Rgb* g1 = g0 + gw;
                pixels_[std::size_t(y) * std::size_t(width_) + std::size_t(x)] =
                    Mix(Mix(g0[0], g0[1], tx), Mix(g1[0], g1[1], tx), ty);
            }
        }
    }

private:
    int width_, height_;
    float designWidth_, designHeight_;
    std::vector<Rgb> pixels_;
};

// Coverage (0 … 1) per stored pixel over a window of the image it is made
// for (by default the whole image), with the same design mapping. Text and
// small shapes use a window around themselves so that blurring and
// compositing them costs little.
class Mask {
public:
    explicit Mask(const Image& like);
    // The window of stored pixels [x0, x1) × [y0, y1), clipped to the image.
    Mask(const Image& like, int x0, int y0, int x1, int y1);
    // The window around a design-space box, widened by pad design units.
    static Mask Around(const Image& like, float x0, float y0, float x1, float y1, float pad);

    int Width() const { return width_; }
    int Height() const { return height_; }
    // Position of the window's first pixel in the image.
    int OriginX() const { return originX_; }
    int OriginY() const { return originY_; }
    float ScaleX() const { return scaleX_; }
    float ScaleY() const { return scaleY_; }
    float& At(int x, int y) { return values_[std::size_t(y) * std::size_t(width_) + std::size_t(x)]; }
    float At(int x, int y) const { return values_[std::size_t(y) * std::size_t(width_) + std::size_t(x)]; }
    std::vector<float>& Values() { return values_; }
    const std::vector<float>& Values() const { return values_; }

private:
    int width_ = 0, height_ = 0, originX_ = 0, originY_ = 0;
    float scaleX_ = 1, scaleY_ = 1;
    std::vector<float> values_;
};

// --- deterministic randomness -------------------------------------------

// A 32-bit integer hash with good avalanche; the base of all noise here.
inline std::uint32_t Hash32(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}
inline std::uint32_t Hash2(int x, int y, std::uint32_t seed) {
    return Hash32(std::uint32_t(x) * 0x9E3779B1U ^ Hash32(std::uint32_t(y) ^ (seed * 0x85EBCA77U)));
}
// Uniform in [0, 1).
inline float HashFloat(int x, int y, std::uint32_t seed) {
    return float(Hash2(x, y, seed) >> 8) * (1.0f / 16777216.0f);
}

// Value noise in [0, 1) with smooth interpolation, one lattice cell per unit.
float ValueNoise(float x, float y, std::uint32_t seed);
// Sum of octaves of value noise, normalised to [0, 1).
float Fbm(float x, float y, int octaves, std::uint32_t seed);

// A small fixed-seed generator for placing things (stars, windows, bubbles).
class Rng {
public:
    explicit Rng(std::uint32_t seed) : state_(seed * 2654435761U + 1U) {}
    std::uint32_t Next() {
        state_ = state_ * 747796405U + 2891336453U;
        const std::uint32_t word = ((state_ >> ((state_ >> 28U) + 4U)) ^ state_) * 277803737U;
        return (word >> 22U) ^ word;
    }
    float Uniform() { return float(Next() >> 8) * (1.0f / 16777216.0f); }
    float Range(float lo, float hi) { return lo + (hi - lo) * Uniform(); }
    int Int(int lo, int hiInclusive) { return lo + int(Next() % std::uint32_t(hiInclusive - lo + 1)); }

private:
    std::uint32_t state_;
};

// --- shapes ----------------------------------------------------------------

// Signed distances in design units (negative inside).
inline float SdCircle(float x, float y, float cx, float cy, float r) {
    return std::hypot(x - cx, y - cy) - r;
}
inline float SdEllipseApprox(float x, float y, float cx, float cy, float rx, float ry) {
    const float nx = (x - cx) / rx, ny = (y - cy) / ry;
    const float k = std::sqrt(nx * nx + ny * ny);
    return (k - 1.0f) * std::min(rx, ry);
}
inline float SdBox(float x, float y, float x0, float y0, float x1, float y1, float radius = 0) {
    const float cx = 0.5f * (x0 + x1), cy = 0.5f * (y0 + y1);
    const float hx = 0.5f * (x1 - x0) - radius, hy = 0.5f * (y1 - y0) - radius;
    const float qx = std::abs(x - cx) - hx, qy = std::abs(y - cy) - hy;
    const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}
inline float SdSegment(float x, float y, float ax, float ay, float bx, float by) {
    const float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
    const float len2 = dx * dx + dy * dy;
    const float h = len2 > 0 ? Clamp01((px * dx + py * dy) / len2) : 0.0f;
    return std::hypot(px - dx * h, py - dy * h);
}
struct Point {
    float x, y;
};
// Polygon with the even-odd rule.
float SdPolygon(float x, float y, const std::vector<Point>& points);

// Blends colour over the pixels inside the design-space box [x0, x1] × [y0, y1]
// by the antialiased coverage of the shape whose signed distance sd(x, y) gives.
template <class Sd>
void FillShape(Image& image, float x0, float y0, float x1, float y1, Rgb colour, float opacity, Sd&& sd) {
    const float sx = image.ScaleX(), sy = image.ScaleY();
    const float pixel = 1.0f / std::min(sx, sy);  // design units per pixel, the finer axis
    const int px0 = std::max(0, int(std::floor(x0 * sx)) - 1);
    const int py0 = std::max(0, int(std::floor(y0 * sy)) - 1);
    const int px1 = std::min(image.Width() - 1, int(std::ceil(x1 * sx)) + 1);
    const int py1 = std::min(image.Height() - 1, int(std::ceil(y1 * sy)) + 1);
    for (int py = py0; py <= py1; ++py) {
        const float dy = (float(py) + 0.5f) / sy;
        for (int px = px0; px <= px1; ++px) {
            const float dx = (float(px) + 0.5f) / sx;
            const float cover = Clamp01(0.5f - sd(dx, dy) / pixel) * opacity;
            if (cover > 0) image.At(px, py) = Mix(image.At(px, py), colour, cover);
        }
    }
}
// The same into a mask (coverage is combined by maximum).
template <class Sd>
void FillShape(Mask& mask, float x0, float y0, float x1, float y1, Sd&& sd) {
    const float sx = mask.ScaleX(), sy = mask.ScaleY();
    const float pixel = 1.0f / std::min(sx, sy);
    const int ox = mask.OriginX(), oy = mask.OriginY();
    const int px0 = std::max(0, int(std::floor(x0 * sx)) - 1 - ox);
    const int py0 = std::max(0, int(std::floor(y0 * sy)) - 1 - oy);
    const int px1 = std::min(mask.Width() - 1, int(std::ceil(x1 * sx)) + 1 - ox);
    const int py1 = std::min(mask.Height() - 1, int(std::ceil(y1 * sy)) + 1 - oy);
    for (int py = py0; py <= py1; ++py) {
        const float dy = (float(py + oy) + 0.5f) / sy;
        for (int px = px0; px <= px1; ++px) {
            const float dx = (float(px + ox) + 0.5f) / sx;
            const float cover = Clamp01(0.5f - sd(dx, dy) / pixel);
            mask.At(px, py) = std::max(mask.At(px, py), cover);
        }
    }
}

// --- masks and compositing ---------------------------------------------

// Three passes of a separable box blur (close to a Gaussian); radii in pixels.
void Blur(Mask& mask, int radiusX, int radiusY);
void Blur(Image& image, int radiusX, int radiusY);
// image = mix(image, colour, mask × opacity).
void Composite(Image& image, const Mask& mask, Rgb colour, float opacity = 1.0f);
// Composite with a colour that varies over the picture (design coordinates).
template <class F>
void CompositeShaded(Image& image, const Mask& mask, F&& colourAt, float opacity = 1.0f) {
    const float ix = 1.0f / image.ScaleX(), iy = 1.0f / image.ScaleY();
    for (int y = 0; y < mask.Height(); ++y) {
        const int iy0 = y + mask.OriginY();
        for (int x = 0; x < mask.Width(); ++x) {
            const float m = mask.At(x, y) * opacity;
            if (m <= 0) continue;
            const int ix0 = x + mask.OriginX();
            image.At(ix0, iy0) =
                Mix(image.At(ix0, iy0), colourAt((float(ix0) + 0.5f) * ix, (float(iy0) + 0.5f) * iy), m);
        }
    }
}
// image += colour × mask × strength (a glow).
void AddGlow(Image& image, const Mask& mask, Rgb colour, float strength);
// Mask content moved by whole pixels inside its window (drop shadows).
Mask Shifted(const Mask& mask, int dx, int dy);

// Nearest-neighbour enlargement by whole blocks (chunky pixel art).
Image Enlarge(const Image& image, int blockX, int blockY);

// --- output ----------------------------------------------------------------

// 8-bit RGB rows, top row first. With dither a fixed 4 × 4 ordered pattern
// hides banding in smooth gradients; without it every colour maps exactly.
std::vector<std::uint8_t> ToRgb8(const Image& image, bool dither);

// Writers; false after printing why to standard error. A file is replaced
// whole or not at all.
bool WriteJpeg(const std::filesystem::path& path, const Image& image, int quality, bool dither = true);
bool WritePng(const std::filesystem::path& path, const Image& image, bool dither = true);

}  // namespace forge
