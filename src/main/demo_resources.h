// Everything the driver owns for the whole run, in order of creation.
#pragma once

#include <memory>

#include "platform/gl_window.h"

struct DemoSettings;

struct DemoResources {
    std::unique_ptr<GLWindow> window;
};

// Creates every resource behind the loading screens, then starts the music
// and the scene clock.
void LoadResources(const DemoSettings& settings, DemoResources& resources);

// Destroys what the driver owns, in reverse order of creation.
void DestroyResources(DemoResources& resources);
