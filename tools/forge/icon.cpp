// The icon is drawn in a 256 × 256 design space at each size. The balls'
// edges are antialiased by their distance fields; the sky's cells are whole
// pixels at every size (2, 4 or 8), so the pixel art stays crisp.
#include "forge/icon.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <system_error>

#include "common/png_writer.h"
#include "forge/pixel_art.h"
#include "forge/raster.h"

namespace forge {

namespace {

constexpr float kDesign = 256.0f;

// The rounded tile everything sits on; outside it the icon is transparent.
float TileDistance(float x, float y) { return SdBox(x, y, 8, 8, 248, 248, 44); }

struct Ball {
    float cx, cy, r;
};
// The "8": a smaller ball on a larger one, touching.
constexpr Ball kUpper{128, 84, 50};
constexpr Ball kLower{128, 170, 60};

// Cells of the pixel-art sky across the tile: each a whole number of pixels.
int SkyCells(int size) { return size <= 64 ? size / 2 : 32; }

// Dusk over the sea in the palette: a dithered ramp, a few stars, a bright
// horizon and dark water with ripples.
std::uint8_t SkyCell(int cx, int cy, int cells) {
    const float t = (float(cy) + 0.5f) / float(cells);
    const float horizon = 0.7f;
    const int horizonRow = int(horizon * float(cells));
    if (cy < horizonRow) {
        if (t < 0.45f && HashFloat(cx, cy, 31) > 0.92f) {
            return HashFloat(cx, cy, 32) > 0.5f ? kWhite : kLightGrey;
        }
        return PixelGrid::Ramp(cx, cy, {kBlack, kBlue, kPurple, kLightRed, kOrange}, t / horizon);
    }
    if (cy == horizonRow) return kLightBlue;
    if (HashFloat(cx / 2, cy, 33) > 0.8f) return kLightBlue;
    return PixelGrid::Ramp(cx, cy, {kBlue, kBlack}, (t - horizon) / (1.0f - horizon));
}

// What the chrome mirrors: a bright sky with cloud above a cold sea, the
// horizon a line of light, a low sun to the upper left. `up` is the height of
// the direction, `side` and `depth` the other two.
Rgb Environment(float side, float up, float depth) {
    Rgb c;
    if (up >= 0) {
        c = Mix(Hex(0xCFEBFF), Hex(0x2B5FB8), std::pow(up, 0.9f));
        const float lift = 1.0f / (up + 0.25f);
        const float clouds = Fbm(side * lift * 1.6f + 20, depth * lift * 1.6f + 20, 4, 7);
        c = Mix(c, Hex(0xE8F3FF), Smoothstep(0.55f, 0.8f, clouds) * 0.6f * (1.0f - up));
    } else {
        c = Mix(Hex(0x2C6DB0), Hex(0x03102A), std::pow(-up, 0.4f));
    }
    c = c + Hex(0xFFFFFF) * (0.55f * std::exp(-std::abs(up) * 40.0f));
    const float sun = std::max(0.0f, side * -0.45f + up * 0.55f + depth * 0.70f);
    c = c + Hex(0xFFF6E0) * (1.2f * std::pow(sun, 60.0f) + 0.25f * std::pow(sun, 6.0f));
    return c;
}

// The ball's chrome at a design point inside it: the view reflected off the
// sphere's normal picks the environment, darker towards the rim.
Rgb Chrome(const Ball& ball, float x, float y) {
    const float nx = (x - ball.cx) / ball.r, ny = (ball.cy - y) / ball.r;
    const float nz = std::sqrt(std::max(0.0f, 1.0f - nx * nx - ny * ny));
    const Rgb mirrored = Environment(2 * nz * nx, 2 * nz * ny, 2 * nz * nz - 1);
    const Rgb c = mirrored * (0.7f + 0.3f * nz);
    auto tone = [](float v) { return v < 0.8f ? v : 0.8f + 0.2f * (1.0f - std::exp(-(v - 0.8f) * 5.0f)); };
    return {tone(c.r), tone(c.g), tone(c.b)};
}

float BallDistance(const Ball& ball, float x, float y) { return SdCircle(x, y, ball.cx, ball.cy, ball.r); }

// Coverage of a shape with signed distance d (design units), antialiased
// over one pixel of `pixel` design units.
float Cover(float d, float pixel) { return Clamp01(0.5f - d / pixel); }

Image DrawColour(int size) {
    const float pixel = kDesign / float(size);
    const int cells = SkyCells(size);
    const float cellUnits = kDesign / float(cells);
    Image image(size, size, kDesign, kDesign);
    image.Shade(
        [&](float x, float y) { return kPalette[SkyCell(int(x / cellUnits), int(y / cellUnits), cells)]; });

    // The balls glow as the spinning model does, blurred, in the palette's cyan.
    Mask glow(image);
    for (const Ball& ball : {kUpper, kLower}) {
        FillShape(glow, ball.cx - ball.r, ball.cy - ball.r, ball.cx + ball.r, ball.cy + ball.r,
                  [&](float px, float py) { return BallDistance(ball, px, py); });
    }
    const int spread = std::max(1, int(std::lround(12.0f / pixel)));
    Blur(glow, spread, spread);
    AddGlow(image, glow, kPalette[kCyan], 1.1f);

    // A dark rim at least a pixel wide keeps the balls apart from the sky at
    // the smallest size; the lower ball is in front.
    const float rim = std::max(2.5f, pixel);
    for (const Ball& ball : {kUpper, kLower}) {
        for (int py = 0; py < size; ++py) {
            for (int px = 0; px < size; ++px) {
                const float x = (float(px) + 0.5f) * pixel, y = (float(py) + 0.5f) * pixel;
                const float d = BallDistance(ball, x, y);
                if (d > rim + pixel) continue;
                Rgb& p = image.At(px, py);
                p = Mix(p, Rgb{0.0f, 0.02f, 0.06f}, Cover(d - rim, pixel));
                // Shaded a little inside the edge so the rim's blend never
                // reads a point outside the sphere.
                p = Mix(p, Chrome(ball, x, y), Cover(d, pixel));
            }
        }
    }

    // A thin light edge along the tile.
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            const float d = TileDistance((float(px) + 0.5f) * pixel, (float(py) + 0.5f) * pixel);
            const float inner = Cover(d + std::max(2.0f, pixel), pixel);  // 0 in the edge band
            image.At(px, py) = Mix(image.At(px, py), kPalette[kLightBlue], 0.6f * (1.0f - inner));
        }
    }
    return image;
}

}  // namespace

std::vector<std::uint8_t> DrawIcon(int size) {
    const Image image = DrawColour(size);
    const std::vector<std::uint8_t> rgb = ToRgb8(image, false);
    const float pixel = kDesign / float(size);
    std::vector<std::uint8_t> rgba(std::size_t(size) * std::size_t(size) * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(size) + std::size_t(x);
            const float alpha =
                Cover(TileDistance((float(x) + 0.5f) * pixel, (float(y) + 0.5f) * pixel), pixel);
            const auto a = static_cast<std::uint8_t>(std::lround(alpha * 255.0f));
            // Nothing but transparency outside: no stray colour for scalers to bleed in.
            for (int c = 0; c < 3; ++c)
                rgba[i * 4 + std::size_t(c)] = a == 0 ? 0 : rgb[i * 3 + std::size_t(c)];
            rgba[i * 4 + 3] = a;
        }
    }
    return rgba;
}

bool MakeIcons(const std::filesystem::path& iconsDir) {
    for (const int size : kIconSizes) {
        const std::string side = std::to_string(size);
        const std::filesystem::path folder = iconsDir / "hicolor" / (side + "x" + side) / "apps";
        std::error_code code;
        std::filesystem::create_directories(folder, code);
        if (code) {
            std::fprintf(stderr, "forge: cannot make the folder %s: %s\n", folder.string().c_str(),
                         code.message().c_str());
            return false;
        }
        const std::vector<std::uint8_t> rgba = DrawIcon(size);
        const std::filesystem::path path = folder / "morvendel8.png";
        std::string error;
        if (!tools::WritePng(path, {size, size, 4, rgba.data()}, {}, error)) {
            std::fprintf(stderr, "forge: %s: %s\n", path.string().c_str(), error.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace forge
