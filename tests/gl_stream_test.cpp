// The GL call stream of a loading screen, a render target, a row-4 blob frame
// and a glow frame, as porters compare it call by call; and the frame buffer
// the window asks for. A small call recorder of our own stands between the
// show and the GL: this program defines the GL entry points below, so the
// show's calls land here first, are written down while recording is on, and
// go on to the real library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "assets/glf_font.h"
#include "effects/loading_screen.h"
#include "main/demo_resources.h"
#include "main/main_loop.h"
#include "main/run_keys.h"
#include "main/settings.h"
#include "platform/gl.h"
#include "platform/linux/sdl_internal.h"
#include "platform/show_files.h"
#include "platform/system.h"
#include "platform/window_backend.h"
#include "render/render_target.h"
#include "support/asset_fixtures.h"
#include "support/headless_gl.h"

namespace {

bool recording = false;
std::vector<std::string> calls;

template <typename... Args>
void Record(const char* format, Args... args) {
    if (!recording) {
        return;
    }
    char text[160];
    std::snprintf(text, sizeof text, format, args...);
    calls.emplace_back(text);
}

// The real entry point behind one of ours.
template <typename Function>
Function Next(const char* name) {
    static_assert(sizeof(Function) == sizeof(void*));
    void* address = dlsym(RTLD_NEXT, name);
    if (address == nullptr) {
        std::fprintf(stderr, "no GL entry point %s\n", name);
        std::abort();
    }
    Function function;
    std::memcpy(&function, &address, sizeof address);
    return function;
}

}  // namespace

// Each entry point records its call (hex for enums) and forwards it.
#define FORWARD(name, type, ...)                           \
    static const auto next = Next<type>(#name); /* once */ \
    next(__VA_ARGS__)

extern "C" {

void glEnable(GLenum cap) {
    Record("Enable %#x", cap);
    FORWARD(glEnable, void (*)(GLenum), cap);
}
void glDisable(GLenum cap) {
    Record("Disable %#x", cap);
    FORWARD(glDisable, void (*)(GLenum), cap);
}
void glBindTexture(GLenum target, GLuint name) {
    Record("BindTexture %u", name);
    FORWARD(glBindTexture, void (*)(GLenum, GLuint), target, name);
}
void glGenTextures(GLsizei n, GLuint* names) {
    Record("GenTextures %d", n);
    FORWARD(glGenTextures, void (*)(GLsizei, GLuint*), n, names);
}
void glTexParameterf(GLenum target, GLenum name, GLfloat value) {
    Record("TexParameterf %#x %g", name, static_cast<double>(value));
    FORWARD(glTexParameterf, void (*)(GLenum, GLenum, GLfloat), target, name, value);
}
void glTexParameteri(GLenum target, GLenum name, GLint value) {
    Record("TexParameteri %#x %#x", name, value);
    FORWARD(glTexParameteri, void (*)(GLenum, GLenum, GLint), target, name, value);
}
void glTexEnvf(GLenum target, GLenum name, GLfloat value) {
    Record("TexEnvf %#x %g", name, static_cast<double>(value));
    FORWARD(glTexEnvf, void (*)(GLenum, GLenum, GLfloat), target, name, value);
}
void glPixelStorei(GLenum name, GLint value) {
    Record("PixelStorei %#x %d", name, value);
    FORWARD(glPixelStorei, void (*)(GLenum, GLint), name, value);
}
void glGetIntegerv(GLenum name, GLint* values) {
    Record("GetIntegerv %#x", name);
    FORWARD(glGetIntegerv, void (*)(GLenum, GLint*), name, values);
}
void glTexImage2D(GLenum target, GLint level, GLint internal, GLsizei width, GLsizei height, GLint border,
                  GLenum format, GLenum type, const void* pixels) {
    Record("TexImage2D %d %d %dx%d %d %#x %#x", level, internal, width, height, border, format, type);
    FORWARD(glTexImage2D,
            void (*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*), target,
            level, internal, width, height, border, format, type, pixels);
}
void glCopyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y,
                         GLsizei width, GLsizei height) {
    Record("CopyTexSubImage2D %d %d %d %d %d %dx%d", level, xoffset, yoffset, x, y, width, height);
    FORWARD(glCopyTexSubImage2D, void (*)(GLenum, GLint, GLint, GLint, GLint, GLint, GLsizei, GLsizei),
            target, level, xoffset, yoffset, x, y, width, height);
}
void glColor3f(GLfloat r, GLfloat g, GLfloat b) {
    Record("Color3f %g %g %g", static_cast<double>(r), static_cast<double>(g), static_cast<double>(b));
    FORWARD(glColor3f, void (*)(GLfloat, GLfloat, GLfloat), r, g, b);
}
void glColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    Record("Color4f %g %g %g %g", static_cast<double>(r), static_cast<double>(g), static_cast<double>(b),
           static_cast<double>(a));
    FORWARD(glColor4f, void (*)(GLfloat, GLfloat, GLfloat, GLfloat), r, g, b, a);
}
void glBlendFunc(GLenum source, GLenum destination) {
    Record("BlendFunc %#x %#x", source, destination);
    FORWARD(glBlendFunc, void (*)(GLenum, GLenum), source, destination);
}
void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    Record("Viewport %d %d %d %d", x, y, width, height);
    FORWARD(glViewport, void (*)(GLint, GLint, GLsizei, GLsizei), x, y, width, height);
}
void glMatrixMode(GLenum mode) {
    Record("MatrixMode %#x", mode);
    FORWARD(glMatrixMode, void (*)(GLenum), mode);
}
void glBegin(GLenum mode) {
    Record("Begin %#x", mode);
    FORWARD(glBegin, void (*)(GLenum), mode);
}
void glEnd() {
    Record("End");
    FORWARD(glEnd, void (*)());
}
void glFlush() {
    Record("Flush");
    FORWARD(glFlush, void (*)());
}
void glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels) {
    Record("ReadPixels %d %d %dx%d %#x %#x", x, y, width, height, format, type);
    FORWARD(glReadPixels, void (*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*), x, y, width,
            height, format, type, pixels);
}

}  // extern "C"

namespace {

// SDL's frame buffer attributes as the window back end asks for them.
std::vector<std::pair<int, int>> attributes;

}  // namespace

extern "C" int SDL_GL_SetAttribute(SDL_GLattr attribute, int value) {
    attributes.emplace_back(attribute, value);
    static const auto next = Next<int (*)(SDL_GLattr, int)>("SDL_GL_SetAttribute");
    return next(attribute, value);
}

namespace {

using Calls = std::vector<std::string>;

Calls Recorded(const std::function<void()>& work) {
    calls.clear();
    recording = true;
    work();
    recording = false;
    return calls;
}

// The calls of `all` that begin with one of `names`, in order.
Calls Only(const Calls& all, std::initializer_list<const char*> names) {
    Calls kept;
    for (const std::string& call : all) {
        for (const char* name : names) {
            if (call.rfind(name, 0) == 0 &&
                (call.size() == std::strlen(name) || call[std::strlen(name)] == ' ')) {
                kept.push_back(call);
            }
        }
    }
    return kept;
}

bool Contains(const Calls& all, const std::string& prefix) {
    for (const std::string& call : all) {
        if (call.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

// One DrawText call as the stream shows it, for a font of w x h texels.
Calls TextCalls(int width, int height) {
    const std::string image =
        "TexImage2D 0 2 " + std::to_string(width) + "x" + std::to_string(height) + " 0 0x190a 0x1401";
    return {"MatrixMode 0x1701",
            "MatrixMode 0x1700",
            "Enable 0xde1",
            "Enable 0xbe2",
            "BlendFunc 0x302 0x303",
            "BindTexture 0",
            "TexParameterf 0x2802 10496",
            "TexParameterf 0x2803 10496",
            "TexParameterf 0x2800 9729",
            "TexParameterf 0x2801 9729",
            "TexEnvf 0x2200 8448",
            image,
            "MatrixMode 0x1701",
            "BindTexture 0",
            "Begin 0x7",
            "End",
            "MatrixMode 0x1701",
            "Flush"};
}

class GLStreamTest : public testsupport::HeadlessGLTest {};

// A loading screen: the font goes up right after the texture environment,
// with no query of the unpack alignment and no change to it.
TEST_F(GLStreamTest, LoadingScreenUploadsTheFontWithoutTouchingTheAlignment) {
    testsupport::TempDir dir(true);
    testsupport::Glf font;
    font.textureWidth = 8;
    font.textureHeight = 4;
    font.texels.assign(8 * 4 * 2, 200);
    testsupport::WriteFile(kFontFile, font.Bytes());
    auto progress = CreateLoadingProgress(-0.838f, -0.85f, 0.44f, -0.9f, 0.003f, 29, "Caption", "Status");
    GLWrapper::Texture background = testsupport::SolidTexture(10, 20, 30);
    glMatrixMode(GL_MODELVIEW);

    const Calls stream = Recorded([&] { ShowLoadingScreen(*window, *progress, background); });

    // The depth test, the bar, the caption and the status, the background, the present.
    Calls expected = {"Enable 0xb71", "MatrixMode 0x1701", "MatrixMode 0x1700", "Begin 0x7", "End"};
    for (int line = 0; line < 2; ++line) {
        const Calls text = TextCalls(8, 4);
        expected.insert(expected.end(), text.begin(), text.end());
    }
    for (const char* call : {"MatrixMode 0x1701", "MatrixMode 0x1700", "Enable 0xde1", "BindTexture",
                             "Begin 0x7", "End", "Disable 0xde1", "Flush"}) {
        expected.emplace_back(call);
    }
    expected[expected.size() - 5] = "BindTexture " + std::to_string(background.textureId);
    EXPECT_EQ(stream, expected);
    EXPECT_FALSE(Contains(stream, "GetIntegerv"));
    EXPECT_FALSE(Contains(stream, "PixelStorei"));
}

// A font one texel wide has two-byte rows: only it sets the alignment, and
// puts it back.
TEST_F(GLStreamTest, OnlyAnOddWidthFontSetsTheAlignmentAndPutsItBack) {
    testsupport::TempDir dir(true);
    testsupport::Glf font;
    font.textureWidth = 1;
    font.textureHeight = 4;
    font.texels.assign(1 * 4 * 2, 9);
    testsupport::WriteFile(kFontFile, font.Bytes());
    GlfFont record;
    const Calls stream = Recorded([&] { LoadGlfFont(record, kFontFile, 0); });
    EXPECT_EQ(Only(stream, {"GetIntegerv", "PixelStorei", "TexImage2D"}),
              (Calls{"GetIntegerv 0xcf5", "PixelStorei 0xcf5 1", "TexImage2D 0 2 1x4 0 0x190a 0x1401",
                     "PixelStorei 0xcf5 4"}));
}

// Generate, bind, define level 0 (four components, zeros), then the
// parameters: no size query, no skipped upload.
TEST_F(GLStreamTest, RenderTargetIsGeneratedBoundAndDefined) {
    std::optional<RenderTarget> target;
    const Calls stream = Recorded([&] { target.emplace(800, 600); });
    EXPECT_EQ(stream, (Calls{"GenTextures 1", "BindTexture " + std::to_string(target->textureId),
                             "TexImage2D 0 4 1024x1024 0 0x1908 0x1401", "TexParameteri 0x2801 0x2601",
                             "TexParameteri 0x2800 0x2601", "TexParameteri 0x2802 0x2901",
                             "TexParameteri 0x2803 0x2901"}));
}

// The window asks for colour, depth 16, stencil 8 and a double buffer, and
// names no alpha bits.
TEST(GLWindowStream, AsksForNoAlphaBits) {
    attributes.clear();
    GLWindow probe(64, 48, 32, false, "Morvendel 8 probe");
    const std::vector<std::pair<int, int>> expected = {
        {SDL_GL_RED_SIZE, 8},     {SDL_GL_GREEN_SIZE, 8},
        {SDL_GL_BLUE_SIZE, 8},    {SDL_GL_ALPHA_SIZE, 0},
        {SDL_GL_DOUBLEBUFFER, 1}, {SDL_GL_DEPTH_SIZE, 16},
        {SDL_GL_STENCIL_SIZE, 8}, {SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY}};
    EXPECT_EQ(attributes, expected);
}

// Frames of the show with the forged data, as one run draws them.
class ShowStreamTest : public ::testing::Test {
protected:
    class NoMusic : public LoadingObserver {
    public:
        bool PlayMusic() override { return false; }
    };

    static void SetUpTestSuite() {
        resources = new DemoResources;
        resources->window = testsupport::MakeHeadlessWindow(800, 600);
        const auto previous = std::filesystem::current_path();
        std::filesystem::current_path(MORVENDEL_SHOW_DIR);
        DemoSettings settings;
        SetDefaultSettings(settings);
        settings.fullScreen = false;
        NoMusic observer;
        LoadResources(settings, *resources, &observer);
        std::filesystem::current_path(previous);
    }
    static void TearDownTestSuite() {
        DestroyResources(*resources);
        delete resources;
    }
    static DemoResources* resources;
};
DemoResources* ShowStreamTest::resources = nullptr;

// Row 4 tints the blob with (2f, f, 1): three components, the alpha as it was.
TEST_F(ShowStreamTest, RowFourTintsTheBlobWithThreeComponents) {
    const Calls stream = Recorded([] { DrawFrame(9700, *resources); });
    const float f = static_cast<float>(200.0 / 8500.0);
    char tint[80];
    std::snprintf(tint, sizeof tint, "Color3f %g %g 1", static_cast<double>(static_cast<float>(2.0 * f)),
                  static_cast<double>(f));
    const Calls colours = Only(stream, {"Color3f", "Color4f"});
    EXPECT_EQ(colours, (Calls{"Color3f 1 1 1", tint, "Color3f 1 1 1"}))
        << "the frame's white, the blob's tint, the letterbox's white";
}

// A glow frame: capture, shrink, three horizontal and three vertical blur
// passes, the sharp picture back and the glow added, each with its viewport.
TEST_F(ShowStreamTest, GlowFrameCopiesAndBlursAsDesigned) {
    const Calls stream = Recorded([] { DrawFrame(25150, *resources); });
    Calls expected = {"Viewport 0 0 800 600", "CopyTexSubImage2D 0 0 0 0 0 800x600", "Viewport 0 0 800 600",
                      "Viewport 0 0 128 128", "CopyTexSubImage2D 0 0 0 0 0 128x128", "Viewport 0 0 800 600"};
    for (int pass = 0; pass < 6; ++pass) {
        expected.insert(expected.end(), {"Viewport 0 0 128 128", "CopyTexSubImage2D 0 0 0 0 0 128x128",
                                         "Viewport 0 0 800 600"});
    }
    EXPECT_EQ(Only(stream, {"Viewport", "CopyTexSubImage2D", "GetIntegerv", "TexImage2D"}), expected);
    EXPECT_EQ(Only(stream, {"BlendFunc"}), Calls(3, "BlendFunc 0x302 0x1"))
        << "the horizontal and the vertical blur, then the additive glow";
}

// A plain run's frame as its loop draws and presents it, with the keys of
// every run listening: the same calls as without them until one of those keys
// is pressed (a key of the controls changes nothing either); F12 then adds
// the reading of the next frame, its pack alignment put back, before it is
// presented.
TEST_F(ShowStreamTest, TheRunsKeysLeaveAPlainRunsStreamAloneUntilPressed) {
    using namespace platform;
    auto frame = [] {
        DrawFrame(9700, *resources);
        PictureDrawn(9700);
        resources->window->Update();
    };
    auto press = [](std::uintptr_t key) { PostMessageToQueue(WindowMessage{nullptr, WM_KEYDOWN, key, 0}); };
    const Calls without = Recorded(frame);
    ASSERT_EQ(without.back(), "Flush") << "the present";

    const testsupport::TempDir pictures;
    setenv("XDG_PICTURES_DIR", pictures.Path().c_str(), 1);
    StartRunKeys(*resources->window);
    press(VK_SPACE);
    EXPECT_EQ(Recorded(frame), without);
    press(VK_F12);
    EXPECT_EQ(Recorded(frame), without) << "the key is taken as the frame is presented";
    Calls saving = without;
    saving.insert(saving.end() - 1, {"GetIntegerv 0xd05", "PixelStorei 0xd05 4",
                                     "ReadPixels 0 0 800x600 0x1908 0x1401", "PixelStorei 0xd05 4"});
    EXPECT_EQ(Recorded(frame), saving);
    EXPECT_EQ(Recorded(frame), without) << "one picture a press";
    StopRunKeys();
    std::promise<void> saved;
    RunInBackground([&saved] { saved.set_value(); });
    EXPECT_EQ(saved.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    unsetenv("XDG_PICTURES_DIR");
}

}  // namespace
