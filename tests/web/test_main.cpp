// The page's test build. Without arguments of its own it is the show, run as
// main.cpp runs it. Given --frames it loads the show's resources behind the
// loading screens (handing each presented screen to the page) and then draws
// frames on request at any clock, replayed as the capture tool replays: every
// frame before the one asked for is advanced, not drawn (AdvanceFrame).
#include <emscripten.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "main/demo_resources.h"
#include "main/main_loop.h"
#include "main/replay.h"
#include "main/settings.h"
#include "main/win_main.h"
#include "platform/gl.h"
#include "platform/system.h"

namespace {

struct FrameSession {
    DemoSettings settings{};
    DemoResources resources;
    bool loaded = false;
    std::optional<Replay> replay;  // at the rate of the first frame asked for
    std::vector<std::uint8_t> pixels;
};

FrameSession& Session() {
    static FrameSession session;
    return session;
}

void ReadFrame() {
    FrameSession& s = Session();
    const int width = s.settings.windowWidth;
    const int height = s.settings.windowHeight;
    s.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, s.pixels.data());
}

// Every presented loading screen goes to the page as it stands in the frame
// buffer (the test build keeps the drawing buffer after presenting).
class PageObserver : public LoadingObserver {
public:
    void ScreenShown(int screen, const LoadingProgress& progress) override {
        ReadFrame();
        const FrameSession& s = Session();
        EM_ASM(
            {
                if (Module['onLoadingScreen']) {
                    Module['onLoadingScreen']($0, $1, $2, HEAPU8.slice($3, $3 + $4 * $5 * 4), $4, $5);
                }
            },
            screen, progress.step, progress.expectedSteps, s.pixels.data(), s.settings.windowWidth,
            s.settings.windowHeight);
    }
    bool PlayMusic() override { return false; }  // frames are drawn silently, as the capture tool does
};

int FramesMain() {
    FrameSession& s = Session();
    SetDefaultSettings(s.settings);
    ParseCommandLine(s.settings);
    s.settings.fullScreen = false;
    s.resources.window = std::make_unique<GLWindow>(s.settings.windowWidth, s.settings.windowHeight, 32,
                                                    false, s.settings.windowName);
    if (s.resources.window->hglrc == nullptr) {
        return 1;
    }
    PageObserver observer;
    LoadResources(s.settings, s.resources, &observer);
    s.loaded = true;
    EM_ASM({
        if (Module['onFramesReady']) Module['onFramesReady']();
    });
    // The page draws through the exports below from now on; the program only
    // has to stay.
    for (;;) {
        emscripten_sleep(60000);
    }
}

}  // namespace

extern "C" {

// The scene clock of the show running in this page.
EMSCRIPTEN_KEEPALIVE std::uint32_t morvendel_scene_clock() { return ReadSceneClock(); }

// Draws the first frame at `fps` whose clock is not before `clock`, after
// advancing every frame since the last one drawn. 1 when drawn, 0 when the
// show is over at that clock, -1 before loading, for a frame already passed or
// for another rate than the first call's.
EMSCRIPTEN_KEEPALIVE int morvendel_draw_frame_at(std::uint32_t clock, int fps) {
    FrameSession& s = Session();
    if (!s.loaded || fps <= 0) {
        return -1;
    }
    if (!s.replay) {
        s.replay.emplace(FrameClock(fps));
    }
    const std::int64_t frame = s.replay->Frames().FirstFrameAtOrAfter(clock);
    if (s.replay->Frames().Fps() != fps || frame < s.replay->NextFrame()) {
        return -1;
    }
    return s.replay->DrawRunFrame(frame, s.resources) == FrameOutcome::Drawn ? 1 : 0;
}

// The frame buffer as RGBA rows, bottom row first; its size in the page's
// frameWidth and frameHeight.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* morvendel_read_frame() {
    ReadFrame();
    return Session().pixels.data();
}

EMSCRIPTEN_KEEPALIVE int morvendel_frame_width() { return Session().settings.windowWidth; }
EMSCRIPTEN_KEEPALIVE int morvendel_frame_height() { return Session().settings.windowHeight; }

// Waits for the drawing so far to finish (for timings): reading a pixel
// does, where WebGL's glFinish need not wait.
EMSCRIPTEN_KEEPALIVE void morvendel_finish() {
    std::uint8_t pixel[4];
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
}

}  // extern "C"

int main(int argc, char** argv) {
    platform::InstallQuitSignals();
    platform::SetCommandLine(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--frames") == 0) {
        return FramesMain();
    }
    return WinMain();
}
