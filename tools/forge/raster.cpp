/*
 * Implements the float raster toolkit: images, masks that cover a clipped sub-rectangle of an
 * image, value and fractal noise, a signed polygon distance, separable blur, compositing and glow,
 * block enlargement, and 8-bit output through TurboJPEG or the PNG writer. A mask keeps its origin
 * in image pixels, so Composite and AddGlow write mask cell (x, y) to image pixel (x + OriginX, y
 * + OriginY). A typical path is to build a Mask, often with Around, fill its values, optionally
 * Blur or Shift it, composite it onto an Image, then call WriteJpeg or WritePng, both of which
 * quantize through ToRgb8.
 */
#include "forge/raster.h"

#include <turbojpeg.h>

#include <cstdio>
#include <string>

#include "common/png_writer.h"
#include "forge/write_file.h"

namespace forge {

Image::Image(int width, int height, float designWidth, float designHeight, Rgb fill)
    : width_(width),
      height_(height),
      designWidth_(designWidth),
      designHeight_(designHeight),
      pixels_(std::size_t(width) * std::size_t(height), fill) {}

Mask::Mask(const Image& like) : Mask(like, 0, 0, like.Width(), like.Height()) {}

Mask::Mask(const Image& like, int x0, int y0, int x1, int y1)
    : scaleX_(like.ScaleX()), scaleY_(like.ScaleY()) {
    // Clamping x1 against the already clamped x0 keeps 0 ≤ x0 ≤ x1 ≤ Width, so the size is never
    // negative and a rectangle wholly outside gives an empty mask; e.g. x0 = -5, x1 = 10 on width
    // 8 gives origin 0, width 8.
    x0 = std::clamp(x0, 0, like.Width());
    x1 = std::clamp(x1, x0, like.Width());
    y0 = std::clamp(y0, 0, like.Height());
    y1 = std::clamp(y1, y0, like.Height());
    originX_ = x0;
    originY_ = y0;
    width_ = x1 - x0;
    height_ = y1 - y0;
    values_.assign(std::size_t(width_) * std::size_t(height_), 0.0f);
}

Mask Mask::Around(const Image& like, float x0, float y0, float x1, float y1, float pad) {
    // Floor on the low edges and ceil on the high ones so the pixel rectangle covers the whole
    // padded box; e.g. x0 = 1.2, pad 0.5, scale 10 gives floor(7) = 7.
    return Mask(like, int(std::floor((x0 - pad) * like.ScaleX())),
                int(std::floor((y0 - pad) * like.ScaleY())), int(std::ceil((x1 + pad) * like.ScaleX())),
                int(std::ceil((y1 + pad) * like.ScaleY())));
}

float ValueNoise(float x, float y, std::uint32_t seed) {
    const float fx = std::floor(x), fy = std::floor(y);
    const int ix = int(fx), iy = int(fy);
    float tx = x - fx, ty = y - fy;
    // Smoothstep of the fraction gives zero slope at lattice points; 0.5 stays 0.5, 0.25 becomes
    // 0.15625.
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    const float a = HashFloat(ix, iy, seed), b = HashFloat(ix + 1, iy, seed);
    const float c = HashFloat(ix, iy + 1, seed), d = HashFloat(ix + 1, iy + 1, seed);
    return Mix(Mix(a, b, tx), Mix(c, d, tx), ty);
}

float Fbm(float x, float y, int octaves, std::uint32_t seed) {
    // Octave i has weight 0.5^(i+1) and its own seed, and dividing by the summed weights makes the
    // result a weighted average; three octaves weigh 0.5, 0.25, 0.125 over a total of 0.875.
    float sum = 0, amplitude = 0.5f, total = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * ValueNoise(x, y, seed + std::uint32_t(i) * 101U);
        total += amplitude;
        // Each octave roughly doubles the frequency and offsets the coordinates, so successive
        // octaves sample different lattice positions.
        x = x * 2.03f + 17.1f;
        y = y * 2.03f - 9.7f;
        amplitude *= 0.5f;
    }
    return sum / total;
}

float SdPolygon(float x, float y, const std::vector<Point>& points) {
    // Fewer than three points count as far outside every shape.
    if (points.size() < 3) return 1e9f;
    float best = 1e30f;
    bool inside = false;
    // j trails i, so every edge is visited once, including the closing edge from the last point to
    // the first.
    for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
        const Point& a = points[i];
        const Point& b = points[j];
        best = std::min(best, SdSegment(x, y, a.x, a.y, b.x, b.y));
        // Even-odd test on a ray to the right; requiring the endpoints to lie on opposite sides of
        // y skips horizontal edges, so the division never divides by zero. Inside points get a
        // negative distance.
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
    return inside ? -best : best;
}

namespace {

// One box-blur pass over `count` values spaced `stride` apart, edges clamped.
void BoxPass(float* data, int count, std::size_t stride, int radius, std::vector<float>& scratch) {
    if (radius <= 0 || count <= 1) return;
    scratch.resize(std::size_t(count));
    // The values are copied first because data is overwritten in place while the sliding window
    // still needs the original values.
    for (int i = 0; i < count; ++i) scratch[std::size_t(i)] = data[std::size_t(i) * stride];
    auto at = [&](int i) { return scratch[std::size_t(std::clamp(i, 0, count - 1))]; };
    float sum = 0;
    // Window for index 0 with clamped edges: radius 2 adds the first value three times plus the
    // next two.
    for (int i = -radius; i <= radius; ++i) sum += at(i);
    const float inv = 1.0f / float(2 * radius + 1);
    for (int i = 0; i < count; ++i) {
        data[std::size_t(i) * stride] = sum * inv;
        // Slide the window: add the value entering on the right, drop the one leaving on the left.
        sum += at(i + radius + 1) - at(i - radius);
    }
}

void BlurPlane(float* data, int width, int height, std::size_t pixelStride, int radiusX, int radiusY) {
    std::vector<float> scratch;
    // Three box passes in each direction approximate a Gaussian blur.
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < height; ++y)
            BoxPass(data + std::size_t(y) * std::size_t(width) * pixelStride, width, pixelStride, radiusX,
                    scratch);
        for (int x = 0; x < width; ++x)
            BoxPass(data + std::size_t(x) * pixelStride, height, std::size_t(width) * pixelStride, radiusY,
                    scratch);
    }
}

}  // namespace

void Blur(Mask& mask, int radiusX, int radiusY) {
    BlurPlane(mask.Values().data(), mask.Width(), mask.Height(), 1, radiusX, radiusY);
}

void Blur(Image& image, int radiusX, int radiusY) {
    static_assert(sizeof(Rgb) == 3 * sizeof(float));
    // The static_assert lets the pixel array be read as three interleaved float planes with stride
    // 3 and channel offset 0, 1 or 2.
    float* base = &image.Pixels()[0].r;
    for (int channel = 0; channel < 3; ++channel)
        BlurPlane(base + channel, image.Width(), image.Height(), 3, radiusX, radiusY);
}

void Composite(Image& image, const Mask& mask, Rgb colour, float opacity) {
    for (int y = 0; y < mask.Height(); ++y) {
        for (int x = 0; x < mask.Width(); ++x) {
            // Opacity scales coverage, the weight is capped at 1, and zero or negative weights
            // leave the pixel unchanged.
            const float m = mask.At(x, y) * opacity;
            if (m <= 0) continue;
            Rgb& p = image.At(x + mask.OriginX(), y + mask.OriginY());
            p = Mix(p, colour, std::min(m, 1.0f));
        }
    }
}

void AddGlow(Image& image, const Mask& mask, Rgb colour, float strength) {
    for (int y = 0; y < mask.Height(); ++y) {
        for (int x = 0; x < mask.Width(); ++x) {
            Rgb& p = image.At(x + mask.OriginX(), y + mask.OriginY());
            // Additive with no clamp, so channels may exceed 1 until ToRgb8 clamps them.
            p = p + colour * (mask.At(x, y) * strength);
        }
    }
}

Mask Shifted(const Mask& mask, int dx, int dy) {
    // The copy keeps origin and size; content moves by (dx, dy) inside the same rectangle, cells
    // entering from outside become 0 and content pushed past the edge is lost.
    Mask out = mask;
    for (int y = 0; y < mask.Height(); ++y) {
        for (int x = 0; x < mask.Width(); ++x) {
            const int sx = x - dx, sy = y - dy;
            out.At(x, y) =
                (sx >= 0 && sy >= 0 && sx < mask.Width() && sy < mask.Height()) ? mask.At(sx, sy) : 0.0f;
        }
    }
    return out;
}

Image Enlarge(const Image& image, int blockX, int blockY) {
    // Only the pixel count grows; the design size is carried over unchanged.
    Image out(image.Width() * blockX, image.Height() * blockY, image.DesignWidth(), image.DesignHeight());
    for (int y = 0; y < out.Height(); ++y)
        for (int x = 0; x < out.Width(); ++x) out.At(x, y) = image.At(x / blockX, y / blockY);
    return out;
}

std::vector<std::uint8_t> ToRgb8(const Image& image, bool dither) {
    static constexpr float kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    std::vector<std::uint8_t> out(std::size_t(image.Width()) * std::size_t(image.Height()) * 3);
    std::size_t o = 0;
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) {
            const Rgb& p = image.At(x, y);
            // Without dither the offset 0.5 rounds to nearest, e.g. v = 0.5 gives floor(128) =
            // 128; with dither the 4 × 4 Bayer cell sets a threshold from 0.5/16 to 15.5/16.
            const float offset = dither ? (kBayer[y & 3][x & 3] + 0.5f) / 16.0f : 0.5f;
            for (float v : {p.r, p.g, p.b}) {
                const float scaled = std::floor(Clamp01(v) * 255.0f + offset);
                out[o++] = std::uint8_t(std::clamp(scaled, 0.0f, 255.0f));
            }
        }
    }
    return out;
}

bool WriteJpeg(const std::filesystem::path& path, const Image& image, int quality, bool dither) {
    const std::vector<std::uint8_t> rgb = ToRgb8(image, dither);
    tjhandle handle = tjInitCompress();
    if (!handle) {
        std::fprintf(stderr, "forge: TurboJPEG: %s\n", tjGetErrorStr2(nullptr));
        return false;
    }
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // Full-resolution chroma: the pictures have hard coloured edges (pixel art, text).
    const int result = tjCompress2(handle, rgb.data(), image.Width(), image.Width() * 3, image.Height(),
                                   TJPF_RGB, &jpeg, &size, TJSAMP_444, quality, TJFLAG_ACCURATEDCT);
    // The output buffer and the handle are freed on both the success and failure paths; false is
    // returned if compression or the file write fails.
    bool ok = result == 0;
    if (!ok) std::fprintf(stderr, "forge: TurboJPEG: %s\n", tjGetErrorStr2(handle));
    std::vector<std::uint8_t> bytes;
    if (ok) bytes.assign(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(handle);
    return ok && WriteFile(path, bytes);
}

bool WritePng(const std::filesystem::path& path, const Image& image, bool dither) {
    const std::vector<std::uint8_t> rgb = ToRgb8(image, dither);
    // Plain 8-bit RGB: the show turns 24-bit pictures into RGB textures, while
    // 32-bit ones would reach GL with red and blue exchanged. One cheap filter
    // keeps the forge fast; the pictures are small either way.
    tools::PngSettings settings;
    settings.filter = tools::PngFilter::Sub;
    std::vector<std::uint8_t> bytes;
    std::string error;
    // Three channels, so each row is Width × 3 bytes, matching ToRgb8's layout.
    if (!tools::EncodePng({image.Width(), image.Height(), 3, rgb.data()}, settings, bytes, error)) {
        std::fprintf(stderr, "forge: %s: %s\n", path.string().c_str(), error.c_str());
        return false;
    }
    return WriteFile(path, bytes);
}

}  // namespace forge
