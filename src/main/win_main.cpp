#include "main/win_main.h"

#include <cwchar>

#include "main/demo_resources.h"
#include "main/main_loop.h"
#include "main/settings.h"
#include "platform/gl.h"

int WinMain() {
    DemoSettings settings;
    SetDefaultSettings(settings);
    if (!ParseCommandLine(settings)) {
        std::fwprintf(stdout, L"CommandLineToArgvW failed\n");
        return 1;
    }

    DemoResources resources;
    resources.window = std::make_unique<GLWindow>(settings.windowWidth, settings.windowHeight, 32,
                                                  settings.fullScreen, settings.windowName);

    // A first camera; every drawing path loads its own matrices before drawing.
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluPerspective(90.0, 4.0 / 3.0, 0.01, 2.0);
    gluLookAt(0.0, 0.0, 0.0, 0.0, 0.0, -2.0, 0.0, 1.0, 0.0);

    LoadResources(settings, resources);
    RunMainLoop(resources);

    DestroyResources(resources);
    return 0;
}
