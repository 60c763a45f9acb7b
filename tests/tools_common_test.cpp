// What the forge, the capture tool and the tests share: UTF-8 decoding, the
// PNG writer (read back by the show's own decoder), the FreeType text
// renderer's two spacings and a glyph clipped to a picture.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/png_writer.h"
#include "common/text_renderer.h"
#include "common/utf8.h"
#include "platform/picture_decoder.h"
#include "support/headless_gl.h"

namespace {

namespace fs = std::filesystem;

// Every ToolsText test loads this font in SetUp and fails there if the file is not at this path;
// the cap-height and pixel-spacing figures below are for this typeface.
constexpr const char* kSansFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TEST(ToolsUtf8, DecodesCodePointsAndReplacesWhatIsMalformed) {
    struct Case {
        const char* what;
        std::string text;
        std::u32string codes;
    };
    // The malformed cases pin down how much one replacement swallows. A cut-off three-byte
    // sequence at the end gives one U+FFFD per leftover byte (two here). A lead byte followed by
    // an ASCII byte gives one U+FFFD and keeps the ASCII byte. Empty input gives an empty result.
    const Case cases[] = {
        {"ASCII", "Row 6", U"Row 6"},
        {"two, three and four bytes", "\xC3\x97\xE2\x80\x94\xF0\x9F\x8E\xB5", U"\u00D7\u2014\U0001F3B5"},
        {"a byte that starts nothing",
         "a\xFF"
         "b",
         U"a\uFFFDb"},
        {"a lone continuation byte", "\x80x", U"\uFFFDx"},
        {"a sequence cut off at the end", "x\xE2\x80", U"x\uFFFD\uFFFD"},
        {"a lead byte without its continuation",
         "\xC3"
         "A",
         U"\uFFFDA"},
        {"nothing", "", U""},
    };
    for (const Case& c : cases) {
        // The case name is streamed into the failure message so a mismatch says which case broke.
        EXPECT_EQ(tools::DecodeUtf8(c.text), c.codes) << c.what;
    }
}

// The show's decoder delivers blue, green, red (and alpha) rows.
platform::DecodedPicture Decode(const std::vector<std::uint8_t>& bytes) {
    platform::DecodedPicture picture;
    // ASSERT_ macros can only be used in functions returning void, so a failed decode is recorded
    // here and the picture is still returned; the callers' size checks then stop the test.
    EXPECT_TRUE(platform::DecodePictureBytes(bytes.data(), bytes.size(), picture));
    return picture;
}

TEST(ToolsPng, RgbAndRgbaPicturesReadBackAsWritten) {
    constexpr int kWidth = 5, kHeight = 3;
    for (const int channels : {3, 4}) {
        // Width and height stay constant while channels change, so each pass sizes the buffer as 5
        // × 3 × 3 or 5 × 3 × 4 bytes, tightly packed.
        std::vector<std::uint8_t> pixels(kWidth * kHeight * channels);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            // The pattern wraps modulo 256 (i = 7 gives 270, stored as 14), so neighbouring bytes
            // differ and a swapped or shifted channel cannot pass.
            pixels[i] = static_cast<std::uint8_t>(i * 37 + 11);
        }
        // Both filter choices must give back the same pixels.
        for (const tools::PngFilter filter : {tools::PngFilter::Adaptive, tools::PngFilter::Sub}) {
            std::vector<std::uint8_t> bytes;
            std::string error;
            ASSERT_TRUE(
                tools::EncodePng({kWidth, kHeight, channels, pixels.data()}, {filter, {}}, bytes, error))
                << error;
            const platform::DecodedPicture picture = Decode(bytes);
            ASSERT_EQ(picture.width, kWidth);
            ASSERT_EQ(picture.height, kHeight);
            // 24 bits for RGB, 32 for RGBA: the decoder must not add or drop an alpha channel.
            ASSERT_EQ(picture.bitsPerPixel, channels * 8);
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    // Rows are stepped by the decoder's rowDistance, which may exceed width ×
                    // channels, while pixels within a row are packed.
                    const std::uint8_t* got = picture.pixels.data() + y * picture.rowDistance + x * channels;
                    const std::uint8_t* want = pixels.data() + (y * kWidth + x) * channels;
                    // The written pixel is red, green, blue order and the decoded one is reversed,
                    // so the first and third channels are crossed.
                    EXPECT_EQ(got[0], want[2]) << channels << " channels, " << x << "," << y;
                    EXPECT_EQ(got[1], want[1]) << channels << " channels, " << x << "," << y;
                    EXPECT_EQ(got[2], want[0]) << channels << " channels, " << x << "," << y;
                    if (channels == 4) {
                        EXPECT_EQ(got[3], want[3]) << x << "," << y;
                    }
                }
            }
        }
    }
}

TEST(ToolsPng, TextEntriesAreStoredAndFailuresLeaveNoFile) {
    testsupport::TempDir dir;
    const std::uint8_t grey[3] = {128, 128, 128};
    tools::PngSettings settings;
    settings.text = {{"Scene clock", "2000 ms"}, {"Software", "morvendel8-capture"}};
    std::string error;
    ASSERT_TRUE(tools::WritePng(dir / "one.png", {1, 1, 3, grey}, settings, error)) << error;
    const std::vector<std::uint8_t> bytes = testsupport::ReadFile(dir / "one.png");
    // The whole file is searched as bytes for each tEXt chunk: type, keyword, a NUL, then the
    // value.
    const std::string text(bytes.begin(), bytes.end());
    // The NUL is appended as a char because a string literal would end at an embedded '\0'.
    EXPECT_NE(text.find(std::string("tEXtScene clock") + '\0' + "2000 ms"), std::string::npos);
    EXPECT_NE(text.find(std::string("tEXtSoftware") + '\0' + "morvendel8-capture"), std::string::npos);
    EXPECT_EQ(Decode(bytes).width, 1);

    // The parent directory does not exist and WritePng does not create it, so the write must fail.
    EXPECT_FALSE(tools::WritePng(dir / "missing" / "two.png", {1, 1, 3, grey}, settings, error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
    // A failed write must not create the missing directory as a side effect.
    EXPECT_FALSE(fs::exists(dir / "missing"));
    // Only the picture written: no temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

class ToolsText : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // If the font fails to load, SetUp stops the test before its body runs.
        ASSERT_TRUE(font.Load(kSansFont, error)) << error;
    }

    // Where each glyph of the text lands, and how much ink it has.
    struct Placed {
        int x, y, ink;
    };
    // Runs Draw with a callback that records the position each glyph bitmap is handed at and the
    // sum of its coverage values, in drawing order.
    std::vector<Placed> Placements(const std::string& text, float x, float baseline, tools::Align align,
                                   const tools::TextStyle& style) const {
        std::vector<Placed> placed;
        font.Draw(text, x, baseline, align, style, [&](const tools::Glyph& glyph, int gx, int gy) {
            int ink = 0;
            for (int row = 0; row < glyph.rows; ++row) {
                for (int column = 0; column < glyph.width; ++column) {
                    ink += glyph.At(column, row);
                }
            }
            placed.push_back({gx, gy, ink});
        });
        return placed;
    }

    tools::TextRenderer font;
};

TEST_F(ToolsText, OutlineSpacingScalesWithTheSizeAndAddsTracking) {
    const tools::TextStyle small{.size = 20};
    const tools::TextStyle large{.size = 40};
    const float width = font.Measure("Morvendel", small);
    EXPECT_GT(width, 50.0f);
    // Outline spacing is linear in the size: twice the size gives twice the width, to within 1e-3.
    EXPECT_NEAR(font.Measure("Morvendel", large), 2 * width, 1e-3f);
    // Tracking goes between characters, not after the last one.
    EXPECT_NEAR(font.Measure("Morvendel", {.size = 20, .tracking = 3}), width + 8 * 3, 1e-3f);
    EXPECT_NEAR(font.CapHeight(100), 72.9f, 1.0f);  // DejaVu's capitals are 0.729 em

    // A stretched scale stretches the glyphs, not the layout.
    const auto plain = Placements("HH", 0, 50, tools::Align::kLeft, small);
    const auto wide = Placements("HH", 0, 50, tools::Align::kLeft, {.size = 20, .scaleX = 2});
    ASSERT_EQ(plain.size(), 2u);
    ASSERT_EQ(wide.size(), 2u);
    // Positions are whole pixels, so the doubled pen step may be off by one.
    EXPECT_NEAR(wide[1].x - wide[0].x, 2 * (plain[1].x - plain[0].x), 1);
    // The stretched glyph must hold more than 1.5 times the ink, e.g. above 1500 if the plain one
    // holds 1000.
    EXPECT_GT(wide[0].ink, plain[0].ink * 3 / 2);
}

TEST_F(ToolsText, AlignmentMovesTheRunByItsWidth) {
    const tools::TextStyle style{.size = 30};
    const float width = font.Measure("Credits", style);
    const auto left = Placements("Credits", 200, 100, tools::Align::kLeft, style);
    // Each anchor is offset by the share of the measured width its alignment subtracts, so all
    // three runs should start at x = 200.
    const auto centre = Placements("Credits", 200 + width / 2, 100, tools::Align::kCentre, style);
    const auto right = Placements("Credits", 200 + width, 100, tools::Align::kRight, style);
    // One placement per character, seven for "Credits".
    ASSERT_EQ(left.size(), 7u);
    ASSERT_EQ(centre.size(), left.size());
    ASSERT_EQ(right.size(), left.size());
    for (std::size_t i = 0; i < left.size(); ++i) {
        EXPECT_NEAR(centre[i].x, left[i].x, 1) << i;
        EXPECT_NEAR(right[i].x, left[i].x, 1) << i;
        // Alignment moves runs only horizontally, so rows must match exactly.
        EXPECT_EQ(right[i].y, left[i].y) << i;
    }
}

TEST_F(ToolsText, PixelSpacingStepsWholeHintedAdvances) {
    const tools::TextStyle label{.size = 14, .spacing = tools::Spacing::kPixel};
    // The two-byte escape is a single code point, so the text has 17 bytes but 16 glyphs; the
    // count check below uses decoded code points, not bytes.
    const std::string text = "Row 6 \xC2\xB7 31.983 s";
    const float width = font.Measure(text, label);
    // In pixel spacing every advance is a whole pixel, so the total has no fraction.
    EXPECT_EQ(width, std::floor(width));
    EXPECT_GT(width, 60.0f);
    const auto placed = Placements(text, 10, 20, tools::Align::kLeft, label);
    ASSERT_EQ(placed.size(), tools::DecodeUtf8(text).size());
    // Each glyph starts where the hinted advances before it end: the first
    // and last pens are as far apart as all advances but the last.
    tools::Glyph glyph;
    // Renders the last character with the same size and full hinting to learn its advance, which
    // is in 26.6 fixed point: an advance of 512 is 8 pixels after the shift.
    ASSERT_TRUE(font.RenderGlyph('s', 14, 14, tools::Hinting::kFull, glyph));
    const int lastPen = 10 + static_cast<int>(width) - static_cast<int>(glyph.advance >> 6);
    // The callback gets the bitmap's position, so the glyph's left bearing is taken off to recover
    // the pen.
    EXPECT_EQ(placed.back().x - glyph.left, lastPen);
}

TEST_F(ToolsText, WrapKeepsEveryLineWithinTheWidth) {
    const tools::TextStyle style{.size = 16};
    const std::string text = "The forge draws every picture from code with fixed seeds";
    const float maxWidth = 150;
    const std::vector<std::string> lines = font.Wrap(text, style, maxWidth);
    // More than two lines proves the width actually forced wrapping.
    ASSERT_GT(lines.size(), 2u);
    std::string joined;
    for (const std::string& line : lines) {
        EXPECT_LE(font.Measure(line, style), maxWidth) << line;
        // Rejoining with single spaces equals the input only if every break fell on a space, each
        // dropped space was a single one, and no word was split or lost.
        joined += (joined.empty() ? "" : " ") + line;
    }
    EXPECT_EQ(joined, text);
}

TEST(ToolsTextLoad, AMissingFontIsAReasonNotACrash) {
    tools::TextRenderer font;
    std::string error;
    EXPECT_FALSE(font.Load("/no/such/font.ttf", error));
    // The error must name the path that failed.
    EXPECT_NE(error.find("/no/such/font.ttf"), std::string::npos) << error;
    EXPECT_FALSE(font.Ok());
    // An unloaded renderer measures everything as zero width.
    EXPECT_EQ(font.Measure("text", {.size = 10}), 0.0f);
    int painted = 0;
    font.Draw("text", 0, 0, tools::Align::kLeft, {.size = 10},
              [&](const tools::Glyph&, int, int) { ++painted; });
    // An unloaded renderer never calls the callback.
    EXPECT_EQ(painted, 0);
}

// A glyph partly or wholly off a 4 × 3 picture: only the pixels inside are
// handed over, each with its own coverage, and never the bitmap's padding.
TEST(ToolsGlyph, BlendGlyphClipsToThePicture) {
    // The 99s sit in the padding between rows; seeing one among the visits would mean the pitch
    // was ignored.
    const std::uint8_t coverage[] = {1, 2, 3, 99, 4, 5, 6, 99};  // 3 × 2, rows 4 bytes apart
    const tools::Glyph glyph{.width = 3, .rows = 2, .pitch = 4, .coverage = coverage};
    using Visit = std::array<int, 3>;  // x, y, coverage
    struct Case {
        int left, top;
        std::vector<Visit> visits;
    };
    // The picture is 4 × 3. At (-1, 1), column 0 falls off the left and columns 1 and 2 land on x
    // = 0 and 1 in rows 1 and 2. At (2, 2), only glyph row 0 fits (y = 2), and its third column at
    // x = 4 is off. The last four cases place the glyph just wholly outside each edge, e.g. at
    // left -3 its last column is at x = -1.
    const Case cases[] = {
        {0, 0, {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {0, 1, 4}, {1, 1, 5}, {2, 1, 6}}},
        {-1, 1, {{0, 1, 2}, {1, 1, 3}, {0, 2, 5}, {1, 2, 6}}},  // over the left edge
        {2, 2, {{2, 2, 1}, {3, 2, 2}}},                         // over the bottom-right corner
        {-3, 0, {}},
        {4, 0, {}},
        {0, -2, {}},
        {0, 3, {}},
    };
    for (const Case& c : cases) {
        std::vector<Visit> visits;
        // Visits are collected in call order, so the expected lists also fix a row-by-row,
        // left-to-right order.
        tools::BlendGlyph(glyph, c.left, c.top, 4, 3, [&](int x, int y, std::uint8_t value) {
            visits.push_back({x, y, value});
        });
        EXPECT_EQ(visits, c.visits) << "glyph at " << c.left << ", " << c.top;
    }
}

}  // namespace
