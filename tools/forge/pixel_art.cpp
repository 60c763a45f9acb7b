/*
 * Builds small palette-indexed pictures. PixelGrid provides ordered dithering, dithered colour
 * ramps, and filled rectangles, ellipses, discs, scanline polygons and Bresenham lines on a square
 * grid of palette indices. ToImage maps those indices through kPalette and enlarges the result.
 * Six scene builders start from a fresh grid and paint a full background with Paint. They then
 * layer shapes in painter's order, so later calls overwrite earlier ones, and build water
 * reflections by reading from a copy of the grid taken before the water rows are written.
 * Randomness comes from Rng objects seeded with fixed constants, and DrawPixelScene chooses a
 * scene by index.
 */
#include "forge/pixel_art.h"

#include <cmath>
#include <numbers>

namespace forge {

// Our own sixteen colours in the spirit of the 8-bit home computers: muted
// primaries, two greys and light partners for the dithered ramps.
const std::array<Rgb, 16> kPalette = {
    Hex(0x000000), Hex(0xFFFFFF), Hex(0x8E3B2E), Hex(0x6DC9D0), Hex(0x8F46A6), Hex(0x5BAE4A),
    Hex(0x3B309F), Hex(0xD8E07A), Hex(0xC06A28), Hex(0x5A4300), Hex(0xC7705F), Hex(0x454545),
    Hex(0x7A7A7A), Hex(0xA8F097), Hex(0x7C6DDE), Hex(0xB0B0B0),
};

namespace {

// Float pi for the angle maths in the coral, fan coral and sunburst code.
constexpr float kPi = std::numbers::pi_v<float>;
// Short alias for the grid's side length, used as the exclusive upper bound of every full-grid
// loop.
constexpr int kN = PixelGrid::kSize;

}  // namespace

// Ordered 4x4 Bayer dithering: the cell's threshold is (k + 0.5) / 16 for its table entry k, and
// the cell is on when share exceeds it. A share of 0 lights no cell, since the lowest threshold is
// 0.03125. A share of 1 lights every cell, since the highest is 0.96875. A share of 0.5 lights
// exactly the 8 cells with k below 8 in each tile. The & 3 masks keep negative coordinates inside
// the table too.
bool PixelGrid::Dither(int x, int y, float share) {
    static constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return (float(kBayer[y & 3][x & 3]) + 0.5f) / 16.0f < share;
}

// Spreads t over the colour list and dithers between the two neighbours it falls between. With 6
// colours and t = 0.5, scaled is 2.5, so colours[2] and colours[3] are passed to Blend with
// fraction 0.5. With t = 1, scaled is 5, and the min caps i at 4 so that i + 1 stays in range;
// Blend then gets colours[4] and colours[5] with fraction 1.
std::uint8_t PixelGrid::Ramp(int x, int y, const std::vector<std::uint8_t>& colours, float t) {
    if (colours.empty()) return kBlack;
    if (colours.size() == 1) return colours[0];
    const float scaled = Clamp01(t) * float(colours.size() - 1);
    const std::size_t i = std::min(std::size_t(scaled), colours.size() - 2);
    return Blend(x, y, colours[i], colours[i + 1], scaled - float(i));
}

// Fills the inclusive rectangle between the two corners, clipped to the grid. Nothing is drawn
// when x0 > x1 or y0 > y1, and equal corners give one-cell lines or points.
void PixelGrid::Rect(int x0, int y0, int x1, int y1, std::uint8_t colour) {
    for (int y = std::max(0, y0); y <= std::min(kSize - 1, y1); ++y)
        for (int x = std::max(0, x0); x <= std::min(kSize - 1, x1); ++x) Set(x, y, colour);
}

// Fills every cell whose centre (x + 0.5, y + 0.5) satisfies the normalised ellipse equation. The
// scanned box is padded by one cell on each side before clipping, so rounding in the int casts
// cannot miss an edge cell. A zero or negative radius draws nothing.
void PixelGrid::Ellipse(float cx, float cy, float rx, float ry, std::uint8_t colour) {
    if (rx <= 0 || ry <= 0) return;
    for (int y = std::max(0, int(cy - ry) - 1); y <= std::min(kSize - 1, int(cy + ry) + 1); ++y) {
        for (int x = std::max(0, int(cx - rx) - 1); x <= std::min(kSize - 1, int(cx + rx) + 1); ++x) {
            const float dx = (float(x) + 0.5f - cx) / rx, dy = (float(y) + 0.5f - cy) / ry;
            if (dx * dx + dy * dy <= 1.0f) Set(x, y, colour);
        }
    }
}

// Uses radius / kCellAspect cells horizontally and radius vertically, matching the scenes' own
// circle tests, which multiply dx by kCellAspect before comparing against a radius.
void PixelGrid::Disc(float cx, float cy, float radius, std::uint8_t colour) {
    Ellipse(cx, cy, radius / kCellAspect, radius, colour);
}

// Even-odd scanline fill sampled at cell centres. Fewer than three points draw nothing. For each
// row, the code collects the x positions where the polygon's edges cross the row centre, sorts
// them, and fills between the 1st and 2nd, the 3rd and 4th, and so on.
void PixelGrid::Polygon(const std::vector<Point>& points, std::uint8_t colour) {
    if (points.size() < 3) return;
    float minY = points[0].y, maxY = points[0].y;
    for (const Point& p : points) {
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // Rows run from the lowest to one past the highest vertex row, clipped to the grid; rows with
    // no crossings draw nothing.
    for (int y = std::max(0, int(minY)); y <= std::min(kSize - 1, int(maxY) + 1); ++y) {
        const float fy = float(y) + 0.5f;
        std::vector<float> crossings;
        // j trails i, so the pairs visit every edge once, including the closing edge from the last
        // point back to the first.
        for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
            const Point& a = points[i];
            const Point& b = points[j];
            // The half-open test counts a vertex lying exactly on the row centre for only one of
            // its two edges. It also skips horizontal edges, so the division never sees b.y ==
            // a.y.
            if ((a.y > fy) != (b.y > fy)) crossings.push_back(a.x + (fy - a.y) * (b.x - a.x) / (b.y - a.y));
        }
        std::sort(crossings.begin(), crossings.end());
        for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
            // Covers the cells whose centres x + 0.5 lie between the two crossings. For crossings
            // 10.2 and 14.7, x runs from ceil(9.7) = 10 to floor(14.2) = 14.
            for (int x = std::max(0, int(std::ceil(crossings[k] - 0.5f)));
                 x <= std::min(kSize - 1, int(std::floor(crossings[k + 1] - 0.5f))); ++x)
                Set(x, y, colour);
        }
    }
}

// Integer Bresenham line for every octant, with both endpoints drawn. dy is kept negative, so one
// error term handles both axes. Tracing (0,0) to (3,1): dx = 3, dy = -1, error starts at 2, and
// the cells set are (0,0), (1,0), (2,1), (3,1).
void PixelGrid::Line(int x0, int y0, int x1, int y1, std::uint8_t colour) {
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int stepX = x0 < x1 ? 1 : -1, stepY = y0 < y1 ? 1 : -1;
    int error = dx + dy;
    for (;;) {
        Set(x0, y0, colour);
        if (x0 == x1 && y0 == y1) break;
        const int twice = 2 * error;
        // Step in x when the doubled error has not fallen below dy, and in y when it has not
        // exceeded dx; both can happen in one pass, giving a diagonal step.
        if (twice >= dy) {
            error += dy;
            x0 += stepX;
        }
        if (twice <= dx) {
            error += dx;
            y0 += stepY;
        }
    }
}

// Looks up each index in the sixteen-entry palette; the & 15 keeps any larger index inside the
// array. The small image is then passed to Enlarge with the same block size for both axes.
Image PixelGrid::ToImage(int block) const {
    Image small(kSize, kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) small.At(x, y) = kPalette[Get(x, y) & 15];
    return Enlarge(small, block, block);
}

namespace {

// A round tree crown with a lit upper-left side, on a short trunk.
void Tree(PixelGrid& g, float cx, float baseY, float size, std::uint8_t dark, std::uint8_t light) {
    // Trunk three cells wide, centred on cx, running from the base up 0.6 * size rows.
    g.Rect(int(cx) - 1, int(baseY - size * 0.6f), int(cx) + 1, int(baseY), kBrown);
    // The crown centre sits 1.2 * size rows above the base, so the crown's lower edge overlaps the
    // trunk top.
    const float cy = baseY - size * 1.2f;
    // A slightly larger black disc drawn first leaves a black outline of about 1.5 cells around
    // the crown.
    g.Disc(cx, cy, size + 1.5f, kBlack);
    g.Disc(cx, cy, size, dark);
    g.PaintWhere(
        [&](int x, int y) {
            const float dx = (float(x) + 0.5f - cx) * PixelGrid::kCellAspect, dy = float(y) + 0.5f - cy;
            // Only crown cells on the upper-left side of the line dx + dy = -size / 4 are
            // lightened; for size 14, that cut is at dx + dy < -3.5.
            return dx * dx + dy * dy <= size * size && (dx + dy) < -size * 0.25f;
        },
        [&](int x, int y, std::uint8_t) { return PixelGrid::Blend(x, y, dark, light, 0.75f); });
}

// A pine tree silhouette: stacked triangles.
void Pine(PixelGrid& g, float cx, float baseY, float height, std::uint8_t colour) {
    // One-cell-wide trunk over the lowest 15% of the height.
    g.Rect(int(cx), int(baseY - height * 0.15f), int(cx), int(baseY), colour);
    // Four triangles, each starting 0.2 * height lower and 0.35 * height tall, so neighbouring
    // layers overlap. Half-widths grow from 0.18 to 0.39 of the height, and the + 0.5 centres each
    // apex on cell cx.
    const int layers = 4;
    for (int i = 0; i < layers; ++i) {
        const float top = baseY - height + float(i) * height * 0.2f;
        const float bottom = top + height * 0.35f;
        const float half = (0.18f + 0.07f * float(i)) * height / PixelGrid::kCellAspect;
        g.Polygon({{cx + 0.5f, top}, {cx + 0.5f + half, bottom}, {cx + 0.5f - half, bottom}}, colour);
    }
}

// ---------------------------------------------------------------- scene 1
// A mountain lake at dusk: a striped setting sun, snowy peaks, pines on the
// shore and the whole sky again, rippled, in the water.
PixelGrid MountainLake() {
    PixelGrid g;
    // Row where the water begins; everything above it is sky and land, everything from it down is
    // reflection.
    const int shore = 156;
    const std::vector<std::uint8_t> sky = {kBlue, kBlue, kPurple, kLightRed, kOrange, kYellow};
    // The ramp reaches its last colour at row shore - 4; rows below that give t above 1, which
    // Ramp clamps.
    g.Paint([&](int x, int y) { return PixelGrid::Ramp(x, y, sky, float(y) / float(shore - 4)); });

    // Seventy stars in the top 49 rows, about 30% of them white.
    Rng rng(11);
    for (int i = 0; i < 70; ++i) {
        const int x = rng.Int(0, kN - 1), y = rng.Int(0, 48);
        g.Set(x, y, rng.Uniform() < 0.3f ? kWhite : kLightBlue);
    }

    // The sun, with the bands of a retro sunset cut through its lower half.
    const float sunX = 172, sunY = 104, sunR = 34;
    // Stripes begin 14 rows above the sun's centre; rows above that are solid sun.
    const float stripesFrom = sunY - 14;
    g.PaintWhere(
        [&](int x, int y) {
            const float dx = (float(x) + 0.5f - sunX) * PixelGrid::kCellAspect, dy = float(y) + 0.5f - sunY;
            if (dx * dx + dy * dy > sunR * sunR) return false;
            if (float(y) < stripesFrom) return true;
            const int k = int(float(y) - stripesFrom);
            // k counts rows below stripesFrom. A row is kept when k % 8 >= 1 + k / 9, so cut rows
            // per 8-row band widen as the stripes go down. For k in 0..8 only k % 8 == 0 is cut;
            // from k = 27 the values 0 to 3 are cut, letting more sky through.
            return (k % 8) >= 1 + k / 9;
        },
        [&](int x, int y, std::uint8_t) {
            // The sun's colour ramps from white at its top row to orange at its bottom row, over
            // the full diameter.
            return PixelGrid::Ramp(x, y, {kWhite, kYellow, kYellow, kOrange},
                                   (float(y) - (sunY - sunR)) / (2 * sunR));
        });

    // Long thin clouds, lit from below.
    struct Streak {
        int y, x0, x1;
        std::uint8_t body, rim;
    };
    for (const Streak& s : {Streak{34, 10, 120, kPurple, kLightRed}, Streak{42, 150, 250, kPurple, kLightRed},
                            Streak{66, 0, 70, kLightRed, kOrange}, Streak{78, 110, 236, kPurple, kOrange},
                            Streak{96, 30, 130, kPurple, kYellow}}) {
        for (int x = s.x0; x <= s.x1; ++x) {
            // edge grows by 1/24 per cell from either end, so each streak tapers over about 24
            // cells. Its three rows get decreasing dither shares, so the rim row is the thinnest.
            const float edge = std::min(float(x - s.x0), float(s.x1 - x)) / 24.0f;
            if (PixelGrid::Dither(x, s.y, edge + 0.2f)) g.Set(x, s.y, s.body);
            if (PixelGrid::Dither(x, s.y + 1, edge)) g.Set(x, s.y + 1, s.body);
            if (PixelGrid::Dither(x, s.y + 2, edge * 0.8f)) g.Set(x, s.y + 2, s.rim);
        }
    }

    // Far range: peaks joined by jagged ridges, lit from the sun's side.
    const std::vector<Point> peaks = {{-10, 120}, {22, 80},   {50, 106}, {84, 66},   {116, 102},
                                      {140, 90},  {172, 124}, {210, 74}, {240, 100}, {266, 90}};
    // y grows downward, so a summit is a point with a smaller y than both neighbours. With these
    // peaks that gives four summits, so tops[0] below always exists.
    std::vector<Point> tops;  // the summits: higher than both neighbours
    for (std::size_t i = 1; i + 1 < peaks.size(); ++i)
        if (peaks[i].y < peaks[i - 1].y && peaks[i].y < peaks[i + 1].y) tops.push_back(peaks[i]);
    // Ridge height at x: a linear mix of the two peaks bracketing x, plus 3 * (noise - 0.5) for a
    // jagged edge. An x outside the peaks' span falls back to row 200.
    auto ridge = [&](float x) {
        for (std::size_t i = 0; i + 1 < peaks.size(); ++i) {
            if (x >= peaks[i].x && x <= peaks[i + 1].x) {
                const float t = (x - peaks[i].x) / (peaks[i + 1].x - peaks[i].x);
                return Mix(peaks[i].y, peaks[i + 1].y, t) + 3.0f * (ValueNoise(x * 0.3f, 0, 7) - 0.5f);
            }
        }
        return 200.0f;
    };
    // The summit nearest in x; on a tie the earlier one in tops is kept.
    auto summitOf = [&](float x) {
        Point best = tops[0];
        for (const Point& p : tops)
            if (std::abs(p.x - x) < std::abs(best.x - x)) best = p;
        return best;
    };
    for (int x = 0; x < kN; ++x) {
        const float top = ridge(float(x) + 0.5f);
        const Point summit = summitOf(float(x));
        for (int y = int(top); y < shore; ++y) {
            // Faces right of a line running down from each summit catch the
            // low sun on the right; the others are in shadow.
            const float jag = 4.0f * (ValueNoise(float(y) * 0.25f, float(x) * 0.02f, 8) - 0.5f);
            // The boundary between lit and shaded faces leans 0.35 cells right per row below the
            // summit, with jag adding noise.
            const bool lit = float(x) - summit.x > (float(y) - summit.y) * 0.35f + jag;
            std::uint8_t c = lit ? PixelGrid::Blend(x, y, kPurple, kLightRed, 0.2f) : kBlue;
            // Snow covers rows from the ridge down to 16 rows below the nearest summit, plus 5
            // times a noise value.
            const float snowLine = summit.y + 16 + 5 * ValueNoise(float(x) * 0.3f, 1, 9);
            if (float(y) < snowLine)
                c = lit ? PixelGrid::Blend(x, y, kWhite, kLightGrey, 0.3f)
                        : PixelGrid::Blend(x, y, kLightBlue, kPurple, 0.3f);
            // The range fades into haze towards the water.
            if (float(y) > shore - 24 && PixelGrid::Dither(x, y, (float(y) - float(shore - 24)) / 40.0f))
                c = kBlue;
            g.Set(x, y, c);
        }
    }
    // Near hills at both sides, dark against the glow.
    for (int x = 0; x < kN; ++x) {
        // Two sloping hill lines: the left one sinks with x, the right one sinks as x moves left.
        // The min keeps whichever is higher on screen, so hills frame both edges. At x = 0, left
        // gives row 122.
        const float left = 122 + float(x) * 0.55f + 4 * std::sin(float(x) * 0.2f);
        const float right = 126 + float(kN - x) * 0.5f + 3 * std::sin(float(x) * 0.27f);
        const float top = std::min(left, right);
        for (int y = int(top); y < shore; ++y) g.Set(x, y, PixelGrid::Blend(x, y, kBlack, kBlue, 0.2f));
    }

    // The lake: the sky and the mountains mirrored, broken into ripples.
    const PixelGrid above = g;
    // Maps each sky and mountain colour one step darker for the reflection; colours not listed
    // pass through unchanged.
    auto darker = [](std::uint8_t c) -> std::uint8_t {
        switch (c) {
            case kWhite:
                return kYellow;
            case kLightGrey:
                return kLightBlue;
            case kLightBlue:
                return kBlue;
            case kPurple:
                return kBlue;
            case kLightRed:
                return kPurple;
            case kBlue:
                return kBlue;
            default:
                return c;
        }
    };
    for (int y = shore; y < kN; ++y) {
        const float distance = float(y - shore);
        // Sideways ripple shift: a sine over rows whose amplitude grows from 0.5 cells at the
        // shore by 0.03 per row, rounded to whole cells.
        const int wobble = int(std::lround(std::sin(float(y) * 1.3f) * (0.5f + distance * 0.03f)));
        // Mirrors about the shoreline: row shore reads row shore - 1, row shore + 1 reads row
        // shore - 2, and so on, clamped at row 0.
        const int sourceY = std::max(0, 2 * shore - y - 1);
        for (int x = 0; x < kN; ++x) {
            std::uint8_t c = darker(above.Get(x + wobble, sourceY));
            // A few bright ripple lines and the sun's glitter beneath it.
            const float ripple = ValueNoise(float(x) * 0.1f, float(y) * 0.8f, 3);
            // Sparse bright ripple lines on even rows only, where the noise is above 0.86.
            if (ripple > 0.86f && y % 2 == 0)
                c = (c == kBlue) ? kLightBlue : (c == kOrange ? kYellow : kLightRed);
            // Glitter under the sun: a column centred on sunX that widens by 0.22 cells per row
            // away from the shore, on every third row.
            if (std::abs(float(x) - sunX) < 8 + distance * 0.22f && ripple > 0.5f && (y % 3) == 0)
                c = ripple > 0.75f ? kWhite : kYellow;
            g.Set(x, y, c);
        }
    }
    // A two-row black shoreline covering the seam between land and reflection.
    g.Rect(0, shore - 1, kN - 1, shore, kBlack);
    // Pines along both shores and a little boat.
    Rng trees(5);
    // The first seven pines go on the left shore, the last seven on the right, with heights from
    // 22 to 44.
    for (int i = 0; i < 14; ++i) {
        const float x = i < 7 ? trees.Range(0, 62) : trees.Range(196, 256);
        Pine(g, x, float(shore), trees.Range(22, 44), kBlack);
    }
    // A boat: hull, mast, grey sail and a blue wake line, drawn last so they sit over the water
    // and the pines.
    g.Polygon({{92, 190}, {120, 190}, {116, 195}, {96, 195}}, kBlack);
    g.Rect(105, 176, 105, 189, kBlack);
    g.Polygon({{106, 177}, {116, 188}, {106, 188}}, kLightGrey);
    g.Rect(94, 196, 118, 196, kBlue);
    return g;
}

// ---------------------------------------------------------------- scene 2
// A city skyline at night under a full moon, its lights doubled in the harbour.
PixelGrid CityNight() {
    PixelGrid g;
    const int quay = 196;
    g.Paint([&](int x, int y) {
        // Raising t to the power 1.6 keeps the dark colours over more of the upper sky. The 1.05
        // factor lets the ramp reach its last colour slightly above the quay, at about t = 0.97.
        const float t = float(y) / float(quay);
        return PixelGrid::Ramp(x, y, {kBlack, kBlue, kBlue, kPurple, kLightRed}, std::pow(t, 1.6f) * 1.05f);
    });
    Rng rng(22);
    // 150 stars in the upper 111 rows: 20% white, 40% light grey, the rest grey.
    for (int i = 0; i < 150; ++i) {
        const int x = rng.Int(0, kN - 1), y = rng.Int(0, 110);
        const float r = rng.Uniform();
        g.Set(x, y, r < 0.2f ? kWhite : r < 0.6f ? kLightGrey : kGrey);
    }
    for (int i = 0; i < 6; ++i) {  // a few bright ones with a cross
        // The 8- and 6-cell margins keep each cross's one-cell arms inside the grid.
        const int x = rng.Int(8, kN - 8), y = rng.Int(6, 70);
        g.Set(x, y, kWhite);
        g.Set(x - 1, y, kLightBlue);
        g.Set(x + 1, y, kLightBlue);
        g.Set(x, y - 1, kLightBlue);
        g.Set(x, y + 1, kLightBlue);
    }

    // The moon, shaded on its right, with craters and a faint halo.
    const float moonX = 196, moonY = 50, moonR = 26;
    // Halo: a ring from the moon's radius out to 7 cells beyond it. The blue dither share is 0.7
    // at the inner edge and falls to 0 at the outer edge; other cells keep their old colour.
    g.PaintWhere(
        [&](int x, int y) {
            const float dx = (float(x) + 0.5f - moonX) * PixelGrid::kCellAspect, dy = float(y) + 0.5f - moonY;
            const float d = std::sqrt(dx * dx + dy * dy);
            return d > moonR && d < moonR + 7;
        },
        [&](int x, int y, std::uint8_t old) {
            const float dx = (float(x) + 0.5f - moonX) * PixelGrid::kCellAspect, dy = float(y) + 0.5f - moonY;
            const float d = std::sqrt(dx * dx + dy * dy);
            return PixelGrid::Dither(x, y, (moonR + 7 - d) / 10.0f) ? std::uint8_t(kBlue) : old;
        });
    // The moon disc covers the inner side of the halo, so the halo must be drawn first.
    g.Disc(moonX, moonY, moonR, kLightGrey);
    g.PaintWhere(
        [&](int x, int y) {
            const float dx = (float(x) + 0.5f - moonX) * PixelGrid::kCellAspect, dy = float(y) + 0.5f - moonY;
            // Shades the moon cells whose projection onto (0.8, -0.6), right and up on screen,
            // exceeds 0.45 of the radius.
            return dx * dx + dy * dy <= moonR * moonR && (dx * 0.8f - dy * 0.6f) > moonR * 0.45f;
        },
        [&](int x, int y, std::uint8_t) { return PixelGrid::Blend(x, y, kLightGrey, kGrey, 0.6f); });
    // Five crater discs; the one at x 194 is smaller.
    for (const Point& c : std::vector<Point>{{189, 42}, {202, 60}, {186, 60}, {204, 40}, {194, 52}})
        g.Disc(c.x, c.y, c.x == 194 ? 2.5f : 4.0f, kGrey);
    g.Disc(186, 38, 3, kWhite);

    // Far buildings: grey blocks with a few dim windows.
    Rng city(7);
    // Starting at x = -4 lets the first block run off the left edge. Each block's width plus a gap
    // of 0 to 3 cells moves x on until it passes the grid.
    for (int x = -4; x < kN;) {
        const int w = city.Int(10, 20), top = city.Int(92, 140);
        g.Rect(x, top, x + w - 1, quay, kDarkGrey);
        for (int wy = top + 4; wy < quay - 4; wy += 6)
            for (int wx = x + 2; wx < x + w - 2; wx += 4)
                if (city.Uniform() < 0.25f) g.Rect(wx, wy, wx + 1, wy + 2, kBrown);
        // The same city Rng feeds these far blocks and the near windows below, so any change in
        // draws here changes every later window.
        x += w + city.Int(0, 3);
    }
    // Near buildings: black with lit windows, a tall tower with a red light,
    // a stepped crown and a neon sign.
    struct Tower {
        int x0, x1, top;
    };
    // Near buildings as inclusive x spans with their top rows; the {74, 92, 78} entry is the tall
    // tower that gets the spire below.
    const std::vector<Tower> towers = {{0, 22, 128},    {24, 40, 108},  {44, 70, 140},   {74, 92, 78},
                                       {96, 118, 122},  {122, 150, 96}, {154, 170, 134}, {174, 200, 110},
                                       {204, 220, 142}, {224, 255, 116}};
    for (const Tower& t : towers) {
        g.Rect(t.x0, t.top, t.x1, quay, kBlack);
        for (int wy = t.top + 5; wy < quay - 5; wy += 6) {
            for (int wx = t.x0 + 2; wx + 1 < t.x1 - 1; wx += 4) {
                const float r = city.Uniform();
                // Each window slot draws one number, even when the slot stays dark: 42% yellow, 8%
                // light blue, 6% orange, 44% unlit.
                const std::uint8_t c = r < 0.42f   ? kYellow
                                       : r < 0.5f  ? kLightBlue
                                       : r < 0.56f ? kOrange
                                                   : kBlack;
                if (c != kBlack) g.Rect(wx, wy, wx + 1, wy + 2, c);
            }
        }
    }
    // The tall tower's spire and stepped crown.
    g.Rect(77, 68, 89, 78, kBlack);
    g.Rect(80, 58, 86, 68, kBlack);
    g.Rect(83, 30, 83, 58, kDarkGrey);
    g.Set(83, 29, kRed);
    g.Set(82, 29, kLightRed);
    g.Set(84, 29, kLightRed);
    g.Set(83, 28, kLightRed);
    // Neon sign on the wide building.
    g.Rect(126, 102, 146, 110, kBlack);
    for (int x = 126; x <= 146; ++x) {
        g.Set(x, 102, kLightRed);
        g.Set(x, 110, kLightRed);
    }
    g.Rect(126, 102, 126, 110, kLightRed);
    g.Rect(146, 102, 146, 110, kLightRed);
    for (int x = 129; x <= 143; x += 3) g.Rect(x, 105, x + 1, 107, kCyan);
    // Rooftop water tanks and antennas.
    g.Rect(30, 100, 36, 108, kBlack);
    g.Rect(32, 96, 34, 100, kBlack);
    g.Rect(186, 96, 186, 110, kDarkGrey);
    g.Rect(240, 104, 240, 116, kDarkGrey);
    g.Set(240, 103, kRed);

    // The quay with its lamps.
    g.Rect(0, quay, kN - 1, quay + 2, kDarkGrey);
    for (int x = 10; x < kN; x += 36) {
        g.Rect(x, quay - 10, x, quay - 1, kGrey);
        g.Rect(x - 1, quay - 12, x + 1, quay - 11, kYellow);
    }
    // The harbour: the lit windows and the moon mirrored, in broken streaks.
    const PixelGrid above = g;
    for (int y = quay + 3; y < kN; ++y) {
        const float depth = float(y - quay) / float(kN - quay);
        for (int x = 0; x < kN; ++x) {
            // Base water darkens from blue to black with depth.
            std::uint8_t c = PixelGrid::Ramp(x, y, {kBlue, kBlack}, depth * 0.9f + 0.05f);
            const int wobble = int(std::lround(2.0f * std::sin(float(y) * 0.9f + float(x) * 0.05f)));
            // Mirror row: y = quay + 3 reads row quay - 3, with a wobble of up to 2 cells that
            // varies with both x and y.
            const std::uint8_t src = above.Get(x + wobble, 2 * quay - y);
            // Only light-emitting colours reflect. Skipping every third row and low-noise cells
            // breaks each reflection into streaks.
            const bool bright = src == kYellow || src == kLightBlue || src == kOrange || src == kLightRed ||
                                src == kCyan || src == kRed;
            if (bright && y % 3 != 2 && ValueNoise(float(x) * 0.3f, float(y) * 0.6f, 9) > 0.35f) c = src;
            g.Set(x, y, c);
        }
    }
    return g;
}

// ---------------------------------------------------------------- scene 3
// Deep space: a ringed planet lit from the upper left, a small blue moon, a
// nebula, stars and a little rocket.

// Nebula: a purple and blue cloud in a diagonal band.
void SpaceNebula(PixelGrid& g) {
    g.Paint([&](int x, int y) {
        // A Gaussian band around the line y = 0.8x + 20, with scale 70: it is 1 on that line and
        // fades on both sides. At x = 100, the band peaks at y = 100.
        const float band = std::exp(-std::pow((float(x) * 0.8f - float(y) + 20.0f) / 70.0f, 2.0f));
        const float n = Fbm(float(x) * 0.025f, float(y) * 0.03f, 4, 31) * band;
        // Fbm values under 0.22 leave empty space. Above that, the ramp is stretched by 3.2, so
        // the top colour is reached at about 0.53.
        if (n < 0.22f) return std::uint8_t(kBlack);
        return PixelGrid::Ramp(x, y, {kBlack, kBlue, kPurple, kLightBlue}, (n - 0.22f) * 3.2f);
    });
}

// Scattered stars, and a few bright ones with crosses.
void SpaceStars(PixelGrid& g) {
    // 260 stars, then seven bright ones whose arms are 3 cells long: light blue next to the
    // centre, blue further out.
    Rng rng(33);
    for (int i = 0; i < 260; ++i) {
        const int x = rng.Int(0, kN - 1), y = rng.Int(0, kN - 1);
        const float r = rng.Uniform();
        g.Set(x, y, r < 0.15f ? kWhite : r < 0.4f ? kLightGrey : r < 0.6f ? kLightBlue : kGrey);
    }
    for (int i = 0; i < 7; ++i) {
        // The 10-cell margin keeps each 3-cell arm inside the grid.
        const int x = rng.Int(10, kN - 10), y = rng.Int(10, kN - 10);
        for (int k = 1; k <= 3; ++k) {
            const std::uint8_t c = k == 1 ? kLightBlue : kBlue;
            g.Set(x - k, y, c);
            g.Set(x + k, y, c);
            g.Set(x, y - k, c);
            g.Set(x, y + k, c);
        }
        g.Set(x, y, kWhite);
    }
}

// The scene's light, from the upper left.
constexpr float kSpaceLightX = -0.55f, kSpaceLightY = -0.6f, kSpaceLightZ = 0.58f;

// The ringed planet: where it sits and the ring's tilt.
struct RingedPlanet {
    // Planet centre and vertical radius in cells; the light vector is close to unit length, so the
    // dot products below stay roughly within -1 to 1.
    static constexpr float px = 104, py = 146, radius = 70;
    static constexpr float lx = kSpaceLightX, ly = kSpaceLightY, lz = kSpaceLightZ;
    static constexpr float tilt = -0.22f;  // the ring's tilt, radians
    // Horizontal radius in cells, matching Disc's horizontal scaling.
    const float rx = radius / PixelGrid::kCellAspect;
    const float ct = std::cos(tilt), st = std::sin(tilt);

    // The ring's radius at a cell, in planet radii, and whether the cell lies
    // on its near half.
    float RingAt(int x, int y, bool& front) const {
        // Converts a cell into planet-radius units, with x scaled by kCellAspect. It rotates by
        // the tilt into ring axes a and b, then stretches b by 1 / 0.28, so the ring is flattened
        // to an ellipse. q is the elliptical distance from the centre.
        const float u = (float(x) + 0.5f - px) * PixelGrid::kCellAspect / radius;
        const float v = (float(y) + 0.5f - py) / radius;
        const float a = u * ct + v * st, b = -u * st + v * ct;
        const float q = std::sqrt(a * a + (b / 0.28f) * (b / 0.28f));
        // Cells on the positive b side of the rotated axis count as the near half.
        front = b > 0;
        return q;
    }
    // The ring's colour at radius q, or -1 off the ring and in its gap.
    static int RingColour(int x, int y, float q) {
        // Bands by distance: inner dithered grey from 1.3, light grey to 1.62, an empty gap from
        // 1.62 to 1.68, a dithered bright band to 1.85, then a grey outer edge to 2.05. For
        // example, q = 1.5 is light grey and q = 1.65 falls in the gap.
        if (q < 1.3f || q > 2.05f) return -1;
        if (q > 1.62f && q < 1.68f) return -1;  // the gap
        if (q < 1.45f) return PixelGrid::Blend(x, y, kGrey, kLightGrey, 0.5f);
        if (q < 1.62f) return kLightGrey;
        if (q < 1.85f) return PixelGrid::Blend(x, y, kLightGrey, kWhite, 0.5f);
        return kGrey;
    }

    // Scans the whole grid and sets only ring cells whose half matches nearHalf.
    void DrawRingHalf(PixelGrid& g, bool nearHalf) const {
        for (int y = 0; y < kN; ++y) {
            for (int x = 0; x < kN; ++x) {
                bool front = false;
                const int c = RingColour(x, y, RingAt(x, y, front));
                if (front == nearHalf && c >= 0) g.Set(x, y, std::uint8_t(c));
            }
        }
    }

    // The banded ball, shaded towards its night side.
    void DrawBody(PixelGrid& g) const {
        // Ten latitude bands, listed from top to bottom of the ball.
        const std::vector<std::uint8_t> bands = {kOrange, kYellow, kLightRed, kOrange, kBrown,
                                                 kYellow, kOrange, kLightRed, kYellow, kOrange};
        auto shadowOf = [](std::uint8_t c) -> std::uint8_t {
            switch (c) {
                case kYellow:
                    return kOrange;
                case kOrange:
                    return kBrown;
                case kLightRed:
                    return kRed;
                case kBrown:
                    return kDarkGrey;
                default:
                    return kBlack;
            }
        };
        for (int y = 0; y < kN; ++y) {
            for (int x = 0; x < kN; ++x) {
                const float nx = (float(x) + 0.5f - px) / rx, ny = (float(y) + 0.5f - py) / radius;
                const float r2 = nx * nx + ny * ny;
                if (r2 > 1.0f) continue;
                // nz is the sphere's height above the screen at this cell; light is the dot
                // product of the surface normal with the light vector.
                const float nz = std::sqrt(1.0f - r2);
                const float light = nx * lx + ny * ly + nz * lz;
                // Latitude follows the ring's tilt, with a small sine wobble that makes the bands
                // wavy. Latitude -1 to 1 maps to bands 0 to 9; latitude 0 gives band 5, yellow.
                const float latitude = ny * ct - nx * st * 0.6f + 0.025f * std::sin(nx * 7.0f + ny * 3.0f);
                const std::size_t band =
                    std::size_t(std::clamp((latitude + 1.0f) * 0.5f, 0.0f, 0.999f) * float(bands.size()));
                const std::uint8_t base = bands[band];
                std::uint8_t c = base;
                // Night side below -0.05 is black. From -0.05 to 0.25, two nested blends run black
                // to the band's shadow colour, then on to the band colour. Above 0.88, yellow
                // bands gain a white highlight that reaches a share of about 0.7 at light 1.
                if (light < -0.05f) {
                    c = kBlack;
                } else if (light < 0.25f) {
                    c = PixelGrid::Blend(
                        x, y,
                        PixelGrid::Blend(x, y, kBlack, shadowOf(base), Clamp01((light + 0.05f) / 0.15f)),
                        base, Clamp01((light - 0.1f) / 0.15f));
                } else if (light > 0.88f && base == kYellow) {
                    c = PixelGrid::Blend(x, y, kYellow, kWhite, (light - 0.88f) * 6);
                }
                g.Set(x, y, c);
            }
        }
    }

    // The ring's far half first, then the planet, then the near half.
    void Draw(PixelGrid& g) const {
        // Painter's order: the planet body hides the far ring half behind it, and the near half
        // crosses in front.
        DrawRingHalf(g, false);
        DrawBody(g);
        DrawRingHalf(g, true);
    }
};

// A small cold moon in the same light.
void ColdMoon(PixelGrid& g) {
    const float mx = 214, my = 52, mr = 18;
    const float lx = kSpaceLightX, ly = kSpaceLightY, lz = kSpaceLightZ;
    for (int y = 0; y < kN; ++y) {
        for (int x = 0; x < kN; ++x) {
            const float nx = (float(x) + 0.5f - mx) * PixelGrid::kCellAspect / mr,
                        ny = (float(y) + 0.5f - my) / mr;
            const float r2 = nx * nx + ny * ny;
            if (r2 > 1.0f) continue;
            // Same light as the planet. The ramp input is light * 0.9 + 0.2, so light at or below
            // about -0.22 gives black, and light of 0.89 or more gives white.
            const float light = nx * lx + ny * ly + std::sqrt(1.0f - r2) * lz;
            g.Set(x, y,
                  PixelGrid::Ramp(x, y, {kBlack, kBlue, kLightBlue, kCyan, kWhite}, light * 0.9f + 0.2f));
        }
    }
    // Two small surface spots drawn over the shading.
    g.Disc(210, 58, 3.5f, kBlue);
    g.Disc(219, 46, 2.5f, kLightBlue);
}

// A rocket heading left, trailing flame.
void Rocket(PixelGrid& g) {
    // The nose is at (rx0, ry0), pointing left; the body runs 26 cells to the right of the nose
    // cone.
    const int rx0 = 186, ry0 = 206;
    g.Polygon({{float(rx0), float(ry0)}, {float(rx0 + 8), float(ry0 - 5)}, {float(rx0 + 8), float(ry0 + 5)}},
              kRed);
    // Light grey hull with its lower three rows grey, a cyan porthole with a white glint, and two
    // red fins at the tail.
    g.Rect(rx0 + 8, ry0 - 5, rx0 + 34, ry0 + 4, kLightGrey);
    g.Rect(rx0 + 8, ry0 + 2, rx0 + 34, ry0 + 4, kGrey);
    g.Disc(float(rx0 + 16), float(ry0 - 1), 3.0f, kCyan);
    g.Set(rx0 + 15, ry0 - 2, kWhite);
    g.Polygon({{float(rx0 + 26), float(ry0 - 5)},
               {float(rx0 + 36), float(ry0 - 13)},
               {float(rx0 + 35), float(ry0 - 5)}},
              kRed);
    g.Polygon({{float(rx0 + 26), float(ry0 + 5)},
               {float(rx0 + 36), float(ry0 + 13)},
               {float(rx0 + 35), float(ry0 + 5)}},
              kRed);
    // Flame over 16 columns behind the tail. The half-height starts at 4 and drops by one every 4
    // columns. Cells within half of that height form a white core for the first 5 columns, then
    // yellow, with orange outside. The dither share falls from 1.2 to about 0.26, so the flame
    // thins out.
    for (int i = 0; i < 16; ++i) {
        const int half = std::max(0, 4 - i / 4);
        for (int dy = -half; dy <= half; ++dy) {
            const float share = 1.0f - float(i) / 16.0f;
            const std::uint8_t c = std::abs(dy) <= half / 2 ? (i < 5 ? kWhite : kYellow) : kOrange;
            if (PixelGrid::Dither(rx0 + 35 + i, ry0 + dy, share + 0.2f)) g.Set(rx0 + 35 + i, ry0 + dy, c);
        }
    }
}

PixelGrid SpaceScene() {
    // Layer order matters: nebula, then stars over it, then the planet, moon and rocket covering
    // both.
    PixelGrid g;
    SpaceNebula(g);
    SpaceStars(g);
    RingedPlanet{}.Draw(g);
    ColdMoon(g);
    Rocket(g);
    return g;
}

// ---------------------------------------------------------------- scene 4
// A castle on a green hill under a bright sky with clouds.
PixelGrid CastleScene() {
    PixelGrid g;
    g.Paint([&](int x, int y) {
        // Sky ramp that reaches cyan at row 150, just above the hills.
        return PixelGrid::Ramp(x, y, {kBlue, kLightBlue, kLightBlue, kCyan}, float(y) / 150.0f);
    });
    // Clouds: heaps of discs, white on top and grey underneath.
    auto cloud = [&](float cx, float cy, float size) {
        // Puff offsets are in units of size. Grey discs go first; smaller white discs shifted 1
        // left and 2 up leave grey along the undersides. A grey bar then flattens the base.
        const std::vector<Point> puffs = {{-1.6f, 0.3f}, {-0.8f, -0.3f}, {0, -0.6f},
                                          {0.9f, -0.2f}, {1.7f, 0.35f},  {0.2f, 0.3f}};
        for (const Point& p : puffs) g.Disc(cx + p.x * size, cy + p.y * size, size * 0.85f, kLightGrey);
        for (const Point& p : puffs) g.Disc(cx + p.x * size - 1, cy + p.y * size - 2, size * 0.7f, kWhite);
        g.Rect(int(cx - 2.3f * size), int(cy + size * 0.6f), int(cx + 2.4f * size), int(cy + size * 1.1f),
               kLightGrey);
    };
    cloud(50, 40, 9);
    cloud(190, 26, 7);
    cloud(236, 74, 5);
    cloud(120, 66, 4);
    // Birds.
    for (const Point& b : std::vector<Point>{{70, 70}, {80, 64}, {92, 72}, {168, 50}}) {
        const int x = int(b.x), y = int(b.y);
        g.Set(x - 2, y - 1, kBlack);
        g.Set(x - 1, y, kBlack);
        g.Set(x, y + 1, kBlack);
        g.Set(x + 1, y, kBlack);
        g.Set(x + 2, y - 1, kBlack);
    }
    // Far hills, then the castle hill, then the near meadow.
    for (int x = 0; x < kN; ++x) {
        // Far hills, then the castle hill, then the meadow, each drawn over the previous one in
        // the same column.
        const float far = 150 + 10 * std::sin(float(x) * 0.03f + 1.0f) + 5 * std::sin(float(x) * 0.09f);
        for (int y = int(far); y < kN; ++y) g.Set(x, y, PixelGrid::Blend(x, y, kLightBlue, kGreen, 0.5f));
        // The castle hill is a parabola: row 150 at x = 128, dropping to row 210 at the edges. Its
        // right half is shaded 0.3 further along the ramp.
        const float hill = 150 + std::pow(std::abs(float(x) - 128.0f) / 128.0f, 2.0f) * 60.0f;
        for (int y = int(hill); y < kN; ++y) {
            const float shade = Clamp01((float(y) - hill) / 40.0f);
            g.Set(x, y, PixelGrid::Ramp(x, y, {kLightGreen, kGreen}, shade + (float(x) > 128 ? 0.3f : 0.0f)));
        }
        const float meadow = 214 + 8 * std::sin(float(x) * 0.04f + 2.0f);
        for (int y = int(meadow); y < kN; ++y)
            g.Set(x, y, PixelGrid::Blend(x, y, kGreen, kLightGreen, 0.12f));
    }
    // Stone walls: bricks with a lit left side and a shaded right side.
    auto wall = [&](int x0, int y0, int x1, int y1) {
        // Brick fill. The left 3 columns are light and the right 3 are dark; on walls narrower
        // than 6, dark wins. Mortar falls on every fourth row and on every eighth column, shifted
        // by 4 on odd brick rows to stagger the joints. The dark edge is left without mortar.
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                std::uint8_t c = kGrey;
                if (x - x0 < 3) c = kLightGrey;
                if (x1 - x < 3) c = kDarkGrey;
                const int row = (y - y0) / 4;
                const bool mortar = (y - y0) % 4 == 3 || ((x - x0 + (row % 2) * 4) % 8) == 0;
                if (mortar && c != kDarkGrey) c = PixelGrid::Blend(x, y, c, kDarkGrey, 0.5f);
                g.Set(x, y, c);
            }
        }
    };
    auto battlements = [&](int x0, int x1, int top) {
        // Merlons 4 cells wide, every 6 cells, standing 4 rows above top.
        for (int x = x0; x <= x1; x += 6) wall(x, top - 4, std::min(x + 3, x1), top - 1);
    };
    auto roof = [&](int x0, int x1, int base, int height) {
        // The roof triangle's apex is at the span's centre, with eaves 2 cells out on the left and
        // 3 on the right.
        const float cx = 0.5f * float(x0 + x1 + 1);
        g.Polygon({{cx, float(base - height)}, {float(x1 + 3), float(base)}, {float(x0 - 2), float(base)}},
                  kRed);
        g.PaintWhere(
            [&](int x, int y) {
                // Highlights the left half inside the roof: cells left of centre and right of the
                // line from the apex down to the left eave at x0 - 2.
                return y < base && y > base - height && float(x) < cx - 1 &&
                       float(x) > cx - (cx - float(x0) + 2) * float(y - (base - height)) / float(height);
            },
            [&](int x, int y, std::uint8_t) { return PixelGrid::Blend(x, y, kRed, kLightRed, 0.75f); });
        // A flagpole 10 rows above the apex, carrying a yellow flag with a shorter lower strip.
        g.Rect(int(cx), base - height - 10, int(cx), base - height, kDarkGrey);
        g.Rect(int(cx) + 1, base - height - 10, int(cx) + 6, base - height - 7, kYellow);
        g.Rect(int(cx) + 1, base - height - 7, int(cx) + 3, base - height - 6, kYellow);
    };
    // Draw order: the main wall, then the towers over its ends, then the keep and its battlements,
    // so the later pieces overlap the earlier ones.
    const int ground = 152;
    wall(84, 112, 172, ground);
    battlements(84, 172, 112);
    wall(66, 74, 92, ground);  // left tower
    roof(66, 92, 74, 30);
    wall(164, 74, 190, ground);  // right tower
    roof(164, 190, 74, 30);
    wall(110, 52, 146, 112);  // keep
    battlements(110, 146, 52);
    roof(112, 144, 48, 34);
    // Windows, and the gate with its portcullis.
    for (const Point& w :
         std::vector<Point>{{78, 90}, {176, 90}, {120, 70}, {134, 70}, {78, 118}, {176, 118}}) {
        // Each window is 3 by 8 cells, with one extra black cell above its middle.
        g.Rect(int(w.x), int(w.y), int(w.x) + 2, int(w.y) + 7, kBlack);
        g.Set(int(w.x) + 1, int(w.y) - 1, kBlack);
    }
    // A gate with an elliptical arch, then a grid of portcullis bars over the opening.
    g.Rect(118, 132, 138, ground, kBlack);
    g.Ellipse(128, 132, 10.5f, 8, kBlack);
    for (int x = 120; x <= 136; x += 4) g.Rect(x, 128, x, ground, kDarkGrey);
    for (int y = 130; y <= ground; y += 5) g.Rect(118, y, 138, y, kDarkGrey);
    // The path down from the gate.
    for (int y = ground + 1; y < kN; ++y) {
        const float t = float(y - ground) / float(kN - ground);
        // The path bends with 40 * sin(3t) * t, so it starts straight below the gate and sways
        // more lower down. Its half-width widens from 10 to about 36.
        const float centre = 128 + 40 * std::sin(t * 3.0f) * t;
        const float half = 10 + t * 26;
        for (int x = int(centre - half); x <= int(centre + half); ++x)
            g.Set(x, y,
                  PixelGrid::Ramp(x, y, {kOrange, kBrown}, std::abs(float(x) - centre) / half + t * 0.3f));
    }
    // Trees.
    Tree(g, 24, 210, 14, kGreen, kLightGreen);
    Tree(g, 46, 226, 17, kGreen, kLightGreen);
    Tree(g, 214, 222, 18, kGreen, kLightGreen);
    Tree(g, 238, 206, 12, kGreen, kLightGreen);
    Tree(g, 56, 170, 8, kGreen, kLightGreen);
    Tree(g, 204, 172, 8, kGreen, kLightGreen);
    // Flowers in the meadow.
    Rng rng(44);
    for (int i = 0; i < 60; ++i) {
        const int x = rng.Int(0, kN - 1), y = rng.Int(226, kN - 2);
        if (g.Get(x, y) != kGreen) continue;
        g.Set(x, y, rng.Uniform() < 0.5f ? kYellow : kLightRed);
    }
    return g;
}

// ---------------------------------------------------------------- scene 5
// Under the sea: light shafts, coral, waving weed, fish and a treasure chest.
PixelGrid Underwater() {
    PixelGrid g;
    g.Paint([&](int x, int y) {
        // Depth ramp from cyan at the surface to black at row 230.
        const float t = float(y) / 230.0f;
        std::uint8_t c = PixelGrid::Ramp(x, y, {kCyan, kLightBlue, kBlue, kBlue, kBlack}, t);
        // Light shafts slanting down from the surface.
        const float shaft = std::sin((float(x) + float(y) * 0.45f) * 0.09f) * 0.5f + 0.5f;
        if (shaft > 0.82f && PixelGrid::Dither(x, y, (1.0f - t) * 1.2f - 0.15f))
            c = c == kBlue ? kLightBlue : c == kLightBlue ? kCyan : c;
        return c;
    });
    for (int x = 0; x < kN; ++x) {  // the rippling surface
        const int top = int(3 + 2 * std::sin(float(x) * 0.15f));
        for (int y = 0; y <= top; ++y) g.Set(x, y, (y == top) ? kWhite : kCyan);
    }
    // Sand with speckles and pebbles.
    for (int x = 0; x < kN; ++x) {
        // Sand top varies with two sines. Cells whose HashFloat value is under 0.05 get brown
        // speckles, and the top row of each column is light grey.
        const float top = 218 + 6 * std::sin(float(x) * 0.04f) + 3 * std::sin(float(x) * 0.13f);
        for (int y = int(top); y < kN; ++y) {
            std::uint8_t c = PixelGrid::Ramp(x, y, {kYellow, kOrange}, (float(y) - top) / 40.0f + 0.1f);
            if (HashFloat(x, y, 55) < 0.05f) c = kBrown;
            if (y == int(top)) c = kLightGrey;
            g.Set(x, y, c);
        }
    }
    // Rocks.
    g.Ellipse(22, 226, 26, 16, kDarkGrey);
    g.Ellipse(18, 222, 18, 11, kGrey);
    g.Ellipse(236, 230, 24, 14, kDarkGrey);
    g.Ellipse(232, 226, 15, 8, kGrey);
    // Branching red coral.
    struct Branch {
        float x, y, angle, length;
        int depth;
    };
    // Coral grows from an explicit stack, depth first. Each branch spawns two children 0.3 to 0.6
    // radians to either side, 0.72 times as long, until depth 0, where a white tip is set. A root
    // of depth 5 gives 63 branches and one of depth 4 gives 31. The coral Rng is drawn in pop
    // order, so changing the push order changes the shapes.
    std::vector<Branch> stack = {{58, 226, -kPi / 2, 22, 5}, {196, 228, -kPi / 2 + 0.15f, 18, 4}};
    Rng coral(66);
    while (!stack.empty()) {
        const Branch b = stack.back();
        stack.pop_back();
        // Horizontal reach is scaled by 0.8, making branches a little narrower than their length.
        const float ex = b.x + std::cos(b.angle) * b.length * 0.8f, ey = b.y + std::sin(b.angle) * b.length;
        // Branches deeper than 3 are three lines wide, thinner ones two; colours alternate by
        // depth.
        for (int w = -1; w <= (b.depth > 3 ? 1 : 0); ++w)
            g.Line(int(b.x) + w, int(b.y), int(ex) + w, int(ey), b.depth % 2 ? kLightRed : kRed);
        if (b.depth > 0) {
            stack.push_back({ex, ey, b.angle - coral.Range(0.3f, 0.6f), b.length * 0.72f, b.depth - 1});
            stack.push_back({ex, ey, b.angle + coral.Range(0.3f, 0.6f), b.length * 0.72f, b.depth - 1});
        } else {
            g.Set(int(ex), int(ey), kWhite);
        }
    }
    // A purple fan coral: a lattice of ribs and arcs on a short stem.
    g.Rect(149, 214, 151, 232, kPurple);
    for (int y = 180; y < 232; ++y) {
        for (int x = 120; x < 182; ++x) {
            // Polar coordinates around (150, 220); the angle is measured from straight up via
            // atan2(dx, -dy).
            const float dx = (float(x) + 0.5f - 150) * PixelGrid::kCellAspect, dy = float(y) + 0.5f - 220;
            const float r = std::sqrt(dx * dx + dy * dy), a = std::atan2(dx, -dy);
            // Keeps cells in a 40-cell fan within 1.15 radians of vertical, ending 4 rows above
            // the centre.
            if (r > 40 || std::abs(a) > 1.15f || dy > -4) continue;
            // Adding 10 keeps the fmod argument positive for left-side angles. Ribs fall every
            // 0.16 radians, each about 0.052 wide.
            const bool rib = std::abs(std::fmod(a + 10.0f, 0.16f) - 0.08f) < 0.026f;
            const bool arc = std::fmod(r, 7.0f) < 1.2f;
            // Arcs every 7 cells of radius, plus a rim past 38.5; cells where a rib meets an arc
            // are light red.
            if (rib || arc || r > 38.5f) g.Set(x, y, (rib && arc) ? kLightRed : kPurple);
        }
    }
    // Waving weed.
    for (const Point& base : std::vector<Point>{{86, 230}, {94, 232}, {176, 230}, {226, 224}, {10, 216}}) {
        // Height is 60 plus the base x modulo 30; for base x 86, that is 86 rows.
        const float height = 60 + std::fmod(base.x, 30.0f);
        for (int i = 0; i < int(height); ++i) {
            const float y = base.y - float(i);
            const float x = base.x + 4 * std::sin(float(i) * 0.12f + base.x);
            g.Rect(int(x), int(y), int(x) + 1, int(y), kGreen);
            // Leaves alternate sides every 6 rows, starting 3 rows apart.
            if (i % 6 == 0) g.Rect(int(x) + 2, int(y) - 1, int(x) + 4, int(y) - 1, kLightGreen);
            if (i % 6 == 3) g.Rect(int(x) - 3, int(y) - 1, int(x) - 1, int(y) - 1, kLightGreen);
        }
    }
    // The chest, open, with gold.
    g.Rect(100, 214, 130, 232, kBrown);
    g.Rect(100, 214, 130, 216, kOrange);
    g.Rect(100, 224, 130, 225, kOrange);
    g.Rect(113, 220, 117, 226, kYellow);
    g.Polygon({{100, 214}, {104, 200}, {134, 200}, {130, 214}}, kBrown);
    g.Rect(104, 200, 134, 201, kOrange);
    for (int x = 102; x < 129; x += 3) g.Set(x, 213 - (x % 2), kYellow);
    g.Rect(104, 211, 126, 213, kYellow);
    // Fish: striped orange ones and a school of small yellow ones.
    auto fish = [&](float cx, float cy, float size, bool left, std::uint8_t body, std::uint8_t stripe) {
        // dir is -1 for a left-facing fish. The tail triangle sits behind the body, opposite the
        // facing side, and the eye sits 0.6 * size ahead.
        const float dir = left ? -1.0f : 1.0f;
        g.Polygon({{cx - dir * size * 0.8f, cy},
                   {cx - dir * size * 1.5f, cy - size * 0.7f},
                   {cx - dir * size * 1.5f, cy + size * 0.7f}},
                  body);
        g.Ellipse(cx, cy, size, size * 0.6f, body);
        for (float s : {-0.35f, 0.3f}) {
            const int sx = int(cx + s * size);
            g.PaintWhere(
                [&](int x, int y) {
                    const float dx = (float(x) + 0.5f - cx) / size,
                                dy = (float(y) + 0.5f - cy) / (size * 0.6f);
                    // Stripes are cells inside the body ellipse within max(1, int(size * 0.08))
                    // columns of each stripe centre. For size 14 that is 1, giving stripes 3 cells
                    // wide.
                    return dx * dx + dy * dy <= 1 && std::abs(x - sx) <= std::max(1, int(size * 0.08f));
                },
                [&](int, int, std::uint8_t) { return stripe; });
        }
        const int ex = int(cx + dir * size * 0.6f), ey = int(cy - size * 0.15f);
        g.Set(ex, ey, kBlack);
        g.Set(ex, ey - 1, kWhite);
    };
    fish(70, 96, 14, false, kOrange, kWhite);
    fish(190, 140, 11, true, kOrange, kWhite);
    fish(150, 64, 8, true, kLightRed, kYellow);
    Rng school(77);
    // Nine small yellow fish facing left, scattered over x 160 to 240 and y 80 to 120.
    for (int i = 0; i < 9; ++i)
        fish(school.Range(160, 240), school.Range(80, 120), 4.5f, true, kYellow, kOrange);
    // Bubbles rising from the chest.
    Rng bubbles(88);
    for (int i = 0; i < 14; ++i) {
        // Each bubble is about 13 rows above the previous one, swaying sideways with a growing
        // radius.
        const float y = 196 - float(i) * 13 - bubbles.Range(0, 6);
        const float x = 118 + 6 * std::sin(float(i) * 0.9f);
        const float r = 1.5f + float(i) * 0.18f;
        g.PaintWhere(
            [&](int px, int py) {
                const float dx = (float(px) + 0.5f - x) * PixelGrid::kCellAspect, dy = float(py) + 0.5f - y;
                const float d = std::sqrt(dx * dx + dy * dy);
                // Only a thin ring from r - 0.7 to r + 0.5 is painted, so the bubble is hollow; a
                // cyan cell marks its highlight.
                return d <= r + 0.5f && d >= r - 0.7f;
            },
            [&](int, int, std::uint8_t) { return std::uint8_t(kWhite); });
        g.Set(int(x), int(y - r * 0.4f), kCyan);
    }
    return g;
}

// ---------------------------------------------------------------- scene 6
// A robot's portrait on a sunburst: riveted head, glowing eyes, a grille
// mouth with a level meter, and an antenna sending out waves.
PixelGrid RobotPortrait() {
    PixelGrid g;
    const float cx = 128, cy = 110;
    g.Paint([&](int x, int y) {
        const float dx = (float(x) + 0.5f - cx) * PixelGrid::kCellAspect, dy = float(y) + 0.5f - cy;
        const float angle = std::atan2(dy, dx);
        // Maps the full angle range to 24 sectors that alternate purple and blue.
        const int ray = int(std::floor((angle + kPi) / (2 * kPi) * 24.0f));
        const float distance = std::sqrt(dx * dx + dy * dy) / 190.0f;
        const std::uint8_t c = ray % 2 ? kPurple : kBlue;
        // Rays stay full colour out to 0.25 * 190 = 47.5 scaled cells and fade to black by 1.25 *
        // 190 = 237.5.
        return PixelGrid::Blend(x, y, c, kBlack, Clamp01(distance - 0.25f));
    });

    // Shoulders and chest.
    g.Ellipse(128, 262, 120, 60, kBlue);
    g.Ellipse(128, 258, 112, 52, kLightBlue);
    // Shades the right side of the light-blue chest with a checkerboard of blue.
    g.PaintWhere([&](int x, int y) { return g.Get(x, y) == kLightBlue && x > 150 && (x + y) % 2 == 0; },
                 [&](int, int, std::uint8_t) { return std::uint8_t(kBlue); });
    // Chest panel: five coloured lamps, then five level bars, of which the first three are green.
    g.Rect(100, 222, 156, 250, kDarkGrey);
    g.Rect(102, 224, 154, 248, kBlack);
    const std::uint8_t lamps[] = {kRed, kYellow, kLightGreen, kCyan, kLightRed};
    for (int i = 0; i < 5; ++i) g.Rect(106 + i * 10, 230, 111 + i * 10, 236, lamps[i]);
    for (int i = 0; i < 5; ++i) g.Rect(106 + i * 10, 241, 111 + i * 10, 243, i < 3 ? kGreen : kDarkGrey);
    // Neck with ribs.
    g.Rect(108, 160, 148, 212, kDarkGrey);
    for (int y = 164; y < 212; y += 6) g.Rect(106, y, 150, y + 2, kGrey);

    // Head: a rounded box lit from the left.
    const int x0 = 62, x1 = 194, y0 = 38, y1 = 166;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            // Cells with SdBox above 0 are skipped. Within the shape, shading is applied in order:
            // a graded left edge, a graded right edge, a light top, a dark bottom, and finally a
            // black outline where sd is above -1.5. Later checks override earlier ones.
            const float sd = SdBox(float(x) + 0.5f, float(y) + 0.5f, float(x0), float(y0), float(x1 + 1),
                                   float(y1 + 1), 14);
            if (sd > 0) continue;
            std::uint8_t c = kGrey;
            if (x - x0 < 10) c = PixelGrid::Blend(x, y, kLightGrey, kGrey, float(x - x0) / 10.0f);
            if (x1 - x < 14) c = PixelGrid::Blend(x, y, kDarkGrey, kGrey, float(x1 - x) / 14.0f);
            if (y - y0 < 5) c = kLightGrey;
            if (y1 - y < 6) c = kDarkGrey;
            if (sd > -1.5f) c = kBlack;
            g.Set(x, y, c);
        }
    }
    // Rivets.
    for (const Point& r : std::vector<Point>{{72, 50}, {184, 50}, {72, 154}, {184, 154}, {128, 46}}) {
        // Each rivet's dark disc is offset 1 cell down-right to act as a shadow, with a white
        // glint at the upper left.
        g.Disc(r.x + 1, r.y + 1, 3, kDarkGrey);
        g.Disc(r.x, r.y, 3, kLightGrey);
        g.Set(int(r.x) - 1, int(r.y) - 1, kWhite);
    }
    // Ears.
    for (int side : {0, 1}) {
        // Ears are 10 cells wide: the left one ends at x0 - 1 and the right one starts at x1 + 1,
        // each with a lit inner strip and brown grooves every 6 rows.
        const int ex = side ? x1 + 1 : x0 - 10;
        g.Rect(ex, 80, ex + 9, 120, kRed);
        g.Rect(ex + (side ? 0 : 1), 82, ex + (side ? 2 : 3), 118, kLightRed);
        for (int y = 86; y < 118; y += 6) g.Rect(ex, y, ex + 9, y, kBrown);
    }
    // Eyes: dark sockets, glowing cyan, a pupil and a glint.
    for (const float ex : {100.0f, 156.0f}) {
        // Nested discs from outside in: socket, rim and iris; then a lower-right shade, a blue and
        // black pupil, and a white glint.
        g.Disc(ex, 92, 24, kBlack);
        g.Disc(ex, 92, 22, kDarkGrey);
        g.Disc(ex, 92, 18, kCyan);
        g.PaintWhere(
            [&](int x, int y) {
                const float dx = (float(x) + 0.5f - ex) * PixelGrid::kCellAspect, dy = float(y) + 0.5f - 92;
                // Shades iris cells below-right of the line dx + dy = 9.
                return dx * dx + dy * dy <= 18 * 18 && (dx + dy) > 9;
            },
            [&](int x, int y, std::uint8_t) { return PixelGrid::Blend(x, y, kCyan, kLightBlue, 0.6f); });
        g.Disc(ex + 2, 94, 8, kBlue);
        g.Disc(ex + 2, 94, 4, kBlack);
        g.Disc(ex - 6, 86, 3.5f, kWhite);
        // Brows, tilted for a cheerful look.
        const float dir = ex < 128 ? -1.0f : 1.0f;
        for (int i = -14; i <= 14; ++i) {
            const int y = int(62 + dir * float(i) * 0.18f);
            g.Rect(int(ex) + i, y, int(ex) + i, y + 3, kDarkGrey);
        }
    }
    // Cheeks.
    g.Disc(80, 124, 6, kLightRed);
    g.Disc(176, 124, 6, kLightRed);
    // Mouth: a grille with a level meter.
    g.Rect(94, 124, 162, 150, kBlack);
    g.Rect(94, 124, 162, 124, kDarkGrey);
    // Bar heights in rows. Only odd rows are drawn, giving a striped meter; rows above k = 17 are
    // red and above 12 yellow. A level of 22 therefore shows red in k 18 to 21.
    const int levels[] = {5, 9, 14, 18, 22, 19, 15, 20, 12, 8, 6};
    for (int i = 0; i < 11; ++i) {
        const int x = 97 + i * 6;
        for (int k = 0; k < levels[i]; ++k) {
            const int y = 147 - k;
            const std::uint8_t c = k > 17 ? kRed : k > 12 ? kYellow : kLightGreen;
            if (y % 2) g.Rect(x, y, x + 3, y, c);
        }
    }
    // Antenna with its beacon and waves.
    g.Rect(126, 14, 129, 38, kDarkGrey);
    g.Rect(126, 14, 126, 38, kGrey);
    g.Disc(128, 12, 8, kRed);
    g.Disc(126, 10, 3.5f, kLightRed);
    g.Set(125, 9, kWhite);
    // Three arcs of 60 points at radii 16, 25 and 34 around the beacon. Each spans ±0.7 radians
    // and is mirrored to both sides, with horizontal reach scaled by kCellAspect.
    for (int k = 0; k < 3; ++k) {
        const float radius = 16.0f + float(k) * 9.0f;
        for (int a = 0; a < 60; ++a) {
            const float angle = -0.7f + float(a) / 59.0f * 1.4f;
            for (const float side : {-1.0f, 1.0f}) {
                const int x = int(128 + side * std::cos(angle) * radius / PixelGrid::kCellAspect);
                const int y = int(12 + std::sin(angle) * radius);
                g.Set(x, y, kYellow);
            }
        }
    }
    return g;
}

}  // namespace

// Indices 1 to 5 select those scenes; any other index, including 0 and negatives, returns the
// robot portrait.
PixelGrid DrawPixelScene(int index) {
    switch (index) {
        case 1:
            return MountainLake();
        case 2:
            return CityNight();
        case 3:
            return SpaceScene();
        case 4:
            return CastleScene();
        case 5:
            return Underwater();
        default:
            return RobotPortrait();
    }
}

}  // namespace forge
