// Everything the driver owns for the whole run, in order of creation.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "assets/float3.h"
#include "assets/mesh.h"
#include "effects/loading_screen.h"
#include "effects/star_field.h"
#include "platform/gl_window.h"
#include "platform/show_files.h"
#include "platform/texture.h"
#include "render/render_target.h"

struct DemoSettings;

// The pictures the timetable names.
enum class ScenePicture { C64_1, C64_2, C64_3, C64_4, C64_5, C64_6, Greets, History, Credits, Blue, Door };

struct DemoResources {
    std::unique_ptr<GLWindow> window;
    std::optional<GLWrapper::Texture> loadingTexture;
    std::unique_ptr<LoadingProgress> progress;
    std::optional<GLWrapper::Texture> bumpmapTexture;
    std::optional<GLWrapper::Texture> blueTexture;
    std::optional<GLWrapper::Texture> c64Texture1;
    std::optional<GLWrapper::Texture> c64Texture2;
    std::optional<GLWrapper::Texture> c64Texture3;
    std::optional<GLWrapper::Texture> c64Texture4;
    std::optional<GLWrapper::Texture> c64Texture5;
    std::optional<GLWrapper::Texture> c64Texture6;
    std::optional<GLWrapper::Texture> doorTexture;
    std::optional<GLWrapper::Texture> starTexture;
    std::optional<GLWrapper::Texture> greetsTexture;
    std::optional<GLWrapper::Texture> historyTexture;
    std::optional<GLWrapper::Texture> creditsTexture;
    std::optional<GLWrapper::Texture> bottomTexture;
    std::unique_ptr<Mesh> spikeballA;
    std::unique_ptr<Mesh> spikeballB;
    std::unique_ptr<Mesh> slimyA;
    std::unique_ptr<Mesh> slimyB;
    std::unique_ptr<Mesh> rarkubeMesh;
    std::unique_ptr<RenderTarget> sceneTarget;
    std::unique_ptr<RenderTarget> glowTarget;
    std::vector<float> distanceRoots;
    std::vector<Float3> twistAngles;
    std::vector<Star> starsA;
    std::vector<Star> starsB;
};

// One picture of the run: the member that holds it, the file it is made from
// and the name the timetable knows it by (none for the loading screen, the
// unused bump map, the star and the letterbox band, which are named directly).
struct PictureEntry {
    std::optional<GLWrapper::Texture> DemoResources::*member;
    const char* file;
    std::optional<ScenePicture> scenePicture;
};

// The fifteen pictures in the order they are loaded (and torn down in reverse):
// the loading screen first, the letterbox band last.
// clang-format off
inline constexpr PictureEntry kPictures[] = {
    {&DemoResources::loadingTexture, kLoadingScreenPicture, std::nullopt},
    {&DemoResources::bumpmapTexture, kBumpMapPicture, std::nullopt},
    {&DemoResources::blueTexture, kBluePicture, ScenePicture::Blue},
    {&DemoResources::c64Texture1, kC64Picture1, ScenePicture::C64_1},
    {&DemoResources::c64Texture2, kC64Picture2, ScenePicture::C64_2},
    {&DemoResources::c64Texture3, kC64Picture3, ScenePicture::C64_3},
    {&DemoResources::c64Texture4, kC64Picture4, ScenePicture::C64_4},
    {&DemoResources::c64Texture5, kC64Picture5, ScenePicture::C64_5},
    {&DemoResources::c64Texture6, kC64Picture6, ScenePicture::C64_6},
    {&DemoResources::doorTexture, kDoorPicture, ScenePicture::Door},
    {&DemoResources::starTexture, kStarPicture, std::nullopt},
    {&DemoResources::greetsTexture, kGreetsPicture, ScenePicture::Greets},
    {&DemoResources::historyTexture, kHistoryPicture, ScenePicture::History},
    {&DemoResources::creditsTexture, kCreditsPicture, ScenePicture::Credits},
    {&DemoResources::bottomTexture, kBottomPicture, std::nullopt},
};
// clang-format on

// The texture the timetable means by `picture`.
GLWrapper::Texture& PictureTexture(ScenePicture picture, DemoResources& resources);

// Watches the loading sequence: tests, and the capture tool's timings and
// loading-screen frames.
class LoadingObserver {
public:
    virtual ~LoadingObserver() = default;
    // After each loading screen has been presented (screen counts from 1).
    virtual void ScreenShown(int screen, const LoadingProgress& progress) {
        (void)screen;
        (void)progress;
    }
    // When a stage of the work is done: "pictures", "meshes", "shaders",
    // "render targets", "precalc", "music".
    virtual void StageDone(const char* stage) { (void)stage; }
    // Whether the loading starts the music. The capture tool renders
    // silently; the viewer opens the music here and starts it itself.
    virtual bool PlayMusic() { return true; }
};

constexpr int kLoadingScreens = 29;

// Creates every resource behind the loading screens, then starts the music
// and the scene clock.
void LoadResources(const DemoSettings& settings, DemoResources& resources,
                   LoadingObserver* observer = nullptr);

// Destroys what the driver owns, in reverse order of creation.
void DestroyResources(DemoResources& resources);
