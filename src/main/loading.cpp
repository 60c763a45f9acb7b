/*
 * Loads everything the show needs in a fixed order, showing a loading screen between steps:
 * pictures, meshes, shaders, render targets, precalculated arrays, then music. Loader counts the
 * screens and tells an optional observer of each screen and each finished stage; with an observer,
 * its PlayMusic answer decides whether the music starts. The scene clock starts right after the
 * music is asked to play, so frame clocks are counted from the sound's start.
 */
#include <cstring>
#include <span>

#include "main/demo_resources.h"
#include "main/main_loop.h"
#include "main/settings.h"
#include "platform/shaders.h"
#include "platform/system.h"

namespace {

struct Loader {
    DemoResources& resources;
    LoadingObserver* observer;
    int screens = 0;

    // The count rises before the observer hears of the screen, so the first screen is reported as
    // 1, matching the numbers in the comments below.
    std::int32_t ShowScreen() {
        const std::int32_t result =
            ShowLoadingScreen(*resources.window, *resources.progress, *resources.loadingTexture);
        ++screens;
        if (observer != nullptr) {
            observer->ScreenShown(screens, *resources.progress);
        }
        return result;
    }
    void SetStatus(const char* text) { resources.progress->ReplaceStatus(text); }
    void Stage(const char* name) {
        if (observer != nullptr) {
            observer->StageDone(name);
        }
    }
};

// The window's client size, which captures restore; the asked-for size when
// no window could be made.
std::pair<int, int> ScreenSize(const DemoSettings& settings, const GLWindow& window) {
    if (window.ClientWidth() > 0 && window.ClientHeight() > 0) {
        return {window.ClientWidth(), window.ClientHeight()};
    }
    return {settings.windowWidth, settings.windowHeight};
}

// A picture row names a member of DemoResources by pointer to member, and emplace builds that
// member's value from the row's file.
void LoadPicture(DemoResources& resources, const PictureEntry& picture) {
    (resources.*picture.member).emplace(picture.file);
}

}  // namespace

void LoadResources(const DemoSettings& settings, DemoResources& resources, LoadingObserver* observer) {
    Loader load{resources, observer};
    DemoResources& r = resources;

    const std::span<const PictureEntry> pictures(kPictures);
    LoadPicture(r, pictures.front());  // the loading screen's own background
    r.progress = CreateLoadingProgress(-0.838f, -0.85f, 0.44f, -0.9f, 0.003f, kLoadingScreens,
                                       settings.loadingCaption, "Textures...");
    load.SetStatus("Textures");
    load.ShowScreen();  // 1
    load.ShowScreen();  // 2

    // Each picture is followed by its screen, 3 to 15; the letterbox band has none.
    for (const PictureEntry& picture : pictures.subspan(1, pictures.size() - 2)) {
        LoadPicture(r, picture);
        load.ShowScreen();
    }
    LoadPicture(r, pictures.back());
    load.Stage("pictures");
    load.SetStatus("Models...");
    load.ShowScreen();  // 16

    // Each file is loaded twice where one copy is deformed and the other kept.
    r.spikeballA = std::make_unique<Mesh>(kSpikeballModel);
    load.ShowScreen();  // 17
    r.spikeballB = std::make_unique<Mesh>(kSpikeballModel);
    load.ShowScreen();  // 18
    r.slimyA = std::make_unique<Mesh>(kSlimyModel);
    load.ShowScreen();  // 19
    r.slimyB = std::make_unique<Mesh>(kSlimyModel);
    load.ShowScreen();  // 20
    r.rarkubeMesh = std::make_unique<Mesh>(kRarkubeModel);
    load.Stage("meshes");
    load.SetStatus("Setting up shaders");
    load.ShowScreen();  // 21

    SetUpShaders();
    load.Stage("shaders");

    load.SetStatus("Render targets");
    load.ShowScreen();  // 22
    load.ShowScreen();  // 23
    // Read only now that the window exists; both targets take the window's client size alongside
    // their own, and the scene target's own size is the one asked for in the settings.
    const auto [screenWidth, screenHeight] = ScreenSize(settings, *r.window);
    r.sceneTarget = std::make_unique<RenderTarget>(settings.windowWidth, settings.windowHeight, screenWidth,
                                                   screenHeight);
    load.ShowScreen();  // 24
    r.glowTarget = std::make_unique<RenderTarget>(128, 128, screenWidth, screenHeight);
    load.Stage("render targets");
    load.ShowScreen();  // 25

    load.SetStatus("Precalcing...");
    load.ShowScreen();  // 26
    load.ShowScreen();  // 27
    // The blob's scratch arrays follow its first sub-mesh; without one the blob draws nothing.
    const Mesh& spikeball = *r.spikeballA;
    const std::int32_t vertexCount = spikeball.subMeshCount > 0 && spikeball.subMeshes[0] != nullptr
                                         ? spikeball.subMeshes[0]->vertexCount
                                         : 0;
    r.distanceRoots.assign(static_cast<std::size_t>(vertexCount), 0.0f);
    r.twistAngles.assign(static_cast<std::size_t>(vertexCount), Float3{});
    r.starsA.assign(kStarCount, Star{});
    r.starsB.assign(kStarCount, Star{});
    InitStars(r.starsA.data());
    InitStars(r.starsB.data());
    load.Stage("precalc");

    load.SetStatus("Music...");
    load.ShowScreen();  // 28
    r.window->Update();
    // Without an observer the music always plays; an observer can keep it silent, and the clock
    // still starts.
    if (observer == nullptr || observer->PlayMusic()) {
        r.window->PlayMusic(kMusicFile, 0.0f);
    }
    StartSceneClock();  // picture and sound start together
    load.Stage("music");
    // The last screen's result decides a two-second pause; the scene clock is already running, so
    // the pause counts against the show's time.
    if (load.ShowScreen() != 0) {  // 29
        platform::Sleep(2000);
    }
}
