/*
 * The scene clock is one start tick kept in a function-local static, set by StartSceneClock and
 * read back as elapsed milliseconds. DrawFrame chooses by clock between the opening fade, the
 * scheduled scene and the end; AdvanceFrame repeats only the scene branch's state change, and
 * RunMainLoop draws, updates the window and polls Escape each round.
 */
#include "main/main_loop.h"

#include "main/demo_resources.h"
#include "main/run_keys.h"
#include "main/scene_schedule.h"
#include "platform/gl.h"
#include "platform/system.h"

namespace {

// The scene clock's state: the tick its zero was read at.
struct SceneClockState {
    std::uint32_t startTick = 0;
};

SceneClockState& Clock() {
    static SceneClockState clock;
    return clock;
}

}  // namespace

void StartSceneClock() { Clock().startTick = platform::GetTickCount(); }

// Unsigned subtraction: a start tick of 4294967000 read at tick 296 gives 592 ms.
std::uint32_t ReadSceneClock() { return platform::GetTickCount() - Clock().startTick; }

FadeColour OpeningFadeColour(std::uint32_t sceneClock) {
    // The fade brightens linearly from black: at 1000 ms f is 0.5 and the colour is (0.24, 0.22,
    // 0.425).
    const float f = static_cast<float>(static_cast<double>(sceneClock) / 2000.0);
    return FadeColour{static_cast<float>(static_cast<double>(f) * 0.48),
                      static_cast<float>(static_cast<double>(f) * 0.44),
                      static_cast<float>(static_cast<double>(f) * 0.85), 0.0f};
}

FrameOutcome DrawFrame(std::uint32_t sceneClock, DemoResources& resources) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor3f(1.0f, 1.0f, 1.0f);

    // Below kFadeEnd the black clear above is done again in the fade colour.
    if (sceneClock < kFadeEnd) {
        const FadeColour colour = OpeningFadeColour(sceneClock);
        glClearColor(colour.red, colour.green, colour.blue, colour.alpha);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else if (sceneClock >= kShowEnd) {
        return FrameOutcome::ShowOver;
    } else {
        DrawScene(sceneClock, resources);
    }
    return FrameOutcome::Drawn;
}

void AdvanceFrame(std::uint32_t sceneClock, DemoResources& resources) {
    // The same bounds as DrawFrame's scene branch, so seeking advances exactly the frames that
    // would have drawn a scene.
    if (sceneClock >= kFadeEnd && sceneClock < kShowEnd) {
        AdvanceSceneCall(DecideScene(sceneClock), resources);
    }
}

void RunMainLoop(DemoResources& resources) {
    std::int16_t escapeState = 0;
    std::uint32_t sceneClock = 0;
    do {
        sceneClock = ReadSceneClock();
        if (DrawFrame(sceneClock, resources) == FrameOutcome::ShowOver) {
            // The show is over: no present, no teardown.
            platform::ExitProcess(0);
        }
        PictureDrawn(sceneClock);  // F12's screenshot, when asked for
        resources.window->Update();
        escapeState = platform::GetAsyncKeyState(platform::VK_ESCAPE);
        // A closed window ends the show like Escape: nothing could read the key any more.
    } while (sceneClock < kClockLimit && escapeState == 0 && !resources.window->IsClosed());
}
