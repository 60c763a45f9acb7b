// The show's pictures. Everything is drawn from code with fixed seeds, so
// every run writes the same bytes.
//
// Pictures shown over the whole 4:3 screen are stored at 1024 × 1024 (a
// power of two, so GLU need not rescale them) and drawn in a 1024 × 768
// design space that is stretched onto the stored pixels; on screen the
// stretch is undone and circles are round again.
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>
#include <system_error>
#include <vector>

#include "forge/forge.h"
#include "forge/mask_font.h"
#include "forge/pixel_art.h"
#include "forge/raster.h"
#include "platform/show_files.h"

namespace forge {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr int kJpegQuality = 92;

// Pixels are 1024 × 1024 while the drawing code works in the 1024 × 768 design units passed as the
// last two sizes. In these units x and y both run over the visible screen, and ScaleX and ScaleY
// turn them into stored pixels.
Image ScreenImage(Rgb fill = {}) { return Image(1024, 1024, 1024.0f, 768.0f, fill); }

// The four faces are loaded once in MakePictures and passed by reference to every picture that
// draws text, so each font file is read once per run.
struct Fonts {
    MaskFont sansBold{MORVENDEL_FONT_FILE};
    MaskFont sans{std::string(MORVENDEL_FONT_DIR) + "/DejaVuSans.ttf"};
    MaskFont serif{std::string(MORVENDEL_FONT_DIR) + "/DejaVuSerif.ttf"};
    MaskFont serifBold{std::string(MORVENDEL_FONT_DIR) + "/DejaVuSerif-Bold.ttf"};
    // A single face that fails to load makes the whole set fail. MakePictures then stops before it
    // draws any picture.
    bool Ok() const { return sansBold.Ok() && sans.Ok() && serif.Ok() && serifBold.Ok(); }
};

// Blur radius given in design units, the same on screen in both directions.
void BlurDesign(Mask& mask, float radius) {
    // The design radius becomes a pixel radius per axis, rounded and never below one. On a screen
    // image a radius of 3 gives 3 pixels across (3 × 1) and 4 pixels down (3 × 1.333).
    Blur(mask, std::max(1, int(std::lround(radius * mask.ScaleX()))),
         std::max(1, int(std::lround(radius * mask.ScaleY()))));
}

// The text's coverage in a window around it, with room for pad design units
// of glow or shadow.
Mask TextMask(const Image& image, const MaskFont& font, std::string_view text, float x, float baseline,
              float size, Align align, float tracking, float pad) {
    // Tracking is part of the measured width, so the box below still fits text that has been
    // spread out.
    const float width = font.Measure(text, size, tracking);
    // The left edge depends on the alignment. For example, text centred at 512 that measures 300
    // wide starts at 362.
    const float left = align == Align::kLeft ? x : align == Align::kCentre ? x - width * 0.5f : x - width;
    // The box reaches 0.2 size past each side, 1.1 size above the baseline for capitals and
    // ascenders, and 0.4 size below it for descenders. For size 28 that is 30.8 above and 11.2
    // below, before the padding is added.
    Mask mask = Mask::Around(image, left - size * 0.2f, baseline - size * 1.1f, left + width + size * 0.2f,
                             baseline + size * 0.4f, pad);
    // The font gets the original x and alignment rather than the computed left edge, so it places
    // the text itself and the mask only bounds it.
    font.Draw(mask, text, x, baseline, size, align, tracking);
    return mask;
}

// Text with a soft drop shadow, in one colour.
void Label(Image& image, const MaskFont& font, std::string_view text, float x, float baseline, float size,
           Align align, Rgb colour, float shadow = 0.6f, float tracking = 0) {
    // A pad of a quarter of the size leaves room for the shadow, which is offset by 0.05 size and
    // blurred by another 0.05 size.
    const Mask mask = TextMask(image, font, text, x, baseline, size, align, tracking, size * 0.25f);
    // A shadow strength of zero or less skips the shadow entirely.
    if (shadow > 0) {
        // The shadow moves 5% of the size right and down, rounded to whole pixels per axis. At
        // size 28 on a screen image that is 1 pixel across (1.4) and 2 pixels down (1.87).
        Mask soft = Shifted(mask, int(std::lround(size * 0.05f * image.ScaleX())),
                            int(std::lround(size * 0.05f * image.ScaleY())));
        BlurDesign(soft, size * 0.05f);
        // The shadow is laid down first so that the coloured text drawn next covers it.
        Composite(image, soft, {0, 0, 0}, shadow);
    }
    Composite(image, mask, colour);
}

// A headline: glow, shadow and a vertical gradient fill from top to bottom
// colour over the capital height.
void Headline(Image& image, const MaskFont& font, std::string_view text, float x, float baseline, float size,
              Align align, Rgb top, Rgb bottom, Rgb glow, float glowStrength, float tracking = 0) {
    // The pad is twice Label's because the glow blur here (0.12 size) spreads much further than a
    // label's shadow.
    const Mask mask = TextMask(image, font, text, x, baseline, size, align, tracking, size * 0.5f);
    // The blur works on a copy, so the sharp mask stays intact for the shadow and the fill.
    Mask halo = mask;
    BlurDesign(halo, size * 0.12f);
    // Glow, then shadow, then gradient fill: each layer is drawn over the one before it.
    AddGlow(image, halo, glow, glowStrength);
    Mask soft = Shifted(mask, int(std::lround(size * 0.04f * image.ScaleX())),
                        int(std::lround(size * 0.05f * image.ScaleY())));
    BlurDesign(soft, size * 0.03f);
    // Headlines use a fixed shadow strength of 0.75, stronger than the default of Label.
    Composite(image, soft, {0, 0, 0}, 0.75f);
    // The gradient runs from the top of the capitals (baseline − cap) to the baseline and is
    // clamped outside that range. With a cap height of 80 and a baseline at 270, a pixel at y 230
    // takes half of each colour.
    const float cap = font.CapHeight(size);
    CompositeShaded(image, mask,
                    [&](float, float y) { return Mix(top, bottom, Clamp01((y - (baseline - cap)) / cap)); });
}

// Values up to 0.8 pass unchanged, and above that they approach 1 without reaching it. The curve
// meets the straight part with the same slope: 1.0 maps to about 0.926 and 2.0 to about 0.9995.
// Each channel is shaped on its own.
Rgb Tone(Rgb c) {  // soft shoulder so bright sums stay colourful
    auto f = [](float v) { return v < 0.8f ? v : 0.8f + 0.2f * (1.0f - std::exp(-(v - 0.8f) * 5.0f)); };
    return {f(c.r), f(c.g), f(c.b)};
}

// This is applied once, after every layer has been added, because the additive layers can push
// channels above 1.
void ToneMap(Image& image) {
    for (Rgb& p : image.Pixels()) p = Tone(p);
}

// Small soft dots: stars over a sky, sparkles, bokeh.
void Sparkles(Image& image, Rng& rng, int count, float x0, float y0, float x1, float y1, float minSize,
              float maxSize, Rgb colour, const std::function<float(float, float)>& weight) {
    // Each dot always draws x, y, size and strength from the generator in the same order, even
    // when it is skipped. The weight therefore never changes which dots the later draws produce.
    for (int i = 0; i < count; ++i) {
        const float x = rng.Range(x0, x1), y = rng.Range(y0, y1);
        // The cube skews sizes towards minSize: a uniform draw of 0.5 gives only an eighth of the
        // way to maxSize.
        const float size = minSize + (maxSize - minSize) * std::pow(rng.Uniform(), 3.0f);
        const float strength = rng.Range(0.35f, 1.0f) * weight(x, y);
        // A weight of zero, or a faint result, adds nothing. This is how callers keep dots off
        // ground or panels.
        if (strength <= 0.02f) continue;
        // Three sizes out the falloff is exp(−13.5), about a millionth, so nothing beyond that
        // reach is visited.
        const float reach = size * 3;
        const float sx = image.ScaleX(), sy = image.ScaleY();
        // The loops cover the pixel box of the reach, clamped to the image.
        for (int py = std::max(0, int((y - reach) * sy));
             py <= std::min(image.Height() - 1, int((y + reach) * sy)); ++py) {
            for (int px = std::max(0, int((x - reach) * sx));
                 px <= std::min(image.Width() - 1, int((x + reach) * sx)); ++px) {
                // The offset is measured from the pixel's centre, taken back into design units, so
                // the dot stays round on the stretched screen image.
                const float dx = (float(px) + 0.5f) / sx - x, dy = (float(py) + 0.5f) / sy - y;
                const float d2 = (dx * dx + dy * dy) / (size * size);
                // Dots are added without clamping; the caller's ToneMap or Tone later bounds the
                // sum.
                image.At(px, py) = image.At(px, py) + colour * (strength * std::exp(-d2 * 1.5f));
            }
        }
    }
}

// ------------------------------------------------------------ loading screen

bool MakeLoadingScreen(const std::filesystem::path& path, const Fonts& fonts) {
    Image image = ScreenImage();
    // Night sky with an aurora behind the title, mountains and a still lake.
    // Below three quarters of the height the picture is a calm, nearly black
    // ground for the white caption, status line and progress bar.
    const float horizon = 500, shore = 512, calm = 572;
    // Below the wavy edge the light falls off sharply: 20 units below, exp(−400/160) ≈ 0.08. Above
    // the edge it fades slowly, to exp(−1) ≈ 0.37 at 130 units. The noise is stretched in y (0.003
    // against 0.05 in x), which turns it into vertical rays.
    auto curtain = [](float x, float y, float centre, float phase, float amplitude) {
        const float edge = centre + amplitude * std::sin(x * 0.0061f + phase) +
                           amplitude * 0.35f * std::sin(x * 0.019f + phase * 2.1f);
        const float below = y - edge;
        const float shape = below > 0 ? std::exp(-below * below / 160.0f) : std::exp(below / 130.0f);
        const float rays = 0.35f + 0.65f * Fbm(x * 0.05f, y * 0.003f + phase, 3, 17);
        return shape * rays;
    };
    // The same function also paints the lake, so the reflection carries the aurora.
    auto skyAt = [&](float x, float y) {
        const float t = Clamp01(y / horizon);
        Rgb c = Mix(Hex(0x02030B), Hex(0x100A2C), Smoothstep(0.0f, 0.8f, t));
        c = Mix(c, Hex(0x40194C), Smoothstep(0.75f, 1.0f, t));
        const float a =
            curtain(x, y, 300, 0.6f, 60) * Smoothstep(30, 150, y) * (1.0f - Smoothstep(420, 500, y));
        const float b = curtain(x + 300, y, 380, 2.3f, 40) * (1.0f - Smoothstep(440, 500, y));
        const Rgb green = Hex(0x2BEFA0), violet = Hex(0x9A4BE8);
        const float high = Smoothstep(360, 120, y);
        return c + Mix(green, violet, high) * (0.8f * a) + Mix(Hex(0x29C8E0), violet, high) * (0.45f * b);
    };
    // The ridges depend on x only.
    std::vector<float> farRidge(1024), nearRidge(1024);
    // Each ridge is computed once per design column. Design width and stored width are both 1024,
    // so one entry serves each column of pixels.
    for (int x = 0; x < 1024; ++x) {
        const float fx = float(x) + 0.5f;
        farRidge[std::size_t(x)] = 478 - 70 * Fbm(fx * 0.005f, 0.5f, 5, 71) -
                                   45 * std::pow(std::abs(std::sin(fx * 0.0047f + 0.8f)), 4.0f);
        nearRidge[std::size_t(x)] = 505 - 34 * Fbm(fx * 0.008f, 3.5f, 4, 72) + 10 * std::sin(fx * 0.004f);
    }
    // Clamping keeps x = 1024, or any rounding past the edge, inside the tables.
    auto column = [](float x) { return std::size_t(std::clamp(int(x), 0, 1023)); };
    image.Shade([&](float x, float y) {
        const float far = farRidge[column(x)], near = nearRidge[column(x)];
        if (y < shore) {
            // The near ridge is tested first so that it hides the far ridge behind it.
            if (y > near) return Mix(Hex(0x08060F), Hex(0x030207), Clamp01((y - near) / 20.0f));
            if (y > far) {
                Rgb c = Mix(Hex(0x241A40), Hex(0x100C22), Clamp01((y - far) / 50.0f));
                return c +
                       Hex(0x3CF0B0) * (0.35f * std::exp(-(y - far) / 2.5f));  // aurora light on the ridge
            }
            return skyAt(x, y);
        }
        if (y < calm + 20) {
            // The lake mirrors the sky and the far ridge, fading into the calm ground.
            const float mirrorY = far - 10 - (y - shore) * 3.0f;  // compressed, as seen at a low angle
            const float ripple =
                0.7f + 0.3f * std::sin(y * 1.1f + 4.0f * ValueNoise(x * 0.015f, y * 0.15f, 5));
            // The first 6 units below the shore are a flat dark strip that reads as the waterline.
            const Rgb mirrored = y < shore + 6 ? Hex(0x140F28) : skyAt(x, std::max(0.0f, mirrorY));
            // The fade is 1 at the shore and reaches 0 at calm, leaving only the ground colour.
            const float fade = 1.0f - Smoothstep(shore, calm, y);
            return Mix(Hex(0x05040B), mirrored * (0.6f * ripple), fade);
        }
        return Mix(Hex(0x05040B), Hex(0x020205), Smoothstep(calm, 768, y));
    });
    // A fixed seed means the same star field is produced on every run.
    Rng rng(101);
    // There are 520 stars above the horizon. The weight is zero within 3 units of the far ridge
    // and below it, so no star sits on a mountain, and stars dim by up to 70% towards the horizon.
    Sparkles(image, rng, 520, 0, 0, 1024, horizon, 0.6f, 2.2f, Hex(0xE8EEFF), [&](float x, float y) {
        return y < farRidge[column(x)] - 3 ? 1.0f - 0.7f * Smoothstep(320, 480, y) : 0.0f;
    });

    // The title: "Morvendel" in ice and "8" in warm gold, centred as one line.
    const float size = 118, baseline = 270;
    // The trailing space is part of the measured width, so the "8" starts one space after the
    // word.
    const std::string word = "Morvendel ";
    const float wordWidth = fonts.sansBold.Measure(word, size);
    // The "8" is 1.2 times larger. The width of both parts together is centred on 512.
    const float total = wordWidth + fonts.sansBold.Measure("8", size * 1.2f);
    const float left = 512 - total / 2;
    // Both parts are left-aligned from the shared left edge and baseline, so they read as one
    // centred line.
    Headline(image, fonts.sansBold, "Morvendel", left, baseline, size, Align::kLeft, Hex(0xFFFFFF),
             Hex(0x8FD8FF), Hex(0x2BB7E0), 0.8f);
    Headline(image, fonts.sansBold, "8", left + wordWidth, baseline, size * 1.2f, Align::kLeft, Hex(0xFFE9A0),
             Hex(0xFF8A3A), Hex(0xFF6A20), 1.0f);
    Label(image, fonts.sans, "a hundred and five seconds of light", 512, 330, 28, Align::kCentre,
          Hex(0xC9D4F5), 0.8f, 3.0f);
    // Tone mapping comes after the text, so glows that were added on top are shaped too.
    ToneMap(image);
    return WriteJpeg(path, image, kJpegQuality);
}

// ------------------------------------------------------------ height map

bool MakeBumpMap(const std::filesystem::path& path) {
    // Cobbles: cells of a jittered grid, domed, with cracks between them and
    // a fine grain on top.
    Image image(512, 512);
    // Eight cells across 512 pixels gives cells 64 pixels wide.
    const float cells = 8;
    image.Shade([&](float x, float y) {
        // u and v count cells, from 0 to 8 across the map.
        const float u = x / 512.0f * cells, v = y / 512.0f * cells;
        const int cu = int(std::floor(u)), cv = int(std::floor(v));
        // f1 and f2 are the nearest and second-nearest feature distances. They start at 9, beyond
        // any distance found among the 3 × 3 neighbouring cells.
        float f1 = 9, f2 = 9;
        // The 3 × 3 neighbourhood is enough because each feature point lies between 0.2 and 0.8 of
        // the way across its cell.
        for (int j = -1; j <= 1; ++j) {
            for (int i = -1; i <= 1; ++i) {
                const int gx = cu + i, gy = cv + j;
                // Wrap so the map tiles.
                const int wx = ((gx % int(cells)) + int(cells)) % int(cells),
                          wy = ((gy % int(cells)) + int(cells)) % int(cells);
                const float px = float(gx) + 0.2f + 0.6f * HashFloat(wx, wy, 91);
                const float py = float(gy) + 0.2f + 0.6f * HashFloat(wx, wy, 92);
                const float d = std::hypot(u - px, v - py);
                // Each new distance keeps f1 ≤ f2.
                if (d < f1) {
                    f2 = f1;
                    f1 = d;
                } else if (d < f2) {
                    f2 = d;
                }
            }
        }
        // f2 − f1 is zero where two cells are equally near, which draws the cracks between stones.
        const float edge = f2 - f1;
        // The height rises over 0.35 cell from the crack and falls away from the stone's own
        // point, which gives each stone a dome.
        const float dome = Smoothstep(0.0f, 0.35f, edge) * (0.75f - 0.35f * f1);
        const float grain = Fbm(x * 0.06f, y * 0.06f, 4, 93);
        // The 0.12 floor keeps cracks above black. The grain is centred on zero so it only
        // roughens the surface.
        const float h = Clamp01(0.12f + dome * 0.85f + (grain - 0.5f) * 0.18f);
        return Rgb{h, h, h};
    });
    return WriteJpeg(path, image, kJpegQuality);
}

// ------------------------------------------------------------ environment maps

// A sphere map of the environment env(direction). The texel at (s, t) shows
// what a mirror ball reflects there: normal (2s − 1, 2t − 1, nz). Texture t
// grows down the stored picture, while the generated t grows with the
// reflection's height, so the sky lies in the stored picture's lower half and
// appears above on the model.
Image SphereMap(int size, const std::function<Rgb(float, float, float)>& env) {
    Image image(size, size);
    // Texels outside the disc take the colour straight behind the ball, which is what the
    // reflection tends to at the disc's edge.
    const Rgb rim = env(0, 0, -1);
    image.Shade([&](float x, float y) {
        // nx and ny run from −1 to 1 across the texture.
        const float nx = 2 * x / float(size) - 1, ny = 2 * y / float(size) - 1;
        const float r2 = nx * nx + ny * ny;
        if (r2 >= 1) return rim;
        const float nz = std::sqrt(1 - r2);
        // This is the view ray (0, 0, −1) reflected about the normal. At the centre the normal (0,
        // 0, 1) gives (0, 0, 1), back towards the viewer. At r² = 0.5 the reflection is sideways
        // (z = 0), and towards the rim it turns to (0, 0, −1).
        return env(2 * nz * nx, 2 * nz * ny, 2 * nz * nz - 1);
    });
    return image;
}

bool MakeBlue(const std::filesystem::path& path) {
    // Open sky over a cold sea: a bright horizon band, two soft suns (one
    // behind the viewer, one low to the side), streaks of cloud.
    const float sunX = -0.35f, sunY = 0.55f, sunZ = 0.76f;
    const float sideX = 0.82f, sideY = 0.25f, sideZ = -0.51f;
    auto env = [&](float x, float y, float z) {
        // The clamped dot product is the cosine between the ray and the sun. It is zero for rays
        // more than 90° away.
        const float sun = std::max(0.0f, x * sunX + y * sunY + z * sunZ);
        const float side = std::max(0.0f, x * sideX + y * sideY + z * sideZ);
        Rgb c;
        if (y >= 0) {
            c = Mix(Hex(0xBFE3FF), Hex(0x0B2F7A), std::pow(y, 0.55f));
            // 1/(y + 0.25) projects the ray onto a cloud plane: the factor is 4 at the horizon and
            // 0.8 straight up. The clouds therefore shrink towards the horizon, and the 0.25 keeps
            // the factor finite there.
            const float lift = 1.0f / (y + 0.25f);  // onto a plane of cloud above
            const float clouds = Fbm(x * lift * 1.6f + 20, z * lift * 1.6f + 20, 4, 7);
            // Clouds thin out towards the zenith because of the (1 − y) factor.
            c = Mix(c, Hex(0xE8F3FF), Smoothstep(0.55f, 0.8f, clouds) * 0.6f * (1.0f - y));
        } else {
            c = Mix(Hex(0x2C6DB0), Hex(0x03102A), std::pow(-y, 0.4f));
            // The sun's y is negated, which mirrors it in the sea. The power of 40 keeps the glint
            // tight.
            const float glint = std::pow(std::max(0.0f, x * sunX - y * sunY + z * sunZ), 40.0f);
            c = c + Hex(0xCFE8FF) * (0.5f * glint);
        }
        // The line falls to exp(−2) ≈ 0.14 just 0.05 above or below the horizon.
        c = c + Hex(0xFFFFFF) * (0.55f * std::exp(-std::abs(y) * 40.0f));  // the horizon line
        // The power of 60 makes a small bright disc and the power of 6 a broad halo around it.
        c = c + Hex(0xFFF6E0) * (1.2f * std::pow(sun, 60.0f) + 0.25f * std::pow(sun, 6.0f));
        c = c + Hex(0xBFDFFF) * (0.8f * std::pow(side, 30.0f));
        // SphereMap writes env's colours directly, so each sample is toned here.
        return Tone(c);
    };
    return WriteJpeg(path, SphereMap(512, env), kJpegQuality);
}

// Wood: long fibres along u with growth rings and knots.
Rgb Wood(float u, float v, std::uint32_t seed, Rgb light, Rgb dark) {
    // The noise stretched along u warps the rings, so they wander like grain.
    const float warp = Fbm(u * 0.8f, v * 6.0f, 3, seed) * 6.0f;
    const float rings = 0.5f + 0.5f * std::sin(v * 38.0f + warp * 3.0f);
    // The noise is 120 times finer along v than along u, which draws thin fibres that run along u.
    const float fibre = Fbm(u * 1.5f, v * 120.0f, 2, seed + 3);
    return Mix(dark, light, Clamp01(0.25f + 0.45f * rings + 0.4f * (fibre - 0.5f)));
}

bool MakeDoor(const std::filesystem::path& path) {
    // A warm wooden room: panelled door behind the viewer, plaster walls with
    // wainscot, a boarded floor, a ceiling lamp and a window to the side.
    const float halfWidth = 1.4f, floorY = -1.0f, ceilingY = 1.3f, back = 0.75f, front = -2.5f;
    const Rgb oak = Hex(0xC9874A), oakDark = Hex(0x6B3A17), plaster = Hex(0xE9C9A0);
    // The light is an ambient 0.45 plus a falloff from a lamp at (0, ceilingY − 0.1, −0.3). It
    // gives 1.55 at the lamp and 0.45 + 1.1/1.8 ≈ 1.06 one unit away.
    auto lampLight = [&](float px, float py, float pz) {
        const float dx = px, dy = py - (ceilingY - 0.1f), dz = pz + 0.3f;
        return 0.45f + 1.1f / (1.0f + 0.8f * (dx * dx + dy * dy + dz * dz));
    };
    auto env = [&](float x, float y, float z) {
        // The nearest wall the ray from the centre meets.
        float t = 1e9f;
        int face = -1;
        // s is the ray parameter at which the plane is hit. Only hits ahead of the viewer count,
        // and rays parallel to the plane are skipped.
        auto consider = [&](float distance, float component, int id) {
            if (component != 0) {
                const float s = distance / component;
                if (s > 0 && s < t) {
                    t = s;
                    face = id;
                }
            }
        };
        // For example, the ray (1, 0, 0) meets x = 1.4 at s = 1.4, while the plane at −1.4 gives a
        // negative s and is ignored.
        consider(halfWidth, x, 0);
        consider(-halfWidth, x, 1);
        consider(ceilingY, y, 2);
        consider(floorY, y, 3);
        consider(back, z, 4);
        consider(front, z, 5);
        const float px = x * t, py = y * t, pz = z * t;
        Rgb c;
        switch (face) {
            case 4: {  // the door wall, behind the viewer
                const float doorHalf = 0.55f, doorTop = 0.9f;
                const float casing = 0.08f;
                // The door area includes the casing strip around the door's sides and top, and it
                // reaches down to the floor.
                if (std::abs(px) < doorHalf + casing && py < doorTop + casing) {
                    if (std::abs(px) > doorHalf || py > doorTop) {
                        c = Wood(py * 2.0f, px * 0.7f, 3, Hex(0x8A4E22), Hex(0x4A250C));  // casing
                    } else {
                        // u runs from 0 to 1 across the door and v from 0 at its top to 1 at the
                        // floor.
                        const float u = (px + doorHalf) / (2 * doorHalf),
                                    v = (doorTop - py) / (doorTop - floorY);
                        c = Wood(v * 3.0f, u * 1.2f, 5, oak, oakDark);
                        // Four raised panels with bevels lit from above.
                        for (int row = 0; row < 2; ++row) {
                            for (int col = 0; col < 2; ++col) {
                                // The panels cover u 0.14–0.45 and 0.55–0.86, and v 0.08–0.44 and
                                // 0.52–0.92.
                                const float u0 = 0.14f + 0.41f * float(col), u1 = u0 + 0.31f;
                                const float v0 = row ? 0.52f : 0.08f, v1 = row ? 0.92f : 0.44f;
                                const float du = std::min(u - u0, u1 - u), dv = std::min(v - v0, v1 - v);
                                // Halving dv makes the bevel 0.03 wide in u but 0.06 tall in v.
                                const float inset = std::min(du * 1.0f, dv * 0.5f);
                                if (inset > 0) {
                                    if (inset < 0.03f) {
                                        // The top and left bevels are brightened and the others
                                        // darkened. The du test keeps the top bevel out of the
                                        // side bevels' corners.
                                        const bool top = (v - v0) < 0.06f && du > dv * 0.5f;
                                        const bool leftSide = (u - u0) < 0.03f;
                                        c = c * (top || leftSide ? 1.35f : 0.6f);
                                    } else {
                                        // Panel faces get a different seed and offset, so they
                                        // read as separate pieces of wood.
                                        c = Wood(v * 3.0f + 1.7f, u * 1.1f, 9, oak * 1.08f, oakDark);
                                    }
                                }
                            }
                        }
                        // Brass knob.
                        const float kx = (u - 0.86f) * 2 * doorHalf, ky = (v - 0.5f) * (doorTop - floorY);
                        const float knob = kx * kx + ky * ky;
                        // The threshold 0.0025 is a radius of 0.05. The knob runs from light at
                        // its centre to dark at its edge.
                        if (knob < 0.0025f) c = Mix(Hex(0xFFE7A0), Hex(0x8C6A1E), Clamp01(knob / 0.0025f));
                    }
                } else {
                    // Around the door the wall has wainscot below −0.2 and plaster above.
                    c = py < -0.2f ? Wood(px * 1.5f, py * 0.5f, 13, oak * 0.85f, oakDark) : plaster;
                }
                break;
            }
            case 0:
            case 1: {  // side walls: wainscot below, plaster above, a window on one
                const float u = face == 0 ? pz : -pz;
                // Adding the face index to v shifts the grain, so the two side walls differ.
                c = py < -0.2f ? Wood(u * 2.0f, py * 0.3f + float(face), 17, oak * 0.9f, oakDark) : plaster;
                // A rail is drawn 0.03 either side of −0.2.
                if (std::abs(py + 0.2f) < 0.03f) c = Hex(0x5A2E10);
                // Only the wall at x = +halfWidth has the window: pz from −1.15 to −0.05 and py
                // from 0 to 1.
                if (face == 0 && std::abs(pz + 0.6f) < 0.55f && py > 0.0f && py < 1.0f) {
                    // The glazing bars cross at pz −0.6 and py 0.5.
                    const bool bar = std::abs(pz + 0.6f) < 0.025f || std::abs(py - 0.5f) < 0.025f;
                    c = bar ? Hex(0x6E3C18)
                            : Mix(Hex(0xFFF8E8), Hex(0xBFE0FF), Clamp01((py - 0.0f) / 1.0f)) * 1.6f;
                }
                break;
            }
            case 2: {  // ceiling with beams and the lamp
                c = Mix(plaster, Hex(0xFFE4B8), 0.3f);
                // Beams come every 0.7 along |pz| and are 0.12 wide, mirrored about pz = 0.
                if (std::fmod(std::abs(pz) + 10.0f, 0.7f) < 0.12f)
                    c = Wood(px * 2.0f, pz, 21, oak * 0.8f, oakDark);
                // The bright spot is centred at px 0, pz −0.3, under the same point lampLight
                // uses.
                const float lamp = px * px + (pz + 0.3f) * (pz + 0.3f);
                c = c + Hex(0xFFF1D0) * (2.5f * std::exp(-lamp * 30.0f));
                break;
            }
            case 3: {  // floor boards along z
                // Boards are 0.2 wide across x.
                const float board = std::floor(px * 5.0f);
                // Eight seeds are cycled by board, and each board's grain is offset along z, so
                // neighbouring boards don't match.
                c = Wood(pz * 1.2f + board * 3.1f, px * 5.0f, 25 + std::uint32_t(int(board) & 7),
                         Hex(0x9A5A2A), Hex(0x3C1C08));
                // The darkened first 5% of each board draws the gap. The +100 keeps fmod's
                // argument positive across the floor's px range.
                if (std::fmod(px * 5.0f + 100.0f, 1.0f) < 0.05f) c = c * 0.5f;
                break;
            }
            // The plane at z = front (face 5) ends up here.
            default:  // the far wall, behind the model
                c = plaster * 0.8f;
                break;
        }
        // Every face is lit by the same lamp before toning.
        return Tone(c * lampLight(px, py, pz));
    };
    return WriteJpeg(path, SphereMap(512, env), kJpegQuality);
}

// ------------------------------------------------------------ star

bool MakeStar(const std::filesystem::path& path) {
    // Drawn on quads a few pixels wide, so the glow fills most of the picture
    // and stays bright in the small mipmap levels. Black at the border.
    const int size = 64;
    Image image(size, size);
    image.Shade([&](float x, float y) {
        // dx and dy run from −1 to 1 across the picture.
        const float dx = (x - size * 0.5f) / (size * 0.5f), dy = (y - size * 0.5f) / (size * 0.5f);
        const float r2 = dx * dx + dy * dy;
        const float core = std::exp(-r2 * 14.0f);
        const float halo = 0.55f * std::exp(-r2 * 3.0f);
        // Four thin rays lie along the axes. Squaring the cross offset with a factor of 400 keeps
        // them a few texels wide.
        const float spikes = 0.5f * (std::exp(-std::abs(dx) * 4.0f - dy * dy * 400.0f) +
                                     std::exp(-std::abs(dy) * 4.0f - dx * dx * 400.0f));
        // The fade reaches zero at radius 1, so the edges and corners are black.
        const float fade = 1.0f - Smoothstep(0.8f, 1.0f, std::sqrt(r2));
        const Rgb c = Hex(0xFFFFFF) * core + Hex(0xBFD6FF) * (halo + spikes);
        return Tone(c * fade);
    });
    // The quality is set above the shared 92 for this small texture.
    return WriteJpeg(path, image, 95);
}

// ------------------------------------------------------------ text pictures

bool MakeGreets(const std::filesystem::path& path, const Fonts& fonts) {
    Image image = ScreenImage();
    // A night sky over a glowing perspective grid with a banded sun.
    const float horizon = 470;
    image.Shade([&](float x, float y) {
        if (y < horizon) {
            Rgb c = Mix(Hex(0x07021A), Hex(0x3A0D55), Smoothstep(0, horizon, y));
            c = Mix(c, Hex(0xB0306E), Smoothstep(360, horizon, y) * 0.7f);
            // The sun, behind everything, banded towards its foot.
            const float dx = x - 512, dy = y - 400;
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d < 170) {
                // Below y 330 the gaps repeat every 18 units and widen as they go down. At y 400 a
                // gap is 3 + 6 = 9 units tall, and above 330 there are none.
                const float band = (y - 330) / 70.0f;
                const bool cut = band > 0 && std::fmod(y - 330, 18.0f) < 3.0f + band * 6.0f;
                if (!cut) c = Mix(Hex(0xFFD166), Hex(0xFF3D7F), Clamp01((y - 230) / 170.0f));
            }
            // Inside the disc the distance term is clamped to zero, so the full 0.35 is added.
            // Outside it the glow falls to e⁻¹ of that 60 units out.
            c = c + Hex(0xFF5EA0) * (0.35f * std::exp(-std::max(0.0f, d - 170) / 60.0f));
            return c;
        }
        // The floor: lines towards a vanishing point and lines across that
        // crowd towards the horizon.
        const float depth = 60.0f / (y - horizon + 2.0f);
        // Cross lines fall at steps of 1/8 in depth. Since depth changes fastest near the horizon,
        // the lines crowd together there.
        const float across = std::abs(std::fmod(depth * 8.0f + 100.0f, 1.0f) - 0.5f);
        // (x − 512) × depth is constant along each line, so the lines meet at x 512 on the
        // horizon. The large offset keeps fmod's argument positive.
        const float along = std::abs(std::fmod((x - 512) * depth * 0.05f + 100.5f, 1.0f) - 0.5f);
        const float width = 0.02f + depth * 0.02f;
        const float line = std::max(Smoothstep(width * 2.5f, width, 0.5f - across),
                                    Smoothstep(width * 2.5f, width, 0.5f - along));
        Rgb c = Mix(Hex(0x1A0630), Hex(0x07020F), Smoothstep(horizon, 768, y));
        // Lines brighten as they come towards the viewer.
        c = c + Hex(0xFF3DCB) * (line * (0.4f + 0.6f * Smoothstep(horizon, 600, y)));
        c = c + Hex(0xFF5EA0) * (0.5f * std::exp(-(y - horizon) / 14.0f));
        return c;
    });
    Rng rng(202);
    // Stars fill only the sky above 360 and fade out from 200 downwards.
    Sparkles(image, rng, 260, 0, 0, 1024, 360, 0.7f, 2.0f, Hex(0xFFFFFF),
             [](float, float y) { return 1.0f - Smoothstep(200, 360, y); });

    // A dark glass panel for the names.
    const float panelTop = 150, panelBottom = 740;
    // The copy captured here is the finished background, which this pass reads while it writes new
    // values.
    image.Shade([&, copy = image](float x, float y) {
        const Rgb under = copy.At(std::min(copy.Width() - 1, int(x * copy.ScaleX())),
                                  std::min(copy.Height() - 1, int(y * copy.ScaleY())));
        // The rounded box has corners of radius 26. inside rises over one design unit across the
        // edge.
        const float sd = SdBox(x, y, 112, panelTop, 912, panelBottom, 26);
        const float inside = Clamp01(0.5f - sd);
        // The border glow peaks 1.5 units inside the panel's edge.
        const float border = std::exp(-std::abs(sd + 1.5f) / 1.5f);
        return Mix(under, Hex(0x0A0418), 0.78f * inside) + Hex(0xFF6AD5) * (0.6f * border);
    });

    Headline(image, fonts.sansBold, "Greetings", 512, 112, 96, Align::kCentre, Hex(0xFFF3B0), Hex(0xFF7A3D),
             Hex(0xFF3D9A), 0.9f, 2);
    Label(image, fonts.sans, "Morvendel 8 waves to our friends", 512, 196, 26, Align::kCentre, Hex(0xD9C8FF),
          0.6f, 1);

    const std::vector<std::string> groups = {
        "Ferrous Owls",     "Nullpointer Choir",  "Quartz Lanterns",    "Byte Meadow",
        "Tundra Sprites",   "Copper Kettle Crew", "Velvet Oscillators", "Harbour Pixels",
        "Lost Raster Club", "Gravel and Glass",   "Sine Orchard",       "Hollow Tape Guild",
        "Northbound Ducks", "Cobalt Attic",       "Amber Teletype",     "Marmalade Vectors",
    };
    const Rgb colours[] = {Hex(0x7FE7FF), Hex(0xFFD36E), Hex(0xFF8FC8), Hex(0xA8FF9E)};
    for (std::size_t i = 0; i < groups.size(); ++i) {
        // Even entries are centred in the left column and odd ones in the right.
        const float column = (i % 2) ? 700.0f : 324.0f;
        // Rows are 54 apart, so the eighth row sits at 258 + 7 × 54 = 636.
        const float baseline = 258 + float(i / 2) * 54.0f;
        Label(image, fonts.sansBold, groups[i], column, baseline, 33, Align::kCentre,
              colours[(i / 2 + i % 2) % 4], 0.8f);
    }
    Label(image, fonts.sans, "... and everyone who still writes code for the joy of it", 512, 712, 24,
          Align::kCentre, Hex(0xFFC6E6), 0.9f);
    ToneMap(image);
    return WriteJpeg(path, image, kJpegQuality);
}

bool MakeHistory(const std::filesystem::path& path, const Fonts& fonts) {
    Image image = ScreenImage();
    // An old page: warm paper with fibres and faint stains, darker at the edges.
    image.ShadeSmooth(4, [&](float x, float y) {
        const float grain = Fbm(x * 0.02f, y * 0.02f, 4, 301);
        const float dx = (x - 512) / 600.0f, dy = (y - 384) / 470.0f;
        // At a corner dx ≈ 0.85 and dy ≈ 0.82, so d² ≈ 1.40, its 1.5th power is ≈ 1.65 and the
        // vignette is ≈ 0.34.
        const float vignette = 1.0f - 0.4f * std::pow(dx * dx + dy * dy, 1.5f);
        const Rgb c = Mix(Hex(0xDCC6A0), Hex(0xF6EAD0), grain);
        // Stains appear only where the slow noise passes 0.64, and they darken by at most 7%.
        const float stain = Smoothstep(0.64f, 0.72f, Fbm(x * 0.006f + 3, y * 0.006f, 3, 303));
        return c * (vignette * (1.0f - 0.07f * stain));
    });
    {
        // Pixel indices are taken back to design units. The noise varies eight times faster across
        // than down, so its streaks run down the page.
        const float ix = 1.0f / image.ScaleX(), iy = 1.0f / image.ScaleY();
        for (int y = 0; y < image.Height(); ++y)
            for (int x = 0; x < image.Width(); ++x)
                image.At(x, y) = image.At(x, y) * (0.95f + 0.05f * ValueNoise(float(x) * ix * 0.4f,
                                                                              float(y) * iy * 0.05f, 302));
    }
    // A double rule frame.
    Mask frame(image);
    FillShape(frame, 30, 24, 994, 744,
              [](float x, float y) { return std::abs(SdBox(x, y, 34, 28, 990, 740, 6)) - 2.0f; });
    FillShape(frame, 40, 34, 984, 734,
              [](float x, float y) { return std::abs(SdBox(x, y, 44, 38, 980, 730, 4)) - 0.8f; });
    Composite(image, frame, Hex(0x5B3A1C), 0.85f);

    const Rgb ink = Hex(0x2E1A0B), accent = Hex(0x8A2B12);
    Label(image, fonts.serifBold, "The Making of Morvendel 8", 512, 108, 54, Align::kCentre, ink, 0.15f);
    // The rule is a thin bar from 312 to 712 with a diamond at its centre, both in one mask.
    Mask rule = Mask::Around(image, 300, 118, 724, 142, 2);
    FillShape(rule, 300, 124, 724, 134, [](float x, float y) { return SdBox(x, y, 312, 128, 712, 130, 1); });
    // The y distance is scaled by 1.2, so the diamond is 8 units wide on each side but only about
    // 6.7 tall.
    FillShape(rule, 500, 120, 524, 140, [](float x, float y) {
        return std::abs(x - 512) + std::abs(y - 129) * 1.2f - 8.0f;  // a small diamond
    });
    Composite(image, rule, accent);

    struct Entry {
        const char* when;
        const char* what;
    };
    const Entry entries[] = {
        {"Midwinter",
         "A spinning cube on a borrowed laptop and a promise made at midnight: one song, "
         "a handful of effects, and no excuses."},
        {"Thaw",
         "The forge is born: one program paints every picture, writes the music and shapes every model."},
        {"Spring",
         "The spiky blob learns to twist. Nobody agrees how far, so its heart "
         "turns more than its tips."},
        {"Early summer",
         "Four thousand stars from one little random sequence, and a glow made by "
         "copying the screen into ever smaller textures."},
        {"Midsummer",
         "Six pictures in sixteen colours, a wooden door for the chrome to mirror, and "
         "a font rendered one letter at a time."},
        {"Release", "One hundred and five seconds, timed to the millisecond. Thank you for watching!"},
    };
    // The text column starts at 272 and wraps at 690, so its right edge is at 962.
    const float textLeft = 272, textWidth = 690, size = 22;
    float baseline = 192;
    // baseline is shared by all entries. Each entry adds 30 per wrapped line and a further 17
    // after it, so entries stack however many lines they wrap to.
    for (const Entry& entry : entries) {
        Label(image, fonts.serifBold, entry.when, textLeft - 28, baseline, size + 1, Align::kRight, accent,
              0.1f);
        // Each dot is centred 13 left of the column and 8 above the entry's first baseline.
        Mask dot = Mask::Around(image, textLeft - 20, baseline - 16, textLeft - 6, baseline, 2);
        FillShape(dot, textLeft - 20, baseline - 16, textLeft - 6, baseline,
                  [&](float x, float y) { return SdCircle(x, y, textLeft - 13, baseline - 8, 4.5f); });
        Composite(image, dot, accent);
        for (const std::string& line : fonts.serif.Wrap(entry.what, size, textWidth)) {
            Label(image, fonts.serif, line, textLeft, baseline, size, Align::kLeft, ink, 0.1f);
            baseline += 30;
        }
        baseline += 17;
    }
    // The timeline's spine.
    Mask spine = Mask::Around(image, textLeft - 16, 170, textLeft - 10, baseline - 40, 2);
    FillShape(spine, textLeft - 16, 170, textLeft - 10, baseline - 40, [&](float x, float y) {
        return SdBox(x, y, textLeft - 14, 178, textLeft - 12, baseline - 50);
    });
    Composite(image, spine, accent, 0.6f);
    return WritePng(path, image);
}

bool MakeCredits(const std::filesystem::path& path, const Fonts& fonts) {
    Image image = ScreenImage();
    // Deep teal with soft out-of-focus lights drifting up from below.
    image.Shade([&](float x, float y) {
        const float t = y / 768.0f;
        Rgb c = Mix(Hex(0x021018), Hex(0x063A4A), Smoothstep(0.0f, 1.0f, t));
        const float wave =
            0.5f + 0.5f * std::sin(x * 0.008f + y * 0.004f + 2.0f * Fbm(x * 0.003f, y * 0.003f, 3, 401));
        return c + Hex(0x0E6E7A) * (0.25f * wave * t);
    });
    // The 36 circles are centred between y 250 and 800, so some are cut by the bottom edge.
    Rng rng(404);
    for (int i = 0; i < 36; ++i) {
        const float x = rng.Range(0, 1024), y = rng.Range(250, 800);
        const float r = rng.Range(12, 48);
        // Each light picks one of two colours with even odds.
        const Rgb colour = rng.Uniform() < 0.5f ? Hex(0x3FD8C8) : Hex(0xFFB45E);
        const float strength = rng.Range(0.05f, 0.16f);
        FillShape(image, x - r, y - r, x + r, y + r, colour, strength,
                  [&](float px, float py) { return SdCircle(px, py, x, y, r); });
    }
    // A soft dark band behind the text columns keeps them readable.
    image.Shade([&, copy = image](float x, float y) {
        const Rgb under = copy.At(std::min(copy.Width() - 1, int(x * copy.ScaleX())),
                                  std::min(copy.Height() - 1, int(y * copy.ScaleY())));
        const float dx = (x - 512) / 430.0f;
        // The band darkens by up to 45% in a soft column around x 512 and begins between y 150 and
        // 220.
        return under * (1.0f - 0.45f * std::exp(-dx * dx * 2.0f) * Smoothstep(150, 220, y));
    });

    Headline(image, fonts.sansBold, "Credits", 512, 118, 92, Align::kCentre, Hex(0xFFFFFF), Hex(0x8FF0E0),
             Hex(0x1FC8B0), 0.8f, 3);
    struct Line {
        const char* role;
        const char* who;
    };
    // An empty role continues the role above it.
    const Line lines[] = {
        {"Code", "Quillon"},
        {"", "Tessbit"},
        {"Music", "composed by the forge"},
        {"", "steered by Marrowfax"},
        {"Graphics", "painted by the forge"},
        {"", "from sketches by Pikelet"},
        {"Models", "turned by the forge"},
        {"Font", "DejaVu Sans Bold via FreeType"},
        {"Built with", "SDL2, libjpeg-turbo, libpng,"},
        {"", "FreeType, LAME and mpg123"},
    };
    // The two columns meet at a gutter placed so that the block is centred.
    float roleWidth = 0, nameWidth = 0;
    // The widest role (bold, tracking 1) and the widest name at size 30 set the block's width.
    for (const Line& line : lines) {
        roleWidth = std::max(roleWidth, fonts.sansBold.Measure(line.role, 30, 1));
        nameWidth = std::max(nameWidth, fonts.sans.Measure(line.who, 30));
    }
    const float gutter = 32;
    // For example, with roles 200 wide and names 400 wide the block is 632 wide and starts at 196.
    // Roles then end at 396, and names run from 428 to 828.
    const float split = 512 - (roleWidth + gutter + nameWidth) / 2 + roleWidth;
    float baseline = 206;
    for (const Line& line : lines) {
        // A new role adds 10 units of space and is right-aligned to end at the split.
        if (*line.role) {
            baseline += 10;
            Label(image, fonts.sansBold, line.role, split, baseline, 30, Align::kRight, Hex(0xFFB45E), 0.7f,
                  1);
        }
        Label(image, fonts.sans, line.who, split + gutter, baseline, 30, Align::kLeft, Hex(0xF2FBFF), 0.7f);
        // Six roles and ten lines leave the last name at 626, well above the closing line at 726.
        baseline += 40;
    }
    Headline(image, fonts.sansBold, "Thank you for watching Morvendel 8", 512, 726, 34, Align::kCentre,
             Hex(0xFFFFFF), Hex(0xBFF7EE), Hex(0x1FC8B0), 0.6f);
    ToneMap(image);
    return WriteJpeg(path, image, kJpegQuality);
}

// ------------------------------------------------------------ letterbox band

bool MakeBottom(const std::filesystem::path& path) {
    // Shown across the full width in an eighth of the screen's height, and
    // upside down at the top; the edge at the picture's top meets the scene.
    Image image(1024, 128, 1024.0f, 96.0f);
    image.Shade([&](float x, float y) {
        // The band runs dark from the top edge at y 4 towards y 96.
        Rgb c = Mix(Hex(0x1B1536), Hex(0x05040C), Smoothstep(4, 96, y));
        // Brushed metal streaks.
        c = c * (0.9f + 0.2f * ValueNoise(x * 0.02f, y * 1.5f, 501));
        // A row of chevrons and, between them, small lights.
        const float cell = std::fmod(x + 10000.0f, 64.0f) - 32.0f;
        // The V has its apex at y 54 in the cell centre and rises to about 73 at the cell edges.
        // The line is 7 units thick and is clipped to between 28 and 74.
        const float chevron = std::abs(std::abs(cell) * 0.6f - (y - 48) + 6) - 3.5f;
        if (y > 28 && y < 74) c = Mix(c, Hex(0x3A2D6E), Clamp01(0.5f - chevron) * 0.9f);
        // Lamps sit half a cell over, between the chevrons, at y 51.
        const float lampX = std::fmod(x + 10000.0f + 32.0f, 64.0f) - 32.0f;
        const float lamp = std::hypot(lampX, y - 51);
        c = c + Hex(0x38E0FF) * (0.9f * std::exp(-lamp * lamp / 8.0f) + 0.25f * std::exp(-lamp / 7.0f));
        // The bright edge along the scene, with its glow, and a fine line below.
        const float edge = y - 4.0f;
        c = c + Hex(0xBDF4FF) * std::exp(-edge * edge / 1.5f) +
            Hex(0x2AB8FF) * (0.5f * std::exp(-std::max(0.0f, edge) / 6.0f));
        // A thin line is drawn at y 86.
        c = c + Hex(0xFF4FD8) * (0.6f * std::exp(-(y - 86) * (y - 86) / 0.8f));
        return Tone(c);
    });
    return WritePng(path, image);
}

// ------------------------------------------------------------ pixel scenes

bool MakePixelScene(const std::filesystem::path& path, int index, bool png) {
    // index runs from 1 to 6 as passed by MakePictures.
    const Image image = DrawPixelScene(index).ToImage(4);
    // The picture's file name decides between PNG and JPEG.
    return png ? WritePng(path, image, false) : WriteJpeg(path, image, kJpegQuality, false);
}

}  // namespace

// Only the file name is kept from the show's path: "a/b.png" becomes dataDir/"b.png".
std::filesystem::path InDataDir(const std::filesystem::path& dataDir, const char* showFile) {
    return dataDir / std::filesystem::path(showFile).filename();
}

bool MakePictures(const std::filesystem::path& dataDir) {
    std::error_code error;
    // create_directories succeeds if the directory already exists. Only a real error stops the
    // run, and its message is printed.
    std::filesystem::create_directories(dataDir, error);
    if (error) {
        std::fprintf(stderr, "forge: cannot create %s: %s\n", dataDir.string().c_str(),
                     error.message().c_str());
        return false;
    }
    const Fonts fonts;
    // A font that fails to load stops the run before any file is written.
    if (!fonts.Ok()) return false;
    // Each call comes before "&& ok", so every picture is still attempted after a failure, and the
    // result is false if any one failed.
    bool ok = true;
    ok = MakeLoadingScreen(InDataDir(dataDir, kLoadingScreenPicture), fonts) && ok;
    ok = MakeBumpMap(InDataDir(dataDir, kBumpMapPicture)) && ok;
    ok = MakeBlue(InDataDir(dataDir, kBluePicture)) && ok;
    const char* const scenes[] = {kC64Picture1, kC64Picture2, kC64Picture3,
                                  kC64Picture4, kC64Picture5, kC64Picture6};
    // Scenes are numbered from 1 while the array starts at 0, and each picture's extension chooses
    // its format.
    for (int i = 1; i <= 6; ++i) {
        const std::filesystem::path path = InDataDir(dataDir, scenes[i - 1]);
        ok = MakePixelScene(path, i, path.extension() == ".png") && ok;
    }
    ok = MakeDoor(InDataDir(dataDir, kDoorPicture)) && ok;
    ok = MakeStar(InDataDir(dataDir, kStarPicture)) && ok;
    ok = MakeGreets(InDataDir(dataDir, kGreetsPicture), fonts) && ok;
    ok = MakeHistory(InDataDir(dataDir, kHistoryPicture), fonts) && ok;
    ok = MakeCredits(InDataDir(dataDir, kCreditsPicture), fonts) && ok;
    ok = MakeBottom(InDataDir(dataDir, kBottomPicture)) && ok;
    return ok;
}

}  // namespace forge
