/*
 * Runs the show from start to finish: fills in default settings, reads the command line into
 * arguments and player options, enters the data folder, opens the GL window, then loads resources
 * and runs either the viewer or the main loop before tearing down. Exit status is 1 when the
 * command line cannot be split or no display exists, and 2 for bad options, a data folder that
 * cannot be entered or an unknown monitor. It is 0 otherwise, including after help or version.
 */
#include "main/win_main.h"

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "main/data_folder.h"
#include "main/demo_resources.h"
#include "main/main_loop.h"
#include "main/player_options.h"
#include "main/run_keys.h"
#include "main/settings.h"
#include "main/viewer.h"
#include "platform/gl.h"
#include "platform/system.h"

int WinMain() {
    DemoSettings settings;
    SetDefaultSettings(settings);
    std::vector<std::string> arguments;
    if (!ParseCommandLine(settings, &arguments)) {
        std::fwprintf(stdout, L"CommandLineToArgvW failed\n");
        return 1;
    }
    PlayerOptions options;
    std::string error;
    if (!ParsePlayerOptions(arguments, options, error)) {
        std::fprintf(stderr, "morvendel8: %s\nTry 'morvendel8 --help' for more information.\n",
                     error.c_str());
        return 2;
    }
    if (options.help || options.version) {
        // When both help and version are asked for, only the usage text is printed.
        std::fputs(options.help ? PlayerUsage().c_str() : PlayerVersion().c_str(), stdout);
        return 0;
    }
    // The show's files are named relative to the data folder.
    if (!EnterDataFolder(options.dataDir, error, options.installedData)) {
        std::fprintf(stderr, "morvendel8: %s\n", error.c_str());
        return 2;
    }

    DemoResources resources;
    GLWindowOptions windowOptions;
    windowOptions.desktop = options.windowMode == WindowMode::Desktop;
    windowOptions.swap = options.swapControl;
    // An empty display option becomes -1.
    windowOptions.display = options.display.value_or(-1);
    resources.window = std::make_unique<GLWindow>(settings.windowWidth, settings.windowHeight, 32,
                                                  settings.fullScreen, settings.windowName, windowOptions);
    switch (resources.window->Failed()) {
        case GLWindow::Failure::None:
            break;
        case GLWindow::Failure::NoDisplay:
            // Said by the window, with how to get a display: a show nobody
            // can see is not played.
            return 1;
        case GLWindow::Failure::NoSuchMonitor:
            std::fprintf(stderr, "morvendel8: %s\nTry 'morvendel8 --help' for more information.\n",
                         NoSuchMonitorMessage(*options.display, resources.window->Monitors()).c_str());
            return 2;
    }
    StartRunKeys(*resources.window);  // F11, Alt+Enter and F12, loading screens included

    // A first camera; every drawing path loads its own matrices before drawing.
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluPerspective(90.0, 4.0 / 3.0, 0.01, 2.0);
    gluLookAt(0.0, 0.0, 0.0, 0.0, 0.0, -2.0, 0.0, 1.0, 0.0);

    // Each path loads its own set of resources before it runs.
    if (WantsViewer(options)) {
        LoadResourcesForViewer(settings, resources);
        RunViewer(resources, ViewerOptionsFrom(options));
    } else {
        LoadResources(settings, resources);
        RunMainLoop(resources);
    }

    // Run keys are stopped while the window they were started on still exists, before
    // DestroyResources releases it.
    StopRunKeys();
    DestroyResources(resources);
    return 0;
}
