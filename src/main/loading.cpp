#include "main/demo_resources.h"
#include "main/main_loop.h"
#include "main/settings.h"

void LoadResources(const DemoSettings& settings, DemoResources& resources) {
    (void)settings;
    (void)resources;
    StartSceneClock();
}

void DestroyResources(DemoResources& resources) { resources.window.reset(); }
