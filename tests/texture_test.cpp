// Picture textures in a real headless GL context: what reaches GL (channel
// order, orientation, size, mipmaps), the state construction leaves, the four
// operations, and the quiet empty texture for a missing or damaged file.
#include "platform/texture.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "picture_fixtures.h"
#include "platform/gl.h"
#include "support/gl_state.h"
#include "support/headless_gl.h"

namespace {

using picture_fixtures::Bytes;
using Rgba = std::array<int, 4>;
using TexImage = testsupport::RgbaImage;  // row 0 first, as GL stores it
using testsupport::GetInteger;
using testsupport::ReadTextureLevel;
using testsupport::TexParameter;

// Each test gets the 800 × 600 headless context from HeadlessGLTest and a fresh temporary folder
// for its picture files. The folder is removed with the fixture.
class TextureTest : public testsupport::HeadlessGLTest {
protected:
    // Writes the encoded bytes into the temporary folder and returns the path as a string, ready
    // for c_str() in the Texture constructor.
    std::string Write(const std::string& name, const Bytes& bytes) {
        const auto path = dir / name;
        testsupport::WriteFile(path, bytes);
        return path.string();
    }

    testsupport::TempDir dir;
};

// Pictures given in red, green, blue(, alpha) order, as PNG stores them; the
// decoder hands them over as blue, green, red(, alpha).
struct ChannelCase {
    // Used both in failure messages and as the generated test name, so it must be a valid
    // identifier.
    const char* name;
    int width;
    int height;
    bool withAlpha;
    // Row-major from the top row, three or four bytes a pixel depending on withAlpha.
    Bytes rgbPixels;
};

// Lets gtest print a case by its name.
std::ostream& operator<<(std::ostream& out, const ChannelCase& c) { return out << c.name; }

class TextureChannels : public TextureTest, public ::testing::WithParamInterface<ChannelCase> {};

// Every texel of level 0 is the picture's pixel at the same place, in red,
// green, blue, alpha order: the top-left pixel sits at s = 0, t = 0. The
// 2-pixel-wide 24-bit rows (6 bytes) would be misread under GL's default
// unpack alignment of 4.
TEST_P(TextureChannels, LevelZeroHoldsThePictureInRgbaOrderTopRowFirst) {
    const ChannelCase& c = GetParam();
    const std::string path =
        Write("picture.png", picture_fixtures::EncodeRgbPng(c.width, c.height, c.rgbPixels, c.withAlpha));

    // Construction decodes the file, uploads it and records the picture size in width and height.
    GLWrapper::Texture texture(path.c_str());
    ASSERT_EQ(texture.width, c.width);
    ASSERT_EQ(texture.height, c.height);
    const TexImage level0 = ReadTextureLevel(texture.textureId, 0);
    ASSERT_EQ(level0.width, c.width);
    ASSERT_EQ(level0.height, c.height);

    // Index into the source pixels. For the first case, t = 1, s = 0 gives (1 × 2 + 0) × 3 = 6,
    // which is the pixel 0, 200, 0.
    const int channels = c.withAlpha ? 4 : 3;
    for (int t = 0; t < c.height; ++t) {
        for (int s = 0; s < c.width; ++s) {
            const std::size_t at = (static_cast<std::size_t>(t) * c.width + s) * channels;
            const Rgba want = {c.rgbPixels[at], c.rgbPixels[at + 1], c.rgbPixels[at + 2],
                               c.withAlpha ? c.rgbPixels[at + 3] : 255};
            EXPECT_EQ(level0.Pixel(s, t), want) << "texel s=" << s << " t=" << t;
        }
    }
    // An error raised anywhere during the upload shows up here.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Three cases: a 2 × 2 RGB picture whose 6-byte rows test unpack alignment, a 2 × 2 RGBA picture,
// and a 4 × 2 RGB picture where swapped width and height would show. The lambda names each
// instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Depths, TextureChannels,
    ::testing::Values(
        // Stored by the decoder as blue 10, green 20, red 30: the texel is red 30, green 20, blue 10.
        ChannelCase{"TwentyFourBit", 2, 2, false, {30, 20, 10, 200, 0, 0, 0, 200, 0, 0, 0, 200}},
        // Stored as blue 10, green 20, red 30, alpha 40: the texel is red 30, green 20, blue 10, alpha 40.
        ChannelCase{
            "ThirtyTwoBit", 2, 2, true, {30, 20, 10, 40, 200, 0, 0, 255, 0, 200, 0, 128, 0, 0, 200, 7}},
        ChannelCase{"TwentyFourBitFourByTwo", 4, 2, false, {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                                            13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}}),
    [](const ::testing::TestParamInfo<ChannelCase>& info) { return std::string(info.param.name); });

TEST_F(TextureTest, JpegReachesGlInRgbOrder) {
    Bytes rgb;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // The top-left quarter is red, the top-right green and the bottom half blue, with rows
            // written top first.
            const bool top = y < 8;
            const bool left = x < 8;
            rgb.insert(rgb.end(), {std::uint8_t(top && left ? 220 : 0), std::uint8_t(top && !left ? 220 : 0),
                                   std::uint8_t(!top ? 220 : 0)});
        }
    }
    const std::string path =
        Write("quarters.jpg", picture_fixtures::EncodeJpeg(rgb, 16, 16, TJPF_RGB, TJSAMP_444));
    GLWrapper::Texture texture(path.c_str());
    const TexImage level0 = ReadTextureLevel(texture.textureId, 0);
    ASSERT_EQ(level0.width, 16);
    // JPEG is lossy, so each channel may be off by up to 4.
    const auto near = [](Rgba got, Rgba want) {
        for (int i = 0; i < 4; ++i) {
            if (std::abs(got[i] - want[i]) > 4) return false;
        }
        return true;
    };
    // The samples sit several texels from the boundary at 8, away from ringing at the colour
    // edges. Red at t = 2 also shows that the top row went first.
    EXPECT_TRUE(near(level0.Pixel(2, 2), {220, 0, 0, 255}));   // top left: red
    EXPECT_TRUE(near(level0.Pixel(13, 2), {0, 220, 0, 255}));  // top right: green
    EXPECT_TRUE(near(level0.Pixel(2, 13), {0, 0, 220, 255}));  // bottom: blue
    EXPECT_TRUE(near(level0.Pixel(13, 13), {0, 0, 220, 255}));
}

TEST_F(TextureTest, KeepsThePictureSizeWhileGluScalesTheUpload) {
    // Neither 300 nor 200 is a power of two, so the upload is resized while width and height keep
    // the picture's size.
    Bytes rgb(300 * 200 * 3, 90);
    const std::string path = Write("wide.png", picture_fixtures::EncodeRgbPng(300, 200, rgb, false));
    GLWrapper::Texture texture(path.c_str());
    EXPECT_EQ(texture.width, 300);
    EXPECT_EQ(texture.height, 200);

    const TexImage level0 = ReadTextureLevel(texture.textureId, 0);
    const auto isPowerOfTwo = [](int v) { return v > 0 && (v & (v - 1)) == 0; };
    EXPECT_TRUE(isPowerOfTwo(level0.width)) << level0.width;
    EXPECT_TRUE(isPowerOfTwo(level0.height)) << level0.height;
    // A uniform grey stays 90 under any scaling filter. Sampling the centre avoids depending on
    // the exact scaled size.
    EXPECT_EQ(level0.Pixel(level0.width / 2, level0.height / 2), (Rgba{90, 90, 90, 255}));
}

TEST_F(TextureTest, ConstructionLeavesItBoundMipmappedAndFilteredWithDefaultWrap) {
    Bytes rgba(8 * 4 * 4, 60);
    const std::string path = Write("small.png", picture_fixtures::EncodeRgbPng(8, 4, rgba, true));
    // A non-default alignment is set before construction; it is checked after construction below.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    // Runs with texturing off and then on, showing that construction leaves the enable state as it
    // found it.
    for (const bool textureEnabled : {false, true}) {
        SCOPED_TRACE(textureEnabled ? "GL_TEXTURE_2D on" : "GL_TEXTURE_2D off");
        if (textureEnabled) {
            glEnable(GL_TEXTURE_2D);
        } else {
            glDisable(GL_TEXTURE_2D);
        }
        GLWrapper::Texture texture(path.c_str());
        ASSERT_NE(texture.textureId, 0u);
        EXPECT_EQ(GetInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(texture.textureId));
        EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D), textureEnabled ? GL_TRUE : GL_FALSE);
        // A mipmapping minification filter, which is why the chain checked below has to be
        // complete.
        EXPECT_EQ(TexParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST);
        EXPECT_EQ(TexParameter(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
        EXPECT_EQ(TexParameter(GL_TEXTURE_WRAP_S), GL_REPEAT);
        EXPECT_EQ(TexParameter(GL_TEXTURE_WRAP_T), GL_REPEAT);
        // The whole chain down to 1 × 1, without which the mipmap filter
        // would leave the texture incomplete.
        const TexImage last = ReadTextureLevel(texture.textureId, 3);
        // 8 × 4 halves to 4 × 2, then 2 × 1, then 1 × 1 at level 3.
        EXPECT_EQ(last.width, 1);
        EXPECT_EQ(last.height, 1);
        // Every source byte is 60, alpha included, so averaging down keeps 60 in all four
        // channels.
        EXPECT_EQ(last.Pixel(0, 0), (Rgba{60, 60, 60, 60}));
        // The caller's pixel-store setting survives the upload.
        EXPECT_EQ(GetInteger(GL_UNPACK_ALIGNMENT), 8);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(TextureTest, MissingOrDamagedFileGivesAnEmptyTextureSilently) {
    // Eight bytes that the test expects the decoder to reject.
    const std::string damaged = Write("damaged.jpg", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F'});
    // Recording across both constructions shows that neither failure raises a message box.
    testsupport::MessageRecorder messages;
    for (const std::string& path : {(dir / "absent.jpg").string(), damaged}) {
        SCOPED_TRACE(path);
        GLWrapper::Texture texture(path.c_str());
        // A GL name is still made, bound and given the usual filter, but no image is uploaded.
        EXPECT_NE(texture.textureId, 0u);
        EXPECT_EQ(texture.width, 0);
        EXPECT_EQ(texture.height, 0);
        EXPECT_EQ(GetInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(texture.textureId));
        EXPECT_EQ(TexParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST);
        // Level 0 of a texture with no image reports width 0.
        EXPECT_EQ(ReadTextureLevel(texture.textureId, 0).width, 0);  // no image
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    EXPECT_TRUE(messages.Messages().empty());
}

TEST_F(TextureTest, CopiesShareOneGlTextureThatOutlivesThem) {
    Bytes rgb(4 * 4 * 3, 150);
    const std::string path = Write("shared.png", picture_fixtures::EncodeRgbPng(4, 4, rgb, false));
    GLuint name = 0;
    {
        // The inner block ends the copy while the original lives; the outer block then ends the
        // original and the assigned copy.
        GLWrapper::Texture original(path.c_str());
        name = original.textureId;
        {
            // Copying shares the GL name instead of making a second texture.
            GLWrapper::Texture copy(original);
            EXPECT_EQ(copy.textureId, original.textureId);
            EXPECT_EQ(copy.width, 4);
            EXPECT_EQ(copy.height, 4);
            // Wrap mode belongs to the GL texture, so it shows through every copy.
            copy.SetWrapClamp();
            // Unbinding first ensures the check below reads the texture through original's own
            // Bind.
            glBindTexture(GL_TEXTURE_2D, 0);
            original.Bind();
            EXPECT_EQ(TexParameter(GL_TEXTURE_WRAP_S), GL_CLAMP);
            EXPECT_EQ(TexParameter(GL_TEXTURE_WRAP_T), GL_CLAMP);
        }
        // The copy's destruction left the shared name and its pixels in place.
        EXPECT_EQ(glIsTexture(name), GL_TRUE);
        EXPECT_EQ(ReadTextureLevel(name, 0).Pixel(3, 3), (Rgba{150, 150, 150, 255}));

        GLWrapper::Texture assigned = original;
        EXPECT_EQ(assigned.textureId, name);
    }
    // With every Texture gone, the name still refers to a texture.
    EXPECT_EQ(glIsTexture(name), GL_TRUE);
    EXPECT_EQ(ReadTextureLevel(name, 0).Pixel(0, 0), (Rgba{150, 150, 150, 255}));
}

TEST_F(TextureTest, WrapOperationsBindTheirTextureAndSetBothDirections) {
    Bytes rgb(2 * 2 * 3, 10);
    const std::string path = Write("wrap.png", picture_fixtures::EncodeRgbPng(2, 2, rgb, false));
    GLWrapper::Texture first(path.c_str());
    GLWrapper::Texture second(path.c_str());
    // Each construction makes its own GL name, even from the same file.
    ASSERT_NE(first.textureId, second.textureId);

    first.SetWrapClamp();  // second is bound after construction
    EXPECT_EQ(GetInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(first.textureId));
    EXPECT_EQ(TexParameter(GL_TEXTURE_WRAP_S), GL_CLAMP);
    EXPECT_EQ(TexParameter(GL_TEXTURE_WRAP_T), GL_CLAMP);
    // Wrap mode is stored per texture, so second keeps GL_REPEAT.
    glBindTexture(GL_TEXTURE_2D, second.textureId);
    EXPECT_EQ(TexParameter(GL_TEXTURE_WRAP_S), GL_REPEAT);

    // Setting repeat binds first again and restores both directions.
    first.SetWrapRepeat();
    EXPECT_EQ(GetInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(first.textureId));
    EXPECT_EQ(TexParameter(GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(TexParameter(GL_TEXTURE_WRAP_T), GL_REPEAT);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureTest, UnbindTurnsTexturingOffAndKeepsTheBindingUntilTheNextBind) {
    Bytes rgb(2 * 2 * 3, 10);
    const std::string path = Write("bind.png", picture_fixtures::EncodeRgbPng(2, 2, rgb, false));
    GLWrapper::Texture first(path.c_str());
    GLWrapper::Texture second(path.c_str());

    // Bind both enables texturing and binds the texture.
    first.Bind();
    EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D), GL_TRUE);
    EXPECT_EQ(GetInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(first.textureId));

    // Unbind turns texturing off but leaves first bound.
    first.Unbind();
    EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D), GL_FALSE);
    EXPECT_EQ(GetInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(first.textureId));

    // The next Bind replaces the binding and turns texturing back on.
    second.Bind();
    EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D), GL_TRUE);
    EXPECT_EQ(GetInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(second.textureId));
}

}  // namespace
