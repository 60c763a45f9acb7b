// GLF font: reading and refusing files, the upload, and DrawText's placement
// and the GL state it leaves, in a real context.
#include "assets/glf_font.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/gl.h"
#include "platform/show_files.h"
#include "support/asset_fixtures.h"
#include "support/gl_feedback.h"
#include "support/gl_state.h"
#include "support/headless_gl.h"

namespace {

using testsupport::GetInteger;
using testsupport::IsIdentity;
using testsupport::TempDir;

// Builds a GLF file; every glyph by default is `width` wide and 1 high and
// covers the whole image.
using testsupport::Glf;

// ---- Reading, without GL ----

TEST(ReadGlfFont, ReadsHeaderGlyphsAndTexelsAtTheirOffsets) {
    // The header's code range is left at the Glf default of 32 to 126, so 95 glyphs are written.
    // Each glyph k gets distinct fields (k, k + 0.5, k/100 …), so a glyph read from the wrong
    // offset or with its fields in the wrong order shows up in the checks below.
    TempDir dir;
    Glf glf;
    glf.textureWidth = 8;
    glf.textureHeight = 2;
    for (int k = 0; k < 95; ++k) {
        const auto f = static_cast<float>(k);
        glf.glyphs.push_back(GlfGlyph{f, f + 0.5f, f / 100, f / 200, f / 300, f / 400});
    }
    // The texels are two bytes each, so the 8 x 2 image is 32 bytes. The pattern 3, 10, 17 … makes
    // any shift in where reading starts visible.
    for (int i = 0; i < 8 * 2 * 2; ++i) {
        glf.texels.push_back(static_cast<std::uint8_t>(i * 7 + 3));
    }
    const auto bytes = glf.Bytes();
    // The file is a 24-byte header, then 95 glyphs of 24 bytes (six floats) each, giving 2304
    // bytes, then the 32 texel bytes.
    ASSERT_EQ(bytes.size(), 2304u + 32u);
    ASSERT_EQ(bytes[2304], 3);  // the texels begin at 24 + 95 × 24
    testsupport::WriteFile(dir / "font.glf", bytes);

    GlfFont font;
    // A non-zero texture name is planted before reading so the check below can show that
    // ReadGlfFont leaves this field alone.
    font.texture = 77;
    std::vector<std::uint8_t> texels;
    ASSERT_TRUE(ReadGlfFont(font, (dir / "font.glf").c_str(), texels));
    EXPECT_EQ(font.textureWidth, 8);
    EXPECT_EQ(font.textureHeight, 2);
    EXPECT_EQ(font.firstChar, 32);
    EXPECT_EQ(font.lastChar, 126);
    EXPECT_EQ(font.texture, 77u);  // never taken from the file
    ASSERT_NE(font.glyphs, nullptr);
    // The index is the code minus firstChar: 'A' is 65, so this is entry 33, whose fields were
    // built from k = 33.
    const GlfGlyph& g = font.glyphs['A' - 32];
    EXPECT_EQ(g.width, 33.0f);
    EXPECT_EQ(g.height, 33.5f);
    EXPECT_EQ(g.s0, 33.0f / 100);
    EXPECT_EQ(g.t0, 33.0f / 200);
    EXPECT_EQ(g.s1, 33.0f / 300);
    EXPECT_EQ(g.t1, 33.0f / 400);
    EXPECT_EQ(font.glyphs[94].width, 94.0f);
    EXPECT_EQ(texels, glf.texels);
}

TEST(ReadGlfFont, AcceptsASingleGlyphAndNegativeCodes) {
    TempDir dir;
    Glf glf;
    // One glyph whose code is negative: first equal to last is a valid range of one, not an empty
    // one.
    glf.first = -128;
    glf.last = -128;
    testsupport::WriteFile(dir / "one.glf", glf.Bytes());
    GlfFont font;
    std::vector<std::uint8_t> texels;
    ASSERT_TRUE(ReadGlfFont(font, (dir / "one.glf").c_str(), texels));
    EXPECT_EQ(font.firstChar, -128);
    // Only the default image's 32 bytes come back: 4 x 4 texels of two bytes each, the same 4-wide
    // image that StateAfterDrawText finds in texture 0.
    EXPECT_EQ(texels.size(), 32u);
}

struct BadFontCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
};

std::vector<BadFontCase> BadFonts() {
    // Builds a default file with one field changed, so each case breaks exactly one rule.
    auto with = [](auto change) {
        Glf glf;
        change(glf);
        return glf.Bytes();
    };
    // Builds a default file with its last `drop` bytes removed, so the file is cut short at a
    // known place.
    auto cut = [](std::size_t drop) {
        auto bytes = Glf{}.Bytes();
        bytes.resize(bytes.size() - drop);
        return bytes;
    };
    // ShortHeader keeps only 20 bytes, less than the 24-byte header. GlyphTableCut drops the 32
    // texel bytes and 100 more, which ends the file inside the glyph table. HugeCodeRange spans
    // the whole int range, so last - first + 1 would not fit in an int.
    return {
        {"Empty", {}},
        {"ShortHeader", cut(Glf{}.Bytes().size() - 20)},
        {"GlyphTableCut", cut(32 + 100)},
        {"OneTexelShort", cut(1)},
        {"LastBelowFirst", with([](Glf& g) { g.first = 65, g.last = 64; })},
        {"ZeroWidth", with([](Glf& g) { g.textureWidth = 0; })},
        {"NegativeHeight", with([](Glf& g) { g.textureHeight = -4; })},
        {"SideTooLarge", with([](Glf& g) { g.textureWidth = 16384; })},
        {"HugeHeightWithoutTexels", with([](Glf& g) { g.textureHeight = 8192; })},
        {"HugeCodeRange", with([](Glf& g) { g.first = -2147483647 - 1, g.last = 2147483647; })},
    };
}

class BadFont : public ::testing::TestWithParam<BadFontCase> {};

// Besides returning false, a refused file must leave glyphs null, so a caller never gets a partly
// filled table.
TEST_P(BadFont, IsRefusedWithoutGlyphs) {
    TempDir dir;
    testsupport::WriteFile(dir / "bad.glf", GetParam().bytes);
    GlfFont font;
    std::vector<std::uint8_t> texels;
    EXPECT_FALSE(ReadGlfFont(font, (dir / "bad.glf").c_str(), texels));
    EXPECT_EQ(font.glyphs, nullptr);
}

// The case name becomes the test's name, so a failing file is reported as, for example,
// Files/BadFont.ZeroWidth.
INSTANTIATE_TEST_SUITE_P(Files, BadFont, ::testing::ValuesIn(BadFonts()),
                         [](const auto& info) { return std::string(info.param.name); });

// Running out of memory while loading a font is a failure its caller hears
// of, not the end of the process. A child process gets room for the file's
// bytes but not for a second copy of its image.
TEST(ReadGlfFont, RunningOutOfMemoryIsAFailureNotAnAbort) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address checker's allocator ends the process at a memory limit by design";
#endif
    // A 2048 x 2048 image at two bytes per texel is the 8 MiB noted below, so reading the file and
    // holding a second copy of its image would need about 16 MiB.
    TempDir dir;
    Glf glf;
    glf.textureWidth = 2048;
    glf.textureHeight = 2048;
    glf.texels.assign(std::size_t{2048} * 2048 * 2, 1);  // 8 MiB
    testsupport::WriteFile(dir / "big.glf", glf.Bytes());
    const std::string path = (dir / "big.glf").string();
    {
        GlfFont font;
        std::vector<std::uint8_t> texels;
        ASSERT_TRUE(ReadGlfFont(font, path.c_str(), texels)) << "with memory enough, the font loads";
    }
    // The limit is set in a forked child so it never constrains the test process itself.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // VmData is the process's current data size in KiB. sscanf matches only that line of
        // /proc/self/status and leaves dataKiB unchanged on every other line.
        long dataKiB = 0;
        std::FILE* status = std::fopen("/proc/self/status", "r");
        char line[256];
        while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr) {
            std::sscanf(line, "VmData: %ld kB", &dataKiB);
        }
        if (status != nullptr) {
            std::fclose(status);
        }
        rlimit limit{};
        // The limit is the data already in use plus 12 MiB. That is room for the 8 MiB of file
        // bytes but not for a second 8 MiB copy, since 8 + 8 is more than 12.
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(dataKiB + 12 * 1024) * 1024;
        setrlimit(RLIMIT_DATA, &limit);
        GlfFont font;
        std::vector<std::uint8_t> texels;
        const bool loaded = ReadGlfFont(font, path.c_str(), texels);
        // _exit ends the child without running the test framework's or the C library's exit
        // handlers, which were copied from the parent. Exit status 0 means the load failed cleanly
        // and 1 means it claimed success.
        _exit(loaded ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal, for example by an abort on a failed allocation, fails here
    // instead of reaching the exit-status check.
    ASSERT_TRUE(WIFEXITED(status)) << "the loader ended the process (signal " << WTERMSIG(status) << ")";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the loader claimed success without the memory for the image";
}

TEST(ReadGlfFont, MissingFileIsRefused) {
    TempDir dir;
    GlfFont font;
    std::vector<std::uint8_t> texels;
    EXPECT_FALSE(ReadGlfFont(font, (dir / "absent.glf").c_str(), texels));
    // A null path is refused like an absent file rather than being passed on.
    EXPECT_FALSE(ReadGlfFont(font, nullptr, texels));
}

// ---- In a GL context ----

// Glyph quads as drawn: the window coordinates GL received, boxed per quad.
using testsupport::FeedbackPolygons;
using testsupport::QuadBoxes;

// A 1024 x 768 window, so the text's screen space is the pixel grid, with
// the working directory in a fresh folder for kFontFile.
class GlfText : public testsupport::HeadlessGLTest {
protected:
    // A window of 1024 x 768, together with the matching viewport set in SetUp, makes window
    // coordinates equal to pixels.
    int WindowWidth() const override { return 1024; }
    int WindowHeight() const override { return 768; }
    void SetUp() override {
        HeadlessGLTest::SetUp();
        glViewport(0, 0, 1024, 768);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Depth testing is turned off so drawn glyph quads are never rejected by depth.
        glDisable(GL_DEPTH_TEST);
    }
    void WriteFont(const Glf& glf) { testsupport::WriteFile(kFontFile, glf.Bytes()); }
    // The fixture's TempDir is built with the argument true; kFontFile is opened by relative path,
    // so each test reads and writes its own copy of the font file.
    TempDir dir{true};
};

TEST_F(GlfText, LoadUploadsTheImageClampedAndLinear) {
    Glf glf;
    // A luminance-alpha texel is two bytes, so each row of this 1 x 4 image is 2 bytes long.
    glf.textureWidth = 1;  // 2-byte rows: the upload must not assume 4-byte alignment
    glf.textureHeight = 4;
    glf.texels = {10, 20, 30, 40, 50, 60, 70, 80};
    WriteFont(glf);
    GLuint name = 0;
    glGenTextures(1, &name);
    // An unpack alignment of 8 would misread 2-byte rows. The check that it reads 8 after loading
    // shows the loader restores whatever alignment it found.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    GlfFont font;
    ASSERT_TRUE(LoadGlfFont(font, kFontFile, name));
    EXPECT_EQ(font.texture, name);

    // Loading leaves the new texture bound to GL_TEXTURE_2D.
    EXPECT_EQ(GetInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(name));
    EXPECT_EQ(GetInteger(GL_UNPACK_ALIGNMENT), 8);
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &value);
    EXPECT_EQ(value, 1);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &value);
    EXPECT_EQ(value, 4);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &value);
    // A level-1 width of 0 means no mipmap levels were created, which is consistent with the plain
    // GL_LINEAR minification filter checked below.
    EXPECT_EQ(value, 0);  // level 0 only
    for (auto [parameter, expected] :
         {std::pair{GL_TEXTURE_WRAP_S, GL_CLAMP}, std::pair{GL_TEXTURE_WRAP_T, GL_CLAMP},
          std::pair{GL_TEXTURE_MAG_FILTER, GL_LINEAR}, std::pair{GL_TEXTURE_MIN_FILTER, GL_LINEAR}}) {
        EXPECT_EQ(testsupport::TexParameter(parameter), expected) << std::hex << parameter;
    }
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &value);
    EXPECT_EQ(value, GL_MODULATE);

    std::vector<std::uint8_t> back(8);
    // A pack alignment of 1 makes the 8 bytes read back tightly, with no row padding.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, back.data());
    EXPECT_EQ(back, glf.texels);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Sides that are not powers of two are no damage: the image goes up as it is.
// Even widths give rows of whole four-byte words, so the unpack alignment is
// neither asked for nor changed; odd ones set it to 1 and put it back.
TEST_F(GlfText, ImagesOfAnyShapeUploadAsTheyAre) {
    struct Case {
        int width, height;
    };
    // Row lengths are 6, 12, 10 and 24 bytes: widths 3 and 5 need an alignment of 1, while widths
    // 6 and 12 already fill whole four-byte words.
    for (const Case c : {Case{3, 2}, Case{6, 4}, Case{5, 1}, Case{12, 3}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        Glf glf;
        glf.textureWidth = c.width;
        glf.textureHeight = c.height;
        glf.texels.resize(static_cast<std::size_t>(c.width * c.height * 2));
        for (std::size_t i = 0; i < glf.texels.size(); ++i) {
            glf.texels[i] = static_cast<std::uint8_t>(7 * i + 1);
        }
        WriteFont(glf);
        // The alignment is reset to 4 before every case, so the check after loading catches a
        // loader that changes it and does not put it back.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        GlfFont font;
        // The texture name passed here is 0, so the image is loaded into the default texture
        // object.
        ASSERT_TRUE(LoadGlfFont(font, kFontFile, 0));
        EXPECT_EQ(GetInteger(GL_UNPACK_ALIGNMENT), 4);
        std::vector<std::uint8_t> back(glf.texels.size());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, back.data());
        EXPECT_EQ(back, glf.texels);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(GlfText, SelectingAFontWithoutGlyphsClearsTheCurrentFontButBinds) {
    // This default font is only needed as a valid font to select before the empty one.
    WriteFont(Glf{});
    GlfFont loaded;
    ASSERT_TRUE(LoadGlfFont(loaded, kFontFile, 0));
    SelectGlfFont(loaded);
    EXPECT_EQ(CurrentGlfFont(), &loaded);

    GLuint name = 0;
    glGenTextures(1, &name);
    GlfFont empty;
    empty.texture = name;
    // `empty` has no glyphs, yet selecting it still binds its texture while it clears the current
    // font.
    SelectGlfFont(empty);
    EXPECT_EQ(CurrentGlfFont(), nullptr);
    EXPECT_EQ(GetInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(name));

    SelectGlfFont(loaded);
    DeselectGlfFont();
    EXPECT_EQ(CurrentGlfFont(), nullptr);
}

TEST_F(GlfText, StringAdvancesByGlyphWidthAndSkipsCodesOutsideTheFont) {
    Glf glf;
    glf.first = 'a';
    glf.last = 'b';
    // Glyph 'a' is 0.5 wide and 2 high, and 'b' is 0.75 wide and 1 high.
    glf.glyphs = {GlfGlyph{0.5f, 2.0f, 0, 0, 1, 1}, GlfGlyph{0.75f, 1.0f, 0, 0, 1, 1}};
    WriteFont(glf);
    GlfFont font;
    ASSERT_TRUE(LoadGlfFont(font, kFontFile, 0));
    // 100 pixels per text unit.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // 1024 pixels over 10.24 units and 768 over 7.68 give the 100 pixels per text unit noted
    // above.
    glOrtho(0, 10.24, 0, 7.68, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    SelectGlfFont(font);
    const auto boxes = QuadBoxes(FeedbackPolygons([] {
        DrawGlfString(
            "a\xE6"
            "c b",
            1.0f, 3.0f, 0.0f);
    }));
    DeselectGlfFont();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NEAR(boxes[0].x0, 100, 0.01);
    EXPECT_NEAR(boxes[0].x1, 150, 0.01);
    EXPECT_NEAR(boxes[0].y1, 300, 0.01);
    EXPECT_NEAR(boxes[0].y0, 100, 0.01);  // height measured downward
    // 'b' starts at 150, where 'a' ended (100 + 0.5 × 100), and reaches 150 + 0.75 × 100 = 225.
    // Its height of 1 runs from 300 down to 200.
    EXPECT_NEAR(boxes[1].x0, 150, 0.01);
    EXPECT_NEAR(boxes[1].x1, 225, 0.01);
    EXPECT_NEAR(boxes[1].y0, 200, 0.01);
}

TEST_F(GlfText, WithoutAFontDrawStringIssuesNoGlCall) {
    // A nested glBegin is an error, which shows whether one was issued.
    glBegin(GL_POINTS);
    // With no font selected nothing is drawn, so the open glBegin stays the only one and no error
    // is raised.
    DrawGlfString("ab", 0, 0, 0);
    glEnd();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    WriteFont(Glf{});
    GlfFont font;
    ASSERT_TRUE(LoadGlfFont(font, kFontFile, 0));
    SelectGlfFont(font);
    glBegin(GL_POINTS);
    // With a font selected, even an empty string issues a GL call inside glBegin, which raises the
    // GL_INVALID_OPERATION expected below.
    DrawGlfString("", 0, 0, 0);
    glEnd();
    DeselectGlfFont();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
}

struct PlacementCase {
    double y;
    double penY;
};

class TextPlacement : public GlfText, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(TextPlacement, PenLandsWhereTheScreenSpaceSays) {
    // DrawText is given no font here; it draws from the kFontFile written just before.
    WriteFont(Glf{});
    const auto boxes = QuadBoxes(FeedbackPolygons([this] { DrawText(-2, GetParam().y, 1.5, "AB"); }));
    ASSERT_EQ(boxes.size(), 2u);
    // Each glyph is 1 x 1 text units, 27 x 27 screen units at scale 1.5.
    EXPECT_NEAR(boxes[0].x0, 81.0, 1e-3);
    EXPECT_NEAR(boxes[0].y1, GetParam().penY, 1e-3);
    EXPECT_NEAR(boxes[0].x1, 108.0, 1e-3);
    EXPECT_NEAR(boxes[0].y0, GetParam().penY - 27, 1e-3);
    EXPECT_NEAR(boxes[1].x0, 108.0, 1e-3);
    EXPECT_NEAR(boxes[1].x1, 135.0, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Lines, TextPlacement,
                         ::testing::Values(PlacementCase{-2.5, 94.5}, PlacementCase{-4.5, 40.5}));

TEST_F(GlfText, TextIsDrawnInTheCallersColourThroughTheFontsAlpha) {
    // Left half of an 8 x 8 image opaque, right half clear. The glyph runs
    // from the first column's centre to the last's along the middle row, so
    // no sample reaches the clamped border.
    Glf glf;
    glf.textureWidth = 8;
    glf.textureHeight = 8;
    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 8; ++column) {
            glf.texels.push_back(255);
            glf.texels.push_back(column < 4 ? 255 : 0);
        }
    }
    // s runs from 1/16 to 15/16, the centres of columns 0 and 7, and t stays at 0.5, the middle
    // row.
    glf.glyphs.assign(95, GlfGlyph{1.0f, 1.0f, 1.0f / 16, 0.5f, 15.0f / 16, 0.5f});
    WriteFont(glf);
    // With GL_MODULATE and white luminance, the quad takes this colour and takes its alpha from
    // the texture, then blends over the black background.
    glColor4f(1.0f, 0.5f, 0.0f, 1.0f);
    DrawText(-2, -2.5, 1.5, "A");  // x 81 .. 108, y 67.5 .. 94.5
    // At x 85, about a sixth of the way across the 27-pixel quad, s is about 0.21, which lands in
    // the opaque columns 0 to 3.
    const auto inside = testsupport::PixelAt(85, 80);
    EXPECT_GT(inside.r, 240);
    EXPECT_NEAR(inside.g, 128, 3);
    EXPECT_LT(inside.b, 10);
    EXPECT_LT(testsupport::PixelAt(105, 80).r, 10);  // clear texels let the black through
    // These three points lie just left of the quad, just above it and just below it, so they must
    // still show the black clear colour.
    for (auto [x, y] : {std::pair{79, 80}, std::pair{85, 96}, std::pair{85, 66}}) {
        EXPECT_LT(testsupport::PixelAt(x, y).r, 10) << x << "," << y;
    }
    // DrawText does not change the current colour the caller set.
    EXPECT_FLOAT_EQ(testsupport::CurrentColour()[1], 0.5f);
}

TEST_F(GlfText, StateAfterDrawText) {
    WriteFont(Glf{});
    GLuint other = 0;
    glGenTextures(1, &other);
    // A bound texture, a translated modelview and an additive blend are set up first, so the
    // checks below show what DrawText overwrites rather than what it found.
    glBindTexture(GL_TEXTURE_2D, other);
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(3, 4, 5);
    glBlendFunc(GL_ONE, GL_ONE);

    DrawText(-2, -2.5, 1.5, "Loading");
    // After a successful draw the projection matrix mode is current and both matrices are
    // identity.
    EXPECT_EQ(GetInteger(GL_MATRIX_MODE), GL_PROJECTION);
    EXPECT_TRUE(IsIdentity(GL_PROJECTION_MATRIX));
    EXPECT_TRUE(IsIdentity(GL_MODELVIEW_MATRIX));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(GetInteger(GL_BLEND_SRC), GL_SRC_ALPHA);
    EXPECT_EQ(GetInteger(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(GetInteger(GL_TEXTURE_BINDING_2D), 0);
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &value);
    // Texture 0 now holds the default 4-wide font image.
    EXPECT_EQ(value, 4);  // the font image stays in texture 0
    EXPECT_EQ(CurrentGlfFont(), nullptr);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GlfText, MissingOrDamagedFontDrawsNothingAndLeavesTheModelviewCurrent) {
    for (bool damaged : {false, true}) {
        std::filesystem::remove(kFontFile);
        if (damaged) {
            Glf glf;
            // The default first code is 32, so a last code of 10 makes the range invalid and the
            // file is refused.
            glf.last = 10;  // below first
            WriteFont(glf);
        }
        glMatrixMode(GL_PROJECTION);
        // The projection matrix is translated before each call, so the identity check below shows
        // DrawText resets it even when it draws nothing. On this path it leaves modelview current,
        // not projection as after a successful draw.
        glTranslatef(1, 2, 3);
        const auto polygons = FeedbackPolygons([] { DrawText(-2, -2.5, 1.5, "AB"); });
        EXPECT_TRUE(polygons.empty());
        EXPECT_EQ(GetInteger(GL_MATRIX_MODE), GL_MODELVIEW);
        EXPECT_TRUE(IsIdentity(GL_PROJECTION_MATRIX));
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_TRUE(glIsEnabled(GL_BLEND));
    }
}

TEST_F(GlfText, EveryCallReadsTheFileAgain) {
    Glf wide;
    wide.width = 2.0f;
    WriteFont(wide);
    auto boxes = QuadBoxes(FeedbackPolygons([] { DrawText(-2, -2.5, 1.5, "A"); }));
    ASSERT_EQ(boxes.size(), 1u);
    // A glyph 2 units wide at 27 pixels per unit at scale 1.5 gives 54 pixels.
    EXPECT_NEAR(boxes[0].x1 - boxes[0].x0, 54.0, 1e-3);

    // The file is rewritten with the default width of 1, and the next quad is 27 pixels wide. This
    // shows nothing from the first read was cached.
    WriteFont(Glf{});
    boxes = QuadBoxes(FeedbackPolygons([] { DrawText(-2, -2.5, 1.5, "A"); }));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NEAR(boxes[0].x1 - boxes[0].x0, 27.0, 1e-3);

    std::filesystem::remove(kFontFile);
    // Once the file is gone, the same call draws nothing.
    EXPECT_TRUE(FeedbackPolygons([] { DrawText(-2, -2.5, 1.5, "A"); }).empty());
}

}  // namespace
