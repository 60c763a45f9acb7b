// The program's icon: drawn at each size with a transparent outside, an opaque
// tile with smooth edges and a sky in the pixel scenes' sixteen colours, the
// same on every call, and written by the forge where the icon theme looks.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "forge/icon.h"
#include "forge/pixel_art.h"
#include "platform/picture_decoder.h"
#include "support/headless_gl.h"

namespace {

namespace fs = std::filesystem;

struct Rgba {
    int r, g, b, a;
};

Rgba PixelOf(const std::vector<std::uint8_t>& rgba, int size, int x, int y) {
    const std::size_t i = (std::size_t(y) * std::size_t(size) + std::size_t(x)) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

bool InPalette(const Rgba& p) {
    return std::any_of(forge::kPalette.begin(), forge::kPalette.end(), [&](const forge::Rgb& c) {
        return std::lround(c.r * 255) == p.r && std::lround(c.g * 255) == p.g &&
               std::lround(c.b * 255) == p.b;
    });
}

class ForgeIcon : public ::testing::TestWithParam<int> {};

TEST_P(ForgeIcon, TileOnATransparentGroundInTheShowsColours) {
    const int size = GetParam();
    const std::vector<std::uint8_t> icon = forge::DrawIcon(size);
    ASSERT_EQ(icon.size(), std::size_t(size) * std::size_t(size) * 4);
    for (const auto& [x, y] : {std::pair{0, 0}, {size - 1, 0}, {0, size - 1}, {size - 1, size - 1}}) {
        const Rgba corner = PixelOf(icon, size, x, y);
        EXPECT_EQ(corner.a, 0) << x << "," << y;
        EXPECT_EQ(corner.r + corner.g + corner.b, 0) << "no colour outside the tile";
    }
    int opaque = 0, partial = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const int a = PixelOf(icon, size, x, y).a;
            opaque += a == 255 ? 1 : 0;
            partial += a > 0 && a < 255 ? 1 : 0;
        }
    }
    // The tile fills most of the icon, its rounded edge is smoothed.
    EXPECT_GT(opaque, size * size * 3 / 4);
    EXPECT_GT(partial, size / 2);

    // The sky left of the balls, clear of their glow: whole palette colours.
    for (int y = size * 30 / 100; y < size * 40 / 100; ++y) {
        const Rgba sky = PixelOf(icon, size, size * 13 / 100, y);
        EXPECT_EQ(sky.a, 255);
        EXPECT_TRUE(InPalette(sky)) << size << ": " << sky.r << "," << sky.g << "," << sky.b << " at row "
                                    << y;
    }
    // The chrome mirrors a bright sky somewhere on the upper ball.
    int brightest = 0;
    for (int y = size * 20 / 100; y < size * 45 / 100; ++y) {
        const Rgba p = PixelOf(icon, size, size / 2, y);
        brightest = std::max(brightest, std::min({p.r, p.g, p.b}));
    }
    EXPECT_GT(brightest, 180);

    EXPECT_TRUE(forge::DrawIcon(size) == icon) << "the same bytes on every call";
}

INSTANTIATE_TEST_SUITE_P(Sizes, ForgeIcon, ::testing::ValuesIn(forge::kIconSizes));

int RunForge(const std::string& arguments) {
    const int status = std::system((std::string(FORGE_EXE) + " " + arguments + " 2>/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ForgeIconFiles, WrittenWhereTheThemeLooksAtTheirSize) {
    testsupport::TempDir dir;
    ASSERT_EQ(RunForge("--icons '" + dir.Path().string() + "'"), 0);
    for (const int size : forge::kIconSizes) {
        const std::string side = std::to_string(size);
        const fs::path path = dir / ("hicolor/" + side + "x" + side + "/apps/morvendel8.png");
        platform::PictureDecoder picture;
        ASSERT_TRUE(picture.Decode(path.c_str())) << path;
        ASSERT_EQ(picture.Width(), size);
        ASSERT_EQ(picture.Height(), size);
        ASSERT_EQ(picture.BitsPerPixel(), 32);
        // The file holds the drawing exactly (the decoder gives blue first).
        const std::vector<std::uint8_t> drawn = forge::DrawIcon(size);
        int differing = 0;
        for (int y = 0; y < size; ++y) {
            const std::uint8_t* row = picture.TopRow() + y * picture.RowDistance();
            for (int x = 0; x < size; ++x) {
                const Rgba p = PixelOf(drawn, size, x, y);
                const std::uint8_t* q = row + x * 4;
                differing += (q[0] != p.b || q[1] != p.g || q[2] != p.r || q[3] != p.a) ? 1 : 0;
            }
        }
        EXPECT_EQ(differing, 0) << path;
    }
    EXPECT_EQ(RunForge("--icons"), 2) << "the folder is required";
}

}  // namespace
