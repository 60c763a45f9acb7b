// The scaled-frame tests read the window's own frame buffer past the presenter's.
#define GL_GLEXT_PROTOTYPES 1
#include "platform/gl_window.h"

#include <gtest/gtest.h>

#include <array>
#include <iterator>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/gl.h"
#include "platform/linux/sdl_internal.h"
#include "platform/presenter.h"
#include "platform/system.h"
#include "platform/window_backend.h"
#include "support/gl_state.h"
#include "support/headless_gl.h"

namespace {

using namespace platform;
using testsupport::MessageRecorder;
using testsupport::PixelAt;

class GLWindowTest : public testsupport::HeadlessGLTest {
protected:
    int WindowWidth() const override { return 640; }
    int WindowHeight() const override { return 480; }

    static void Queue(std::uint32_t message, std::uintptr_t wParam = 0) {
        PostMessageToQueue(WindowMessage{nullptr, message, wParam, 0});
    }
};

TEST_F(GLWindowTest, ConstructionLeavesTheStatesEveryEffectReliesOn) {
    EXPECT_NE(window->hwnd, nullptr);
    EXPECT_EQ(window->hdc, window->hwnd);
    EXPECT_NE(window->hglrc, nullptr);
    EXPECT_STREQ(window->className, "Morvendel 8 test");
    EXPECT_EQ(window->ClientWidth(), 640);
    EXPECT_EQ(window->ClientHeight(), 480);
    EXPECT_EQ(testsupport::Viewport(), (std::array<GLint, 4>{0, 0, 640, 480}));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_NORMALIZE));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_GE(testsupport::GetInteger(GL_STENCIL_BITS), 8);
    EXPECT_GE(testsupport::GetInteger(GL_DEPTH_BITS), 16);
}

TEST_F(GLWindowTest, AnEmptyQueuePresentsTheFrame) {
    EXPECT_TRUE(window->Update());
    EXPECT_EQ(window->presentedFrames, 1u);
}

TEST_F(GLWindowTest, OneMessagePerUpdateAndTheQuitMessageIsNotPresented) {
    // A plain key, then Escape: the first Update dispatches the plain key, the
    // second the Escape (which posts the quit message), the third takes the
    // quit message and does not present.
    Queue(WM_KEYDOWN, 'a');
    Queue(WM_KEYDOWN, VK_ESCAPE);
    EXPECT_TRUE(window->Update());
    EXPECT_TRUE(window->Update());
    EXPECT_EQ(window->presentedFrames, 2u);
    EXPECT_FALSE(window->Update());
    EXPECT_EQ(window->presentedFrames, 2u) << "the frame with the quit message must not be presented";
    EXPECT_TRUE(window->Update());  // the queue is empty again
    EXPECT_EQ(window->presentedFrames, 3u);
    EXPECT_FALSE(window->IsClosed());
}

TEST_F(GLWindowTest, WindowProcedureTable) {
    struct Case {
        std::uint32_t message;
        std::uintptr_t wParam;
        bool postsQuit;
        bool closes;
    };
    const Case cases[] = {
        {WM_ERASEBKGND, 0, false, false},     {WM_KEYDOWN, 'x', false, false}, {WM_NULL, 0, false, false},
        {WM_KEYDOWN, VK_ESCAPE, true, false}, {WM_DESTROY, 0, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GLWindowProc(window->hwnd, c.message, c.wParam, 0), 0) << c.message;
        WindowMessage taken;
        const bool any = PeekMessageA(taken);
        EXPECT_EQ(any && taken.message == WM_QUIT, c.postsQuit) << c.message;
        EXPECT_FALSE(window->IsClosed());
    }
    // WM_CLOSE goes on to default processing: the window goes, then the quit message.
    GLWindowProc(window->hwnd, WM_CLOSE, 0, 0);
    EXPECT_TRUE(window->IsClosed());
    WindowMessage taken;
    ASSERT_TRUE(PeekMessageA(taken));
    EXPECT_EQ(taken.message, static_cast<std::uint32_t>(WM_QUIT));
}

TEST_F(GLWindowTest, SdlEventsBecomeWindowMessages) {
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = SDL_GetWindowID(platform::detail::ToSdl(window->hwnd));
    ASSERT_EQ(SDL_PushEvent(&close), 1);
    // Drain what SDL queued itself while the window was made, one per frame.
    bool quit = false;
    for (int i = 0; i < 100 && !quit; ++i) {
        quit = !window->Update();
    }
    EXPECT_TRUE(quit);
    EXPECT_TRUE(window->IsClosed());
}

// The mouse may send a thousand motion events a second, far more than there
// are frames; a close behind a flood of them still ends the show within a
// couple of frames.
TEST_F(GLWindowTest, AFloodOfMotionDoesNotStarveAClose) {
    for (int i = 0; i < 100; ++i) {
        window->Update();  // what SDL queued itself while the window was made
    }
    for (int i = 0; i < 20000; ++i) {
        SDL_Event motion{};
        motion.type = SDL_MOUSEMOTION;
        motion.motion.windowID = SDL_GetWindowID(platform::detail::ToSdl(window->hwnd));
        motion.motion.x = i % 640;
        motion.motion.y = i % 480;
        ASSERT_EQ(SDL_PushEvent(&motion), 1);
    }
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = SDL_GetWindowID(platform::detail::ToSdl(window->hwnd));
    ASSERT_EQ(SDL_PushEvent(&close), 1);
    int frames = 0;
    while (!window->IsClosed() && frames < 20000) {
        window->Update();
        ++frames;
    }
    EXPECT_TRUE(window->IsClosed());
    EXPECT_LE(frames, 3) << "the motion counts as one message, then the close is dispatched";
}

TEST_F(GLWindowTest, EscapeStateSeesAPressWhateverTheQueueHolds) {
    while (platform::GetAsyncKeyState(VK_ESCAPE) != 0) {
    }
    // Many events ahead of the Escape press: the key state still sees it at once.
    for (int i = 0; i < 20; ++i) {
        SDL_Event user{};
        user.type = SDL_USEREVENT;
        SDL_PushEvent(&user);
    }
    SDL_Event escape{};
    escape.type = SDL_KEYDOWN;
    escape.key.keysym.sym = SDLK_ESCAPE;
    escape.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    ASSERT_EQ(SDL_PushEvent(&escape), 1);
    EXPECT_NE(platform::GetAsyncKeyState(VK_ESCAPE), 0);
    EXPECT_EQ(platform::GetAsyncKeyState(VK_ESCAPE), 0) << "a press counts once";
}

// The player's keys arrive at the key listeners as Windows' key codes, with
// Alt added to a key held with it and repeats marked, one per frame, at the
// window key listener first; Escape still ends the show besides.
TEST_F(GLWindowTest, KeyPressesReachTheListenerAsVirtualKeys) {
    for (int i = 0; i < 100; ++i) {
        window->Update();  // what SDL queued itself while the window was made
    }
    std::vector<std::pair<std::uintptr_t, bool>> heard;
    std::vector<std::uintptr_t> heardFirst;
    SetWindowKeyListener([&](std::uintptr_t key, bool) {
        EXPECT_EQ(heardFirst.size(), heard.size()) << "the window key listener hears a key first";
        heardFirst.push_back(key);
    });
    SetKeyListener([&heard](std::uintptr_t key, bool repeat) { heard.emplace_back(key, repeat); });
    struct Case {
        SDL_Keycode sdl;
        bool repeat;
        std::uintptr_t key;
        Uint16 modifiers = KMOD_NONE;
    };
    const Case cases[] = {
        {SDLK_SPACE, false, VK_SPACE},
        {SDLK_LEFT, false, VK_LEFT},
        {SDLK_RIGHT, true, VK_RIGHT},
        {SDLK_PAGEUP, false, VK_PRIOR},
        {SDLK_PAGEDOWN, false, VK_NEXT},
        {SDLK_HOME, false, VK_HOME},
        {SDLK_COMMA, false, VK_OEM_COMMA},
        {SDLK_PERIOD, true, VK_OEM_PERIOD},
        {SDLK_o, false, 'O'},
        {SDLK_a, false, 'A'},
        {SDLK_z, false, 'Z'},
        {SDLK_5, false, '5'},
        {SDLK_F11, false, VK_F11},
        {SDLK_F12, true, VK_F12},
        {SDLK_RETURN, false, VK_RETURN},
        {SDLK_KP_ENTER, false, VK_RETURN},
        {SDLK_RETURN, false, KEY_ALT | VK_RETURN, KMOD_LALT},
        {SDLK_KP_ENTER, false, KEY_ALT | VK_RETURN, KMOD_RALT | KMOD_NUM},
        {SDLK_F11, false, VK_F11, KMOD_LSHIFT | KMOD_CAPS},  // other modifiers are not told apart
        {SDLK_ESCAPE, false, VK_ESCAPE},
    };
    for (const Case& c : cases) {
        SDL_Event key{};
        key.type = SDL_KEYDOWN;
        key.key.keysym.sym = c.sdl;
        key.key.keysym.mod = c.modifiers;
        key.key.repeat = c.repeat ? 1 : 0;
        ASSERT_EQ(SDL_PushEvent(&key), 1);
    }
    bool quit = false;
    for (int i = 0; i < 100 && !quit; ++i) {
        quit = !window->Update();
    }
    SetKeyListener(nullptr);
    SetWindowKeyListener(nullptr);
    EXPECT_TRUE(quit) << "Escape no longer ends the show";
    ASSERT_EQ(heard.size(), std::size(cases));
    EXPECT_EQ(heardFirst.size(), heard.size());
    for (std::size_t i = 0; i < heard.size(); ++i) {
        EXPECT_EQ(heard[i].first, cases[i].key) << "key " << i;
        EXPECT_EQ(heard[i].second, cases[i].repeat) << "key " << i;
    }
    // Without a listener the keys go nowhere, and nothing fails.
    Queue(WM_KEYDOWN, VK_SPACE);
    EXPECT_TRUE(window->Update());
    EXPECT_EQ(heard.size(), std::size(cases));
}

// A full-screen mode the display cannot have is no reason for a show without
// a picture: the desktop is filled as it is, and the refusal is said on
// standard error instead of in a box. (The offscreen display takes any
// positive size; sizes that are no size are refused by every display.)
TEST(GLWindowFailures, RefusedFullScreenModeFillsTheDesktop) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    for (auto [width, height] : {std::pair{800, -5}, std::pair{0, 600}}) {
        MessageRecorder recorder;
        testing::internal::CaptureStderr();
        {
            GLWindow window(width, height, 32, true, "Morvendel 8");
            EXPECT_NE(window.hglrc, nullptr);
            EXPECT_TRUE(window.Update());
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "GLWindow::GLWindow: Unable to switch to fullscreen\n");
        EXPECT_TRUE(recorder.Messages().empty());
    }
}

// Frames drawn offscreen at their own size and scaled onto a window of another
// size: the largest rectangle of the frame's aspect, centred, black around it.
// (The window's buffer is read before it is presented: after a swap its back
// buffer holds nothing defined.)
class PresenterTest : public testsupport::HeadlessGLTest {
protected:
    int WindowWidth() const override { return 1024; }
    int WindowHeight() const override { return 768; }

    static testsupport::Rgba WindowPixel(int x, int y) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return PixelAt(x, y);
    }
};

TEST_F(PresenterTest, ScalesTheFrameOntoTheWindowWithBars) {
    struct Case {
        int frameWidth, frameHeight;
        std::vector<std::tuple<int, int, bool>> probes;  // x, y, inside the frame
    };
    const Case cases[] = {
        // 800 x 480 at 1.28 is 1024 x 614 from row 77: bars below and above.
        {800,
         480,
         {{512, 384, true},
          {2, 80, true},
          {1021, 688, true},
          {512, 40, false},
          {512, 74, false},
          {512, 700, false}}},
        // 400 x 600 at 1.28 is 512 x 768 from column 256: bars left and right.
        {400,
         600,
         {{512, 384, true},
          {258, 5, true},
          {765, 760, true},
          {100, 384, false},
          {253, 384, false},
          {770, 384, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frameWidth) + " x " + std::to_string(c.frameHeight));
        platform::Presenter presenter;
        ASSERT_TRUE(presenter.Create(c.frameWidth, c.frameHeight));
        glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        presenter.ScaleToWindow(1024, 768);
        for (auto [x, y, inside] : c.probes) {
            EXPECT_EQ(WindowPixel(x, y).r, inside ? 255 : 0) << x << ", " << y;
            EXPECT_EQ(WindowPixel(x, y).g, 0) << x << ", " << y;
        }
        std::array<GLfloat, 4> clear{};
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear.data());
        EXPECT_EQ(clear, (std::array<GLfloat, 4>{1, 0, 0, 1})) << "the show's clear colour is left alone";
        presenter.Resume();
        EXPECT_NE(testsupport::GetInteger(GL_FRAMEBUFFER_BINDING), 0) << "the next frame is drawn offscreen";
        presenter.Destroy();
        EXPECT_EQ(testsupport::GetInteger(GL_FRAMEBUFFER_BINDING), 0);
    }
}

TEST_F(PresenterTest, NoFrameOfNoSize) {
    platform::Presenter presenter;
    EXPECT_FALSE(presenter.Create(0, 600));
    EXPECT_FALSE(presenter.Create(800, -5));
    EXPECT_FALSE(presenter.Active());
    EXPECT_EQ(testsupport::GetInteger(GL_FRAMEBUFFER_BINDING), 0);
}

// A window whose drawable is not the frame's size scales from the first
// frame on, and the show sees the frame's size; one of the frame's size
// draws straight into the window as always.
TEST(ScaledWindow, OnlyAWindowOfAnotherSizeDrawsOffscreen) {
    struct Case {
        const char* name;
        GLWindowOptions options;
        bool scaled;
    };
    GLWindowOptions desktop;
    desktop.desktop = true;  // the offscreen display is 1024 x 768
    GLWindowOptions wide;
    wide.windowWidth = 1280;
    wide.windowHeight = 720;
    for (const Case& c :
         {Case{"plain", {}, false}, Case{"desktop", desktop, true}, Case{"wide", wide, true}}) {
        SCOPED_TRACE(c.name);
        GLWindow window(800, 600, 32, false, "Morvendel 8", c.options);
        EXPECT_EQ(window.Scaled(), c.scaled);
        EXPECT_EQ(window.ClientWidth(), 800);
        EXPECT_EQ(window.ClientHeight(), 600);
        EXPECT_EQ(testsupport::Viewport(), (std::array<GLint, 4>{0, 0, 800, 600}));
        EXPECT_EQ(testsupport::GetInteger(GL_FRAMEBUFFER_BINDING) != 0, c.scaled);
        ASSERT_TRUE(window.Update());
        EXPECT_EQ(testsupport::GetInteger(GL_FRAMEBUFFER_BINDING) != 0, c.scaled) << "after presenting";
    }
}

// F11's switch on the offscreen display (1024 x 768, no window manager): the
// window covers the display, the frame is scaled from the next frame on, and
// the window gets its size and place back; a run that started on the
// desktop's full screen gets a window of its first size and place.
TEST(ScaledWindow, FullScreenAndBackKeepsTheWindowsPlace) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    struct Case {
        const char* name;
        GLWindowOptions options;
        backend::WindowPlace window;  // before, and after coming back
    };
    GLWindowOptions wide;
    wide.windowWidth = 1000;
    wide.windowHeight = 500;
    GLWindowOptions desktop;
    desktop.desktop = true;
    GLWindowOptions first;
    first.display = 0;
    for (const Case& c :
         {Case{"plain", {}, {0, 0, 800, 600}}, Case{"wide", wide, {0, 0, 1000, 500}},
          Case{"desktop", desktop, {0, 0, 1024, 768}}, Case{"display 0", first, {0, 0, 800, 600}}}) {
        SCOPED_TRACE(c.name);
        GLWindow window(800, 600, 32, false, "Morvendel 8", c.options);
        ASSERT_EQ(window.Failed(), GLWindow::Failure::None);
        auto place = [&window] {
            backend::WindowPlace now;
            backend::GetWindowPlace(window.hwnd, now);
            // By value: `now` ends with the call.
            return std::make_tuple(now.x, now.y, now.width, now.height);
        };
        EXPECT_EQ(place(), std::make_tuple(c.window.x, c.window.y, c.window.width, c.window.height));
        const bool wasFullScreen = window.FullScreen();
        EXPECT_EQ(wasFullScreen, c.options.desktop);
        for (int toggle = 0; toggle < 2; ++toggle) {
            ASSERT_TRUE(window.ToggleFullScreen());
            ASSERT_TRUE(window.Update());
            const bool fullScreen = window.FullScreen();
            EXPECT_EQ(fullScreen, toggle == 0 ? !wasFullScreen : wasFullScreen);
            const backend::WindowPlace expected = fullScreen      ? backend::WindowPlace{0, 0, 1024, 768}
                                                  : wasFullScreen ? backend::WindowPlace{0, 0, 800, 600}
                                                                  : c.window;
            EXPECT_EQ(place(), std::make_tuple(expected.x, expected.y, expected.width, expected.height))
                << toggle;
            EXPECT_EQ(window.ClientWidth(), 800) << "the show still draws its own frame";
            if (fullScreen) {
                EXPECT_TRUE(window.Scaled());
                EXPECT_NE(testsupport::GetInteger(GL_FRAMEBUFFER_BINDING), 0)
                    << "the next frame is drawn offscreen";
            }
        }
    }
}

// --display naming a monitor the desktop does not have stops before any
// window, with the monitors there are to say so; the one it has is taken.
TEST(GLWindowFailures, AMonitorThatDoesNotExistMakesNoWindow) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    for (int display : {0, 1, 5}) {
        GLWindowOptions options;
        options.display = display;
        GLWindow window(800, 600, 32, false, "Morvendel 8", options);
        EXPECT_EQ(window.Failed(), display == 0 ? GLWindow::Failure::None : GLWindow::Failure::NoSuchMonitor)
            << display;
        EXPECT_EQ(window.hwnd != nullptr, display == 0) << display;
        ASSERT_EQ(window.Monitors().size(), 1u) << "the offscreen display";
        EXPECT_EQ(window.Monitors()[0].width, 1024);
        EXPECT_TRUE(window.Update());
    }
}

TEST(PresentRect, TheLargestCentredRectangleOfTheFramesAspect) {
    struct Case {
        int frameWidth, frameHeight, drawableWidth, drawableHeight;
        platform::PresentRect expected;
    };
    for (const Case& c :
         {Case{800, 600, 1280, 720, {160, 0, 960, 720}}, Case{800, 600, 1920, 1080, {240, 0, 1440, 1080}},
          Case{800, 600, 800, 600, {0, 0, 800, 600}}, Case{800, 600, 1600, 1200, {0, 0, 1600, 1200}},
          Case{800, 600, 800, 1000, {0, 200, 800, 600}}, Case{800, 600, 0, 600, {0, 0, 0, 0}},
          Case{800, 600, 1001, 500, {167, 0, 667, 500}}}) {
        const platform::PresentRect r =
            platform::FitFrame(c.frameWidth, c.frameHeight, c.drawableWidth, c.drawableHeight);
        EXPECT_EQ(std::tie(r.x, r.y, r.width, r.height),
                  std::tie(c.expected.x, c.expected.y, c.expected.width, c.expected.height))
            << c.drawableWidth << " x " << c.drawableHeight;
    }
}

// A frame buffer no configuration offers (64 colour bits: 16 a channel) is
// refused where the format is chosen; no context is made after it.
TEST(GLWindowFailures, AFormatThatCannotBeHadIsRefused) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    MessageRecorder recorder;
    GLWindow window(640, 480, 64, false, "Morvendel 8");
    EXPECT_EQ(window.hglrc, nullptr);
    ASSERT_EQ(recorder.Messages().size(), 1u);
    EXPECT_EQ(recorder.Messages()[0].first, "GLWindow::GLWindow");
    EXPECT_EQ(recorder.Messages()[0].second, "Unable to find a suitable pixelformat");
    EXPECT_TRUE(window.Update());
}

TEST(GLWindowFailures, UnusableVideoShowsTheRegistrationMessage) {
    const char* previous = std::getenv("SDL_VIDEODRIVER");
    const std::string saved = previous != nullptr ? previous : "";
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    {
        MessageRecorder recorder;
        GLWindow window(640, 480, 32, false, "Morvendel 8");
        EXPECT_EQ(window.hwnd, nullptr);
        EXPECT_EQ(window.Failed(), GLWindow::Failure::NoDisplay);
        ASSERT_EQ(recorder.Messages().size(), 1u);
        EXPECT_EQ(recorder.Messages()[0].first, "GLWindow::GLWindow");
        EXPECT_EQ(recorder.Messages()[0].second, "Unable to register window class");
        EXPECT_TRUE(window.Update());
    }
    setenv("SDL_VIDEODRIVER", saved.empty() ? "offscreen" : saved.c_str(), 1);
}

}  // namespace
