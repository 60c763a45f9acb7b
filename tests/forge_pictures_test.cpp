// The forge's pictures and font, as the build forged them into the show
// folder: every file decodes the way the show reads it, has the designed size
// and character, and comes out byte for byte the same on every run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "forge/forge.h"
#include "forge/pixel_art.h"
#include "platform/picture_decoder.h"
#include "support/headless_gl.h"

namespace fs = std::filesystem;

namespace {

// Zero and negatives fail the first test. A power of two has one bit set, so value & (value - 1)
// clears it to zero: 64 & 63 is 0, but 96 & 95 is 64.
bool IsPowerOfTwo(int value) { return value > 0 && (value & (value - 1)) == 0; }

// A decoded picture as RGB triples, top row first.
struct Picture {
    // When decoding fails, all three stay zero and rgb stays empty, so the tests' size assertions
    // stop before any pixel is read.
    int width = 0, height = 0, bits = 0;
    std::vector<std::uint8_t> rgb;

    // Pixels are packed three bytes each, row after row with no padding. For width 64, pixel (2,
    // 1) starts at (1 * 64 + 2) * 3 = 198. Nothing checks bounds, so callers keep x and y inside
    // the picture.
    std::array<int, 3> At(int x, int y) const {
        const std::size_t i = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
    // Brightness on a 0 to 255 scale with the usual 0.299, 0.587, 0.114 weights, so white gives
    // 255. Every luma threshold in the tests is on this scale.
    double Luma(int x, int y) const {
        const auto p = At(x, y);
        return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
    }
    // Mean and standard deviation of the luma over rows [y0, y1).
    std::pair<double, double> LumaStats(int y0, int y1) const {
        // Summing values and squares gives the variance in one pass as mean of squares minus
        // squared mean. The max with zero keeps rounding from putting a tiny negative under the
        // root. An empty row range divides zero by zero.
        double sum = 0, sum2 = 0;
        long count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < width; ++x) {
                const double l = Luma(x, y);
                sum += l;
                sum2 += l * l;
                ++count;
            }
        const double mean = sum / double(count);
        return {mean, std::sqrt(std::max(0.0, sum2 / double(count) - mean * mean))};
    }
};

// Decoded with the show's own decoder, as the textures will be.
Picture Decode(const fs::path& path) {
    platform::PictureDecoder decoder;
    Picture picture;
    // A failed decode returns the zero-sized picture unchanged.
    if (!decoder.Decode(path.c_str())) return picture;
    picture.width = decoder.Width();
    picture.height = decoder.Height();
    picture.bits = decoder.BitsPerPixel();
    // Bytes per pixel come from the decoder's depth, so 24 bits steps three bytes. Any bytes after
    // the first three of a pixel are not read.
    const int bytes = picture.bits / 8;
    picture.rgb.resize(std::size_t(picture.width) * std::size_t(picture.height) * 3);
    for (int y = 0; y < picture.height; ++y) {
        // Each row is found by the decoder's row distance from its top row rather than by width
        // times bytes, so the result is top row first whatever the decoder's row layout.
        const std::uint8_t* row = decoder.TopRow() + std::ptrdiff_t(y) * decoder.RowDistance();
        for (int x = 0; x < picture.width; ++x) {
            const std::uint8_t* p = row + std::ptrdiff_t(x) * bytes;  // blue, green, red
            std::uint8_t* out =
                &picture.rgb[(std::size_t(y) * std::size_t(picture.width) + std::size_t(x)) * 3];
            // The stored blue, green, red order is reversed here, so rgb holds red first.
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
        }
    }
    return picture;
}

// The size each forged file must decode to. The comparison of full-screen pictures takes the 1024
// × 1024 entries, and the rerun test compares every entry.
struct PictureCase {
    const char* name;
    int width, height;
};
const PictureCase kPictures[] = {
    {"loadingscreen.jpg", 1024, 1024},
    {"bumpmap.jpg", 512, 512},
    {"blue.jpg", 512, 512},
    {"c64_1.jpg", 1024, 1024},
    {"c64_2.jpg", 1024, 1024},
    {"c64_3.jpg", 1024, 1024},
    {"c64_4.jpg", 1024, 1024},
    {"c64_5.png", 1024, 1024},
    {"c64_6.jpg", 1024, 1024},
    {"door.jpg", 512, 512},
    {"star.jpg", 64, 64},
    {"greets.jpg", 1024, 1024},
    {"history.png", 1024, 1024},
    {"credits.jpg", 1024, 1024},
    {"bottom.png", 1024, 128},
};

// The files the build forged into the show folder, which the show loads.
class ForgedData : public testing::Test {
protected:
    // The show folder comes from the MORVENDEL_SHOW_DIR macro; pictures sit in its data subfolder
    // and the font beside them.
    static fs::path Show() { return MORVENDEL_SHOW_DIR; }
    static fs::path Data() { return Show() / "data"; }
    static fs::path FontFile() { return Show() / "demofont.glf"; }
};

// A private folder for the tests that run the makers themselves.
class ScratchFolder {
public:
    // The process id in the name keeps concurrent test processes apart. Anything already at that
    // path is removed, so each run starts from an empty folder.
    ScratchFolder() : path_(fs::path(testing::TempDir()) / ("forge_pictures_" + std::to_string(getpid()))) {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    // The error_code overload keeps a failed cleanup from throwing out of the destructor.
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

TEST_F(ForgedData, EveryPictureDecodesAtItsSizeIn24BitsAndIsNotFlat) {
    for (const PictureCase& c : kPictures) {
        SCOPED_TRACE(c.name);
        const Picture picture = Decode(Data() / c.name);
        ASSERT_EQ(picture.width, c.width);
        ASSERT_EQ(picture.height, c.height);
        EXPECT_EQ(picture.bits, 24);
        EXPECT_TRUE(IsPowerOfTwo(picture.width) && IsPowerOfTwo(picture.height)) << "GLU would rescale it";
        // The standard deviation of luma over the whole picture must exceed 12.
        EXPECT_GT(picture.LumaStats(0, picture.height).second, 12.0) << "a designed picture has contrast";

        // The file format matches the name; PNGs are plain 8-bit RGB, since
        // 32-bit pictures reach GL with red and blue exchanged.
        const std::vector<std::uint8_t> bytes = testsupport::ReadFile(Data() / c.name);
        // The PNG checks read bytes 24 and 25, so at least 27 bytes guarantee those reads stay
        // inside the file.
        ASSERT_GT(bytes.size(), 26u);
        if (fs::path(c.name).extension() == ".png") {
            EXPECT_EQ(std::memcmp(bytes.data(), "\x89PNG", 4), 0);
            EXPECT_EQ(bytes[24], 8) << "bit depth";
            EXPECT_EQ(bytes[25], 2) << "colour type RGB";
        } else {
            // Every JPEG file starts with the FF D8 start-of-image marker.
            EXPECT_EQ(bytes[0], 0xFF);
            EXPECT_EQ(bytes[1], 0xD8);
        }
    }
}

TEST_F(ForgedData, FullScreenPicturesAreAllDifferent) {
    // Each picture reduced to 32 × 32 cells of mean colour.
    std::vector<std::pair<std::string, std::vector<double>>> thumbs;
    for (const PictureCase& c : kPictures) {
        // Only full-screen pictures are compared; the smaller ones are skipped.
        if (c.width != 1024 || c.height != 1024) continue;
        const Picture picture = Decode(Data() / c.name);
        ASSERT_EQ(picture.width, 1024) << c.name;
        // Each 32 × 32 cell holds 1024 pixels, so adding every channel divided by 1024 leaves the
        // cell's mean. Pixel (100, 40) lands in cell row 1, column 3, at index (1 * 32 + 3) * 3.
        std::vector<double> thumb(32 * 32 * 3, 0.0);
        for (int y = 0; y < 1024; ++y)
            for (int x = 0; x < 1024; ++x) {
                const auto p = picture.At(x, y);
                for (int k = 0; k < 3; ++k)
                    thumb[std::size_t(((y / 32) * 32 + x / 32) * 3 + k)] += p[std::size_t(k)] / 1024.0;
            }
        thumbs.emplace_back(c.name, thumb);
    }
    // Each unordered pair is compared once. The mean absolute difference per channel and cell must
    // exceed 20 on the 0 to 255 scale.
    for (std::size_t i = 0; i < thumbs.size(); ++i)
        for (std::size_t j = i + 1; j < thumbs.size(); ++j) {
            double difference = 0;
            for (std::size_t k = 0; k < thumbs[i].second.size(); ++k)
                difference += std::abs(thumbs[i].second[k] - thumbs[j].second[k]);
            difference /= double(thumbs[i].second.size());
            EXPECT_GT(difference, 20.0) << thumbs[i].first << " and " << thumbs[j].first << " look alike";
        }
}

TEST_F(ForgedData, LoadingScreenHasABrightTitleAndACalmDarkLowerQuarter) {
    const Picture picture = Decode(Data() / "loadingscreen.jpg");
    ASSERT_EQ(picture.height, 1024);
    // White text and a white bar are drawn over the lower quarter.
    const auto [lowMean, lowSpread] = picture.LumaStats(768, 1024);
    EXPECT_LT(lowMean, 16.0);
    EXPECT_LT(lowSpread, 6.0);
    double brightest = 0;
    // Only the upper half is searched for a pixel brighter than 220.
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 1024; ++x) brightest = std::max(brightest, picture.Luma(x, y));
    EXPECT_GT(brightest, 220.0) << "the title";
}

// The 8-bit scenes: whole 4 × 4 blocks of the sixteen palette colours.
TEST_F(ForgedData, PixelScenesUseChunkyBlocksOfTheFixedPalette) {
    // Palette components are fractions, scaled by 255 to match the decoded bytes. The result is
    // the Euclidean distance to the nearest palette colour.
    auto distanceToPalette = [](const std::array<int, 3>& p) {
        double best = 1e9;
        for (const forge::Rgb& c : forge::kPalette) {
            const double dr = p[0] - c.r * 255.0, dg = p[1] - c.g * 255.0, db = p[2] - c.b * 255.0;
            best = std::min(best, std::sqrt(dr * dr + dg * dg + db * db));
        }
        return best;
    };
    for (int i = 1; i <= 6; ++i) {
        // Only scene 5 is a PNG.
        const std::string name = "c64_" + std::to_string(i) + (i == 5 ? ".png" : ".jpg");
        SCOPED_TRACE(name);
        const Picture picture = Decode(Data() / name);
        ASSERT_EQ(picture.width, 1024);
        std::set<std::array<int, 3>> colours;
        long offPalette = 0, blocks = 0, uneven = 0;
        // 256 × 256 blocks of 4 pixels cover the 1024 square. Each block is sampled at its inner
        // pixel (1, 1) rather than at an edge.
        for (int by = 0; by < 256; ++by)
            for (int bx = 0; bx < 256; ++bx) {
                const auto centre = picture.At(bx * 4 + 1, by * 4 + 1);
                colours.insert(centre);
                ++blocks;
                if (distanceToPalette(centre) > 30) ++offPalette;
                // This counts pixels that differ from their block's top-left pixel. Only the
                // lossless scene requires zero.
                for (int dy = 0; dy < 4; ++dy)
                    for (int dx = 0; dx < 4; ++dx)
                        if (picture.At(bx * 4 + dx, by * 4 + dy) != picture.At(bx * 4, by * 4)) ++uneven;
            }
        if (i == 5) {  // lossless: exact palette colours in exact blocks
            EXPECT_LE(colours.size(), 16u);
            EXPECT_EQ(offPalette, 0);
            EXPECT_EQ(uneven, 0);
        } else {  // JPEG wobbles a little around the palette colours
            // For the JPEGs, fewer than 3 % of block centres may lie more than 30 from every
            // palette colour.
            EXPECT_LT(double(offPalette) / double(blocks), 0.03);
        }
        // For the JPEGs, small wobbles also count as distinct colours, so this lower bound is
        // easier to meet there.
        EXPECT_GE(colours.size(), 6u) << "a bold, colourful scene";
    }
}

TEST_F(ForgedData, StarIsBrightInTheMiddleAndBlackAtTheBorder) {
    const Picture star = Decode(Data() / "star.jpg");
    ASSERT_EQ(star.width, 64);
    // The centre pixel must be near white.
    EXPECT_GT(star.Luma(32, 32), 230.0);
    // i walks along all four edges at once: the top row, the bottom row, the left column and the
    // right column.
    for (int i = 0; i < 64; ++i) {
        EXPECT_LT(star.Luma(i, 0), 12.0);
        EXPECT_LT(star.Luma(i, 63), 12.0);
        EXPECT_LT(star.Luma(0, i), 12.0);
        EXPECT_LT(star.Luma(63, i), 12.0);
    }
}

// Sphere mapping puts upward reflections at large t, that is in the stored
// picture's lower half: the sky belongs there.
TEST_F(ForgedData, BlueEnvironmentHasItsSkyWhereSphereMappingLooksUp) {
    const Picture blue = Decode(Data() / "blue.jpg");
    ASSERT_EQ(blue.height, 512);
    // Two bands of 180 rows, each kept 32 rows from its edge. The lower band's mean must be over
    // 30 brighter.
    EXPECT_GT(blue.LumaStats(300, 480).first, blue.LumaStats(32, 212).first + 30.0);
    // Outside the circle nothing is reachable: one flat colour.
    EXPECT_LT(std::abs(blue.Luma(2, 2) - blue.Luma(509, 509)), 4.0);
}

// ---- the font ----------------------------------------------------------

std::int32_t LittleInt(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    // Little-endian: bytes[at] is the lowest byte, so 00 04 00 00 gives 1024. Each byte is widened
    // to unsigned before shifting so the top byte never shifts into a signed int.
    return std::int32_t(std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 |
                        std::uint32_t(bytes[at + 2]) << 16 | std::uint32_t(bytes[at + 3]) << 24);
}
float LittleFloat(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    // The same four bytes are reinterpreted as an IEEE float; memcpy avoids breaking aliasing
    // rules.
    const std::uint32_t bits = std::uint32_t(LittleInt(bytes, at));
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The quad's size in font units, then the cell's corners (s0, t0) and (s1, t1) as fractions of the
// texture's width and height.
struct Glyph {
    float width, height, s0, t0, s1, t1;
};

class ForgedFont : public ForgedData {
protected:
    // The layout is a 24-byte header (width at 4, height at 8), then 95 records of six floats
    // each, then the texels. A failed size assertion ends SetUp, and gtest then skips the test
    // body.
    void SetUp() override {
        bytes_ = testsupport::ReadFile(FontFile());
        ASSERT_GE(bytes_.size(), 24u + 95u * 24u);
        width_ = LittleInt(bytes_, 4);
        height_ = LittleInt(bytes_, 8);
        for (int k = 0; k < 95; ++k) {
            const std::size_t at = 24 + std::size_t(k) * 24;
            glyphs_.push_back({LittleFloat(bytes_, at), LittleFloat(bytes_, at + 4),
                               LittleFloat(bytes_, at + 8), LittleFloat(bytes_, at + 12),
                               LittleFloat(bytes_, at + 16), LittleFloat(bytes_, at + 20)});
        }
    }
    // Index 0 is the space (32), so only printable ASCII up to 126 may be passed.
    const Glyph& Of(char c) const { return glyphs_[std::size_t(c - 32)]; }
    std::uint8_t Luminance(int x, int y) const {
        // Each texel is two bytes, luminance then alpha, in rows of width_ texels.
        return bytes_[kTexels + (std::size_t(y) * std::size_t(width_) + std::size_t(x)) * 2];
    }
    std::uint8_t Alpha(int x, int y) const {
        return bytes_[kTexels + (std::size_t(y) * std::size_t(width_) + std::size_t(x)) * 2 + 1];
    }
    // The glyph's cell in texels: [x0, x1) × [y0, y1).
    void Cell(const Glyph& g, int& x0, int& y0, int& x1, int& y1) const {
        // Fractions are scaled to texels and rounded to the nearest, so s0 of 0.125 in a 256-wide
        // texture gives x0 = 32.
        x0 = int(std::lround(g.s0 * float(width_)));
        x1 = int(std::lround(g.s1 * float(width_)));
        y0 = int(std::lround(g.t0 * float(height_)));
        y1 = int(std::lround(g.t1 * float(height_)));
    }
    // First and last texel rows (relative to the cell) holding ink.
    std::pair<int, int> InkRows(char c) const {
        // Ink means alpha of at least 128. Rows count from the cell's top, and both stay -1 when
        // the cell has no ink.
        int x0, y0, x1, y1;
        Cell(Of(c), x0, y0, x1, y1);
        int first = -1, last = -1;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (Alpha(x, y) >= 128) {
                    if (first < 0) first = y - y0;
                    last = y - y0;
                }
        return {first, last};
    }

    // The texels start after the header and table: 24 + 95 * 24 = 2304.
    static constexpr std::size_t kTexels = 24 + 95 * 24;
    std::vector<std::uint8_t> bytes_;
    int width_ = 0, height_ = 0;
    std::vector<Glyph> glyphs_;
};

TEST_F(ForgedFont, HeaderCoversPrintableAsciiWithAPowerOfTwoTexture) {
    // The header gives the character range 32 to 126, which is the 95 glyphs read in SetUp.
    EXPECT_EQ(LittleInt(bytes_, 12), 32);
    EXPECT_EQ(LittleInt(bytes_, 16), 126);
    EXPECT_TRUE(IsPowerOfTwo(width_)) << width_;
    EXPECT_TRUE(IsPowerOfTwo(height_)) << height_;
    // The file size must be exact, with no bytes after the texels.
    EXPECT_EQ(bytes_.size(), kTexels + std::size_t(width_) * std::size_t(height_) * 2);
}

TEST_F(ForgedFont, GlyphCellsLieInsideTheTextureAndApartFromEachOther) {
    for (int k = 0; k < 95; ++k) {
        const Glyph& g = glyphs_[std::size_t(k)];
        SCOPED_TRACE(char(32 + k));
        EXPECT_GT(g.width, 0.0f);
        EXPECT_FLOAT_EQ(g.height, glyphs_[0].height) << "one top line and one baseline for all";
        EXPECT_GE(g.s0, 0.0f);
        EXPECT_GE(g.t0, 0.0f);
        EXPECT_LE(g.s1, 1.0f);
        EXPECT_LE(g.t1, 1.0f);
        EXPECT_LT(g.s0, g.s1);
        EXPECT_LT(g.t0, g.t1);
        // The cell's aspect matches the quad's, so glyphs are not stretched.
        EXPECT_NEAR((g.s1 - g.s0) * float(width_) / ((g.t1 - g.t0) * float(height_)), g.width / g.height,
                    0.02f);
        // A transparent ring around the cell keeps linear filtering from
        // picking up a neighbour.
        int x0, y0, x1, y1;
        Cell(g, x0, y0, x1, y1);
        // A one-texel margin inside the texture keeps every ring read below in bounds.
        ASSERT_GE(x0, 1);
        ASSERT_GE(y0, 1);
        ASSERT_LE(x1, width_ - 1);
        ASSERT_LE(y1, height_ - 1);
        // Both loops run one past each side, so the ring includes its four corners.
        for (int x = x0 - 1; x <= x1; ++x) {
            EXPECT_EQ(Alpha(x, y0 - 1), 0);
            EXPECT_EQ(Alpha(x, y1), 0);
        }
        for (int y = y0 - 1; y <= y1; ++y) {
            EXPECT_EQ(Alpha(x0 - 1, y), 0);
            EXPECT_EQ(Alpha(x1, y), 0);
        }
    }
}

TEST_F(ForgedFont, CapitalsAreOneUnitHighAndShareTheBaseline) {
    const auto [top, bottom] = InkRows('H');
    ASSERT_GE(top, 0);
    int x0, y0, x1, y1;
    Cell(Of('H'), x0, y0, x1, y1);
    // Font units per texel row come from H's quad height over its cell height. Ink rows times this
    // factor should come to about one unit.
    const float unitsPerTexel = Of('H').height / float(y1 - y0);
    EXPECT_NEAR(float(bottom - top + 1) * unitsPerTexel, 1.0f, 0.08f);
    // At the loading screen's scale 1.5 a capital is about 27 of 768 units.
    EXPECT_NEAR(18.0f * 1.5f * float(bottom - top + 1) * unitsPerTexel, 27.0f, 2.5f);
    for (char c : {'E', 'x', 'a', 'M', '1'})
        EXPECT_EQ(InkRows(c).second, bottom) << c << " sits on the baseline";
    EXPECT_GT(InkRows('g').second, bottom) << "descenders go below it";
    EXPECT_EQ(InkRows(' ').first, -1) << "space has no ink";
    EXPECT_GT(Of('W').width, Of('i').width);
}

TEST_F(ForgedFont, LuminanceIsFullEverywhere) {
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) ASSERT_EQ(Luminance(x, y), 255) << x << "," << y;
}

// ---- whole runs -------------------------------------------------------

// The build forged the show folder; forging again gives the same bytes.
TEST_F(ForgedData, ASecondRunWritesTheSameBytes) {
    const ScratchFolder scratch;
    // The rerun forges into the scratch folder and compares it with the build's output. The
    // emptiness checks keep two empty reads from passing as equal.
    ASSERT_TRUE(forge::MakePictures(scratch.Path() / "data"));
    ASSERT_TRUE(forge::MakeFont(scratch.Path() / "demofont.glf"));
    for (const PictureCase& c : kPictures) {
        const auto a = testsupport::ReadFile(Data() / c.name),
                   b = testsupport::ReadFile(scratch.Path() / "data" / c.name);
        EXPECT_FALSE(a.empty()) << c.name;
        EXPECT_TRUE(a == b) << c.name << " differs between runs";
    }
    const auto font = testsupport::ReadFile(FontFile());
    EXPECT_FALSE(font.empty());
    EXPECT_TRUE(font == testsupport::ReadFile(scratch.Path() / "demofont.glf"));
}

TEST(ForgeFailures, UnwritablePlacesAreReportedAsFailures) {
    const ScratchFolder scratch;
    const fs::path blocker = scratch.Path() / "blocker";
    // The temporary stream closes at the end of the statement, so a regular file stands where a
    // folder is expected before the makers run.
    std::ofstream(blocker) << "a file, not a folder";
    EXPECT_FALSE(forge::MakePictures(blocker));
    EXPECT_FALSE(forge::MakePictures(blocker / "data"));
    // The font's parent folder does not exist.
    EXPECT_FALSE(forge::MakeFont(scratch.Path() / "missing" / "demofont.glf"));
    EXPECT_FALSE(forge::MakeFont(scratch.Path()));  // a folder is in the way
}

}  // namespace
