// The picture decoder: every JPEG and PNG flavour it must turn into 24- or
// 32-bit blue-green-red(-alpha) rows, and the damaged or foreign files it must
// turn into the empty picture without a crash or a word.
#include "platform/picture_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "picture_fixtures.h"
#include "support/headless_gl.h"

namespace {

using picture_fixtures::Bytes;
using picture_fixtures::EncodeJpeg;
using picture_fixtures::EncodePng;
using picture_fixtures::PngSpec;
using platform::PictureDecoder;

using Bgra = std::array<int, 4>;  // blue, green, red, alpha (alpha unused at 24 bits)

// Packs samples into PNG rows: low bit depths most significant bits first,
// 16-bit samples big-endian.
Bytes PngRows(int width, int height, int channels, int bitDepth,
              const std::function<int(int x, int y, int c)>& sample) {
    Bytes rows;
    for (int y = 0; y < height; ++y) {
        const std::size_t rowStart = rows.size();
        const std::size_t rowBytes = (static_cast<std::size_t>(width) * channels * bitDepth + 7) / 8;
        rows.resize(rowStart + rowBytes, 0);
        int bit = 0;
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                const int value = sample(x, y, c);
                if (bitDepth == 16) {
                    rows[rowStart + bit / 8] = static_cast<std::uint8_t>(value >> 8);
                    rows[rowStart + bit / 8 + 1] = static_cast<std::uint8_t>(value & 0xFF);
                } else if (bitDepth == 8) {
                    rows[rowStart + bit / 8] = static_cast<std::uint8_t>(value);
                } else {
                    const int shift = 8 - bitDepth - bit % 8;
                    rows[rowStart + bit / 8] |= static_cast<std::uint8_t>(value << shift);
                }
                bit += bitDepth;
            }
        }
    }
    return rows;
}

PngSpec Spec(int width, int height, int colourType, int bitDepth) {
    PngSpec spec;
    spec.width = width;
    spec.height = height;
    spec.colourType = colourType;
    spec.bitDepth = bitDepth;
    return spec;
}

// The colour pictures: every pixel different, so a swapped channel, a
// mirrored row or a misread row distance all show.
int Red(int x, int) { return (x * 40 + 5) & 0xFF; }
int Green(int, int y) { return (y * 70 + 11) & 0xFF; }
int Blue(int x, int y) { return ((x + y) * 13 + 100) & 0xFF; }
int Alpha(int x, int y) { return (255 - x * 30 - y * 7) & 0xFF; }

Bytes ColourPng(int width, int height, bool withAlpha, bool interlaced = false) {
    PngSpec spec = Spec(width, height, withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, 8);
    spec.interlaced = interlaced;
    spec.rows = PngRows(width, height, withAlpha ? 4 : 3, 8, [](int x, int y, int c) {
        const int values[4] = {Red(x, y), Green(x, y), Blue(x, y), Alpha(x, y)};
        return values[c];
    });
    return EncodePng(spec);
}

Bgra ColourPixel(int x, int y) { return {Blue(x, y), Green(x, y), Red(x, y), Alpha(x, y)}; }

// The JPEG pictures: 21 × 16, a different colour in each quarter, with the
// boundaries on the 8-pixel block edges so that at full quality every pixel
// comes back within a few levels. 21 pixels of 3 bytes also make rows whose
// length is not a multiple of four.
constexpr int kJpegWidth = 21;
constexpr int kJpegHeight = 16;

Bgra JpegQuarterColour(int x, int y) {  // red, green, blue in a Bgra's first three places reversed below
    if (y < 8) return x < 8 ? Bgra{255, 0, 0, 255} : Bgra{0, 255, 0, 255};
    return x < 8 ? Bgra{0, 0, 255, 255} : Bgra{200, 150, 100, 255};
}

Bgra JpegPixel(int x, int y) {
    const Bgra rgb = JpegQuarterColour(x, y);
    return {rgb[2], rgb[1], rgb[0], 255};
}

Bytes ColourJpeg(int flags) {
    Bytes rgb;
    for (int y = 0; y < kJpegHeight; ++y) {
        for (int x = 0; x < kJpegWidth; ++x) {
            const Bgra c = JpegQuarterColour(x, y);
            rgb.insert(rgb.end(), {static_cast<std::uint8_t>(c[0]), static_cast<std::uint8_t>(c[1]),
                                   static_cast<std::uint8_t>(c[2])});
        }
    }
    return EncodeJpeg(rgb, kJpegWidth, kJpegHeight, TJPF_RGB, TJSAMP_444, flags);
}

bool HasMarker(const Bytes& jpeg, std::uint8_t marker) {
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == marker) return true;
    }
    return false;
}

Bytes ProgressiveJpeg() {
    Bytes jpeg = ColourJpeg(TJFLAG_PROGRESSIVE);
    if (!HasMarker(jpeg, 0xC2)) ADD_FAILURE() << "fixture is not progressive";
    return jpeg;
}

int GreyLevel(int x, int y) { return (x < 8) == (y < 8) ? 40 : 210; }

Bytes GreyJpeg() {
    Bytes grey;
    for (int y = 0; y < kJpegHeight; ++y) {
        for (int x = 0; x < kJpegWidth; ++x) grey.push_back(static_cast<std::uint8_t>(GreyLevel(x, y)));
    }
    return EncodeJpeg(grey, kJpegWidth, kJpegHeight, TJPF_GRAY, TJSAMP_GRAY);
}

const std::vector<png_color> kPalette = {{250, 0, 0}, {0, 250, 0}, {0, 0, 250}, {17, 34, 51}};
const std::vector<std::uint8_t> kPaletteAlpha = {0, 128};  // entries 2 and 3 stay opaque

int PaletteIndex(int x, int y) { return (x + 2 * y) % 4; }

Bgra PalettePixel(int x, int y, bool withAlpha) {
    const png_color c = kPalette[PaletteIndex(x, y)];
    const int index = PaletteIndex(x, y);
    const int alpha =
        withAlpha && index < static_cast<int>(kPaletteAlpha.size()) ? kPaletteAlpha[index] : 255;
    return {c.blue, c.green, c.red, alpha};
}

Bytes PalettePng(int bitDepth, bool withAlpha) {
    PngSpec spec = Spec(5, 3, PNG_COLOR_TYPE_PALETTE, bitDepth);
    spec.palette = kPalette;
    if (withAlpha) spec.paletteAlpha = kPaletteAlpha;
    spec.rows = PngRows(5, 3, 1, bitDepth, [](int x, int y, int) { return PaletteIndex(x, y); });
    return EncodePng(spec);
}

int Grey8(int x, int y) { return x * 50 + y * 3; }

Bytes GreyPng(bool withKey) {
    PngSpec spec = Spec(5, 3, PNG_COLOR_TYPE_GRAY, 8);
    if (withKey) spec.transparentKey = png_color_16{0, 0, 0, 0, static_cast<png_uint_16>(Grey8(2, 1))};
    spec.rows = PngRows(5, 3, 1, 8, [](int x, int y, int) { return Grey8(x, y); });
    return EncodePng(spec);
}

Bytes OneBitGreyPng() {
    PngSpec spec = Spec(11, 2, PNG_COLOR_TYPE_GRAY, 1);
    spec.rows = PngRows(11, 2, 1, 1, [](int x, int y, int) { return (x + y) % 3 == 0 ? 1 : 0; });
    return EncodePng(spec);
}

Bytes GreyAlphaPng() {
    PngSpec spec = Spec(5, 3, PNG_COLOR_TYPE_GRAY_ALPHA, 8);
    spec.rows = PngRows(5, 3, 2, 8, [](int x, int y, int c) { return c == 0 ? Grey8(x, y) : Alpha(x, y); });
    return EncodePng(spec);
}

// 16-bit samples that are exact multiples of 257 scale to exact 8-bit values.
Bytes SixteenBitPng(int colourType) {
    const int channels = colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                         : colourType == PNG_COLOR_TYPE_RGB     ? 3
                                                                : 1;
    PngSpec spec = Spec(5, 3, colourType, 16);
    spec.rows = PngRows(5, 3, channels, 16, [channels](int x, int y, int c) {
        if (channels == 1) return Grey8(x, y) * 257;
        const int values[4] = {Red(x, y), Green(x, y), Blue(x, y), Alpha(x, y)};
        return values[c] * 257;
    });
    return EncodePng(spec);
}

// A valid 1-bit grey PNG of any size: cheap to make even at 16384 wide.
Bytes LargeBlankPng(int width, int height) {
    PngSpec spec = Spec(width, height, PNG_COLOR_TYPE_GRAY, 1);
    spec.rows.assign(static_cast<std::size_t>((width + 7) / 8) * height, 0);
    return EncodePng(spec);
}

// A small JPEG whose frame header claims another size.
Bytes JpegClaimingSize(int width, int height) {
    Bytes jpeg = ColourJpeg(0);
    for (std::size_t i = 0; i + 8 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF &&
            jpeg[i + 1] == 0xC0) {  // baseline frame: length(2) precision(1) height(2) width(2)
            jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[i + 6] = static_cast<std::uint8_t>(height & 0xFF);
            jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[i + 8] = static_cast<std::uint8_t>(width & 0xFF);
            return jpeg;
        }
    }
    ADD_FAILURE() << "no baseline frame header in the fixture";
    return jpeg;
}

Bytes Truncated(Bytes bytes) {
    bytes.resize(bytes.size() / 2);
    return bytes;
}

// Flips the last byte of the first IDAT chunk's CRC.
Bytes WithBadIdatCrc(Bytes png) {
    std::size_t at = 8;
    while (at + 8 <= png.size()) {
        const std::size_t length =
            (std::size_t{png[at]} << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
        const std::size_t crcEnd = at + 8 + length + 4;
        if (std::equal(png.begin() + at + 4, png.begin() + at + 8, "IDAT") && crcEnd <= png.size()) {
            png[crcEnd - 1] ^= 0x5A;
            return png;
        }
        at = crcEnd;
    }
    ADD_FAILURE() << "no IDAT chunk in the fixture";
    return png;
}

Bytes RandomBytes(std::size_t count, unsigned seed, Bytes prefix = {}) {
    std::mt19937 random(seed);
    Bytes bytes = std::move(prefix);
    while (bytes.size() < count) bytes.push_back(static_cast<std::uint8_t>(random()));
    return bytes;
}

// The first Huffman table of a JPEG made to claim 257 codes: its sixteen
// counts add up to one more than 256, the rest of the file as it was.
Bytes WithOverfullHuffmanTable(Bytes jpeg) {
    for (std::size_t at = 2; at + 21 < jpeg.size(); ++at) {
        if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xC4) {
            const std::size_t counts = at + 5;  // marker, length, table class and number
            for (std::size_t i = 0; i < 16; ++i) {
                jpeg[counts + i] = i < 15 ? 16 : 17;
            }
            return jpeg;
        }
    }
    ADD_FAILURE() << "no Huffman table in the JPEG";
    return jpeg;
}

const Bytes kPngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
const Bytes kJpegStart = {0xFF, 0xD8, 0xFF};

struct DecodeCase {
    std::string name;
    std::function<Bytes()> make;
    std::string fileName;
    int width;
    int height;
    int bitsPerPixel;
    std::function<Bgra(int x, int y)> pixel;  // null for the empty picture
    int tolerance = 0;
};

std::ostream& operator<<(std::ostream& out, const DecodeCase& c) { return out << c.name; }

class DecodeTable : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTable, DeliversTheExpectedPicture) {
    const DecodeCase& c = GetParam();
    testsupport::TempDir dir;
    const auto path = (dir / c.fileName).string();
    testsupport::WriteFile(path, c.make());

    PictureDecoder decoder;
    const bool ok = decoder.Decode(path.c_str());
    ASSERT_EQ(decoder.Width(), c.width);
    ASSERT_EQ(decoder.Height(), c.height);
    ASSERT_EQ(decoder.BitsPerPixel(), c.bitsPerPixel);
    if (!c.pixel) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(decoder.TopRow(), nullptr);
        return;
    }
    ASSERT_TRUE(ok);
    ASSERT_NE(decoder.TopRow(), nullptr);
    const int bytesPerPixel = c.bitsPerPixel / 8;
    ASSERT_GE(std::abs(decoder.RowDistance()), std::ptrdiff_t{c.width} * bytesPerPixel);
    for (int y = 0; y < c.height; ++y) {
        const std::uint8_t* row = decoder.TopRow() + y * decoder.RowDistance();
        for (int x = 0; x < c.width; ++x) {
            const Bgra want = c.pixel(x, y);
            for (int channel = 0; channel < bytesPerPixel; ++channel) {
                EXPECT_NEAR(row[x * bytesPerPixel + channel], want[channel], c.tolerance)
                    << "pixel (" << x << ", " << y << ") channel " << channel;
            }
        }
    }
}

Bgra Grey8Pixel(int x, int y) { return {Grey8(x, y), Grey8(x, y), Grey8(x, y), 255}; }

const DecodeCase kCases[] = {
    {"BaselineJpeg", [] { return ColourJpeg(0); }, "a.jpg", kJpegWidth, kJpegHeight, 24, JpegPixel, 3},
    {"ProgressiveJpeg", ProgressiveJpeg, "a.jpg", kJpegWidth, kJpegHeight, 24, JpegPixel, 3},
    {"GreyscaleJpeg", GreyJpeg, "a.jpg", kJpegWidth, kJpegHeight, 24,
     [](int x, int y) {
         return Bgra{GreyLevel(x, y), GreyLevel(x, y), GreyLevel(x, y), 255};
     },
     2},
    {"RgbPng", [] { return ColourPng(5, 3, false); }, "a.png", 5, 3, 24, ColourPixel},
    {"RgbaPng", [] { return ColourPng(5, 3, true); }, "a.png", 5, 3, 32, ColourPixel},
    {"InterlacedPng", [] { return ColourPng(9, 9, true, true); }, "a.png", 9, 9, 32, ColourPixel},
    {"PalettePng", [] { return PalettePng(8, false); }, "a.png", 5, 3, 24,
     [](int x, int y) { return PalettePixel(x, y, false); }},
    {"PalettePngWithTransparency", [] { return PalettePng(8, true); }, "a.png", 5, 3, 32,
     [](int x, int y) { return PalettePixel(x, y, true); }},
    {"TwoBitPalettePngWithTransparency", [] { return PalettePng(2, true); }, "a.png", 5, 3, 32,
     [](int x, int y) { return PalettePixel(x, y, true); }},
    {"GreyPng", [] { return GreyPng(false); }, "a.png", 5, 3, 24, Grey8Pixel},
    {"GreyPngWithColourKey", [] { return GreyPng(true); }, "a.png", 5, 3, 32,
     [](int x, int y) {
         Bgra p = Grey8Pixel(x, y);
         p[3] = x == 2 && y == 1 ? 0 : 255;
         return p;
     }},
    {"OneBitGreyPng", OneBitGreyPng, "a.png", 11, 2, 24,
     [](int x, int y) {
         const int v = (x + y) % 3 == 0 ? 255 : 0;
         return Bgra{v, v, v, 255};
     }},
    {"GreyAlphaPng", GreyAlphaPng, "a.png", 5, 3, 32,
     [](int x, int y) {
         return Bgra{Grey8(x, y), Grey8(x, y), Grey8(x, y), Alpha(x, y)};
     }},
    {"SixteenBitRgbPng", [] { return SixteenBitPng(PNG_COLOR_TYPE_RGB); }, "a.png", 5, 3, 24, ColourPixel},
    {"SixteenBitRgbaPng", [] { return SixteenBitPng(PNG_COLOR_TYPE_RGB_ALPHA); }, "a.png", 5, 3, 32,
     ColourPixel},
    {"SixteenBitGreyPng", [] { return SixteenBitPng(PNG_COLOR_TYPE_GRAY); }, "a.png", 5, 3, 24, Grey8Pixel},
    // Recognised by content: the name says nothing.
    {"PngNamedJpg", [] { return ColourPng(5, 3, false); }, "photo.jpg", 5, 3, 24, ColourPixel},
    {"JpegNamedPng", [] { return ColourJpeg(0); }, "photo.png", kJpegWidth, kJpegHeight, 24, JpegPixel, 3},
    {"JpegWithoutName", [] { return ColourJpeg(0); }, "picture", kJpegWidth, kJpegHeight, 24, JpegPixel, 3},
    {"PngAtSideLimit", [] { return LargeBlankPng(PictureDecoder::kMaxSide, 1); }, "a.png",
     PictureDecoder::kMaxSide, 1, 24,
     [](int, int) {
         return Bgra{0, 0, 0, 255};
     }},

    // Everything below gives the empty picture.
    {"TruncatedJpeg", [] { return Truncated(ColourJpeg(0)); }, "a.jpg", 0, 0, 0, nullptr},
    {"TruncatedProgressiveJpeg", [] { return Truncated(ProgressiveJpeg()); }, "a.jpg", 0, 0, 0, nullptr},
    {"TruncatedPng", [] { return Truncated(ColourPng(9, 9, true)); }, "a.png", 0, 0, 0, nullptr},
    {"PngWithoutEndChunk",
     [] {
         Bytes png = ColourPng(5, 3, false);
         png.resize(png.size() - 12);  // IEND: length, type, CRC
         return png;
     },
     "a.png", 0, 0, 0, nullptr},
    {"PngWithBadCrc", [] { return WithBadIdatCrc(ColourPng(5, 3, false)); }, "a.png", 0, 0, 0, nullptr},
    {"RandomBytes", [] { return RandomBytes(4096, 1, {0x00}); }, "a.jpg", 0, 0, 0, nullptr},
    {"JpegStartThenRandomBytes", [] { return RandomBytes(4096, 2, kJpegStart); }, "a.jpg", 0, 0, 0, nullptr},
    {"PngSignatureThenRandomBytes", [] { return RandomBytes(4096, 3, kPngSignature); }, "a.png", 0, 0, 0,
     nullptr},
    {"OnlyPngSignature", [] { return kPngSignature; }, "a.png", 0, 0, 0, nullptr},
    {"OnlyJpegStart", [] { return kJpegStart; }, "a.jpg", 0, 0, 0, nullptr},
    {"EmptyFile", [] { return Bytes{}; }, "a.jpg", 0, 0, 0, nullptr},
    {"Bitmap", [] { return Bytes{'B', 'M', 0x3A, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0}; }, "a.bmp", 0, 0, 0,
     nullptr},
    // Sizes that would take far too much memory are refused before decoding.
    {"PngWiderThanLimit", [] { return LargeBlankPng(PictureDecoder::kMaxSide + 1, 1); }, "a.png", 0, 0, 0,
     nullptr},
    {"PngAboveThePixelLimit", [] { return LargeBlankPng(PictureDecoder::kMaxSide, 4097); }, "a.png", 0, 0, 0,
     nullptr},
    {"JpegHeaderClaiming60000Square", [] { return JpegClaimingSize(60000, 60000); }, "a.jpg", 0, 0, 0,
     nullptr},
    // A Huffman table whose counts add up to more codes than any table can
    // hold; a decoder that trusted them would write past its code list.
    {"JpegHuffmanTableOf257Codes", [] { return WithOverfullHuffmanTable(ColourJpeg(0)); }, "a.jpg", 0, 0, 0,
     nullptr},
};

INSTANTIATE_TEST_SUITE_P(Pictures, DecodeTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

TEST(PictureDecoder, MissingFileOrDirectoryOrNullPathGivesTheEmptyPicture) {
    testsupport::TempDir dir;
    PictureDecoder decoder;
    for (const std::string& path : {(dir / "absent.jpg").string(), dir.Path().string()}) {
        EXPECT_FALSE(decoder.Decode(path.c_str())) << path;
        EXPECT_EQ(decoder.Width(), 0);
        EXPECT_EQ(decoder.Height(), 0);
        EXPECT_EQ(decoder.BitsPerPixel(), 0);
        EXPECT_EQ(decoder.TopRow(), nullptr);
    }
    EXPECT_FALSE(decoder.Decode(nullptr));
    EXPECT_EQ(decoder.BitsPerPixel(), 0);
}

// A decoder used again must not keep the earlier picture when the next one fails.
TEST(PictureDecoder, FailureAfterSuccessLeavesNoStalePicture) {
    const Bytes good = ColourPng(5, 3, true);
    const Bytes bad = Truncated(ColourPng(9, 9, true));
    PictureDecoder decoder;
    ASSERT_TRUE(decoder.DecodeMemory(good.data(), good.size()));
    ASSERT_EQ(decoder.BitsPerPixel(), 32);
    EXPECT_FALSE(decoder.DecodeMemory(bad.data(), bad.size()));
    EXPECT_EQ(decoder.Width(), 0);
    EXPECT_EQ(decoder.Height(), 0);
    EXPECT_EQ(decoder.BitsPerPixel(), 0);
    EXPECT_EQ(decoder.TopRow(), nullptr);

    ASSERT_TRUE(decoder.DecodeMemory(good.data(), good.size()));
    decoder.Release();
    EXPECT_EQ(decoder.Width(), 0);
    EXPECT_EQ(decoder.TopRow(), nullptr);
}

// Damaged copies of good files: each decode either fails cleanly or yields a
// consistent picture; the sanitizer build catches any read out of bounds.
TEST(PictureDecoder, DamagedFilesNeverYieldAnInconsistentPicture) {
    const Bytes originals[] = {ColourJpeg(0), ProgressiveJpeg(), ColourPng(9, 9, true, true),
                               PalettePng(2, true)};
    std::mt19937 random(7);
    int failures = 0;
    int attempts = 0;
    for (const Bytes& original : originals) {
        for (int round = 0; round < 150; ++round) {
            Bytes damaged = original;
            const int flips = 1 + static_cast<int>(random() % 8);
            for (int i = 0; i < flips; ++i) {
                // Keep the signature so that the decoders themselves meet the damage.
                const std::size_t at = 8 + random() % (damaged.size() - 8);
                damaged[at] = static_cast<std::uint8_t>(random());
            }
            if (round % 5 == 0) damaged.resize(8 + random() % (damaged.size() - 8));
            PictureDecoder decoder;
            const bool ok = decoder.DecodeMemory(damaged.data(), damaged.size());
            ++attempts;
            if (!ok) {
                ++failures;
                EXPECT_EQ(decoder.Width(), 0);
                EXPECT_EQ(decoder.Height(), 0);
                EXPECT_EQ(decoder.BitsPerPixel(), 0);
                EXPECT_EQ(decoder.TopRow(), nullptr);
                continue;
            }
            EXPECT_GT(decoder.Width(), 0);
            EXPECT_GT(decoder.Height(), 0);
            EXPECT_TRUE(decoder.BitsPerPixel() == 24 || decoder.BitsPerPixel() == 32);
            ASSERT_NE(decoder.TopRow(), nullptr);
            // Touch the last byte of the last row: it must be inside the picture.
            const std::uint8_t* last = decoder.TopRow() + (decoder.Height() - 1) * decoder.RowDistance() +
                                       decoder.Width() * decoder.BitsPerPixel() / 8 - 1;
            volatile std::uint8_t sink = *last;
            (void)sink;
        }
    }
    // Most damage must be noticed; a decoder that accepted everything would fail here.
    EXPECT_GT(failures, attempts / 4);
}

}  // namespace
