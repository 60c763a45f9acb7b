// Everything the driver owns for the whole run, in order of creation.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "assets/float3.h"
#include "assets/mesh.h"
#include "effects/loading_screen.h"
#include "effects/star_field.h"
#include "platform/gl_window.h"
#include "platform/texture.h"
#include "render/render_target.h"

struct DemoSettings;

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
    // Whether to start the music (the capture tool renders silently).
    virtual bool PlayMusic() { return true; }
};

constexpr int kLoadingScreens = 29;

// Creates every resource behind the loading screens, then starts the music
// and the scene clock.
void LoadResources(const DemoSettings& settings, DemoResources& resources, LoadingObserver* observer = nullptr);

// Destroys what the driver owns, in reverse order of creation.
void DestroyResources(DemoResources& resources);
