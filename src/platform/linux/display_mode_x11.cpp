// Full-screen display modes on X11, switched with XRandR before the window
// exists, so that a refusal is known where the switch happens. The desktop's
// configuration is saved first and put back by the show itself on every
// orderly way out, and by a guard process when the show dies without one.
#include "platform/linux/display_mode_x11.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform::detail {
namespace {

// What the desktop looked like before the switch: one CRTC's mode and the
// screen's size.
struct SavedConfiguration {
    RRCrtc crtc = 0;
    RRMode mode = 0;
    int x = 0;
    int y = 0;
    int width = 0;  // of the area the CRTC shows, as read (not applied)
    int height = 0;
    Rotation rotation = RR_Rotate_0;
    RROutput output = 0;
    int screenWidth = 0;
    int screenHeight = 0;
    int screenWidthMm = 0;
    int screenHeightMm = 0;
};

struct X11ModeState {
    bool switched = false;
    SavedConfiguration saved;
    int guardPipe = -1;  // write end; the guard restores when it reads the end
    int xErrors = 0;     // protocol errors since Apply began
};

X11ModeState& State() {
    static X11ModeState state;
    return state;
}

// Xlib's default handler ends the process on any protocol error; a refused
// mode change must only be a failure.
int CountError(Display*, XErrorEvent*) {
    ++State().xErrors;
    return 0;
}

// Xlib's own handler calls exit(), whose handlers shut SDL's video down over
// the dead connection; that can wait for a reply forever.
int EndOnLostConnection(Display* display) {
    std::fprintf(stderr, "%s: lost the connection to the X display %s\n", program_invocation_short_name,
                 display != nullptr ? DisplayString(display) : "");
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(1);
}

struct Connection {
    Display* display = XOpenDisplay(nullptr);
    ~Connection() {
        if (display != nullptr) {
            XCloseDisplay(display);
        }
    }
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
};

struct Resources {
    XRRScreenResources* resources = nullptr;
    explicit Resources(Display* display)
        : resources(XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display))) {}
    ~Resources() {
        if (resources != nullptr) {
            XRRFreeScreenResources(resources);
        }
    }
    Resources(const Resources&) = delete;
    Resources& operator=(const Resources&) = delete;
};

double RefreshRate(const XRRModeInfo& mode) {
    const double dots = static_cast<double>(mode.hTotal) * mode.vTotal;
    return dots > 0 ? static_cast<double>(mode.dotClock) / dots : 0.0;
}

const XRRModeInfo* FindModeInfo(const XRRScreenResources* resources, RRMode id) {
    for (int i = 0; i < resources->nmode; ++i) {
        if (resources->modes[i].id == id) {
            return &resources->modes[i];
        }
    }
    return nullptr;
}

// The primary output, or else the first one that shows something.
RROutput PrimaryOutput(Display* display, XRRScreenResources* resources) {
    const RROutput primary = XRRGetOutputPrimary(display, DefaultRootWindow(display));
    if (primary != 0) {
        return primary;
    }
    for (int i = 0; i < resources->noutput; ++i) {
        XRROutputInfo* info = XRRGetOutputInfo(display, resources, resources->outputs[i]);
        const bool lit = info != nullptr && info->connection == RR_Connected && info->crtc != 0;
        if (info != nullptr) {
            XRRFreeOutputInfo(info);
        }
        if (lit) {
            return resources->outputs[i];
        }
    }
    return 0;
}

int ActiveCrtcs(Display* display, XRRScreenResources* resources) {
    int active = 0;
    for (int i = 0; i < resources->ncrtc; ++i) {
        XRRCrtcInfo* info = XRRGetCrtcInfo(display, resources, resources->crtcs[i]);
        if (info != nullptr) {
            active += info->mode != 0 ? 1 : 0;
            XRRFreeCrtcInfo(info);
        }
    }
    return active;
}

// Sets one CRTC's mode and the screen's size, growing the screen before the
// CRTC and shrinking it after, as XRandR requires. False on any refusal.
bool Apply(Display* display, XRRScreenResources* resources, const SavedConfiguration& target,
           bool resizeScreen) {
    const Window root = DefaultRootWindow(display);
    const int screen = DefaultScreen(display);
    State().xErrors = 0;
    XErrorHandler previous = XSetErrorHandler(CountError);
    const int currentWidth = DisplayWidth(display, screen);
    const int currentHeight = DisplayHeight(display, screen);
    if (resizeScreen && (target.screenWidth > currentWidth || target.screenHeight > currentHeight)) {
        XRRSetScreenSize(display, root, std::max(target.screenWidth, currentWidth),
                         std::max(target.screenHeight, currentHeight), target.screenWidthMm,
                         target.screenHeightMm);
    }
    RROutput output = target.output;
    const Status status = XRRSetCrtcConfig(display, resources, target.crtc, CurrentTime, target.x, target.y,
                                           target.mode, target.rotation, &output, 1);
    if (resizeScreen && status == RRSetConfigSuccess) {
        XRRSetScreenSize(display, root, target.screenWidth, target.screenHeight, target.screenWidthMm,
                         target.screenHeightMm);
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    return status == RRSetConfigSuccess && State().xErrors == 0;
}

// Reads the CRTC of `saved` afresh and, when it no longer shows the saved
// mode or the screen has another size, puts the saved configuration back.
void RestoreOn(Display* display, const SavedConfiguration& saved) {
    Resources resources(display);
    if (resources.resources == nullptr) {
        return;
    }
    XRRCrtcInfo* info = XRRGetCrtcInfo(display, resources.resources, saved.crtc);
    const int screen = DefaultScreen(display);
    const bool changed = info == nullptr || info->mode != saved.mode ||
                         DisplayWidth(display, screen) != saved.screenWidth ||
                         DisplayHeight(display, screen) != saved.screenHeight;
    if (info != nullptr) {
        XRRFreeCrtcInfo(info);
    }
    if (changed) {
        Apply(display, resources.resources, saved, true);
    }
}

// The guard: a grandchild of the show that outlives it. It waits until the
// pipe's write end closes (the show restored the mode itself, or died) and
// then makes sure the desktop's configuration is back. Only async-safe work
// happens before the fork's child has its own connection.
void StartGuard(const SavedConfiguration& saved) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return;
    }
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return;
    }
    if (child == 0) {
        // A second fork orphans the guard, so nobody has to wait for it.
        if (fork() != 0) {
            _exit(0);
        }
        // Ctrl-C and kill reach the whole group: the guard leaves only when
        // the show has gone, whatever way it went.
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
            std::signal(signal, SIG_IGN);
        }
        // Nothing of the show's stays open here (its X connection, its files).
        const int keep = fds[0];
        if (keep != 3) {
            dup2(keep, 3);
        }
        close_range(4, ~0U, 0);
        for (int fd = 0; fd < 3; ++fd) {
            close(fd);
        }
        char byte = 0;
        while (read(3, &byte, 1) != 0) {
            if (errno != EINTR) {
                break;
            }
        }
        Display* display = XOpenDisplay(nullptr);
        if (display != nullptr) {
            RestoreOn(display, saved);
            XCloseDisplay(display);
        }
        _exit(0);
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    State().guardPipe = fds[1];
}

void StopGuard() {
    if (State().guardPipe >= 0) {
        close(State().guardPipe);
        State().guardPipe = -1;
    }
}

}  // namespace

namespace {

// The lit output whose CRTC shows exactly `area`; 0 when none does.
RROutput OutputShowing(Display* display, XRRScreenResources* resources, const OutputArea& area) {
    RROutput found = 0;
    for (int i = 0; i < resources->noutput && found == 0; ++i) {
        XRROutputInfo* info = XRRGetOutputInfo(display, resources, resources->outputs[i]);
        XRRCrtcInfo* crtc =
            info != nullptr && info->crtc != 0 ? XRRGetCrtcInfo(display, resources, info->crtc) : nullptr;
        if (crtc != nullptr && crtc->mode != 0 && crtc->x == area.x && crtc->y == area.y &&
            static_cast<int>(crtc->width) == area.width && static_cast<int>(crtc->height) == area.height) {
            found = resources->outputs[i];
        }
        if (crtc != nullptr) {
            XRRFreeCrtcInfo(crtc);
        }
        if (info != nullptr) {
            XRRFreeOutputInfo(info);
        }
    }
    return found;
}

// An output's CRTC as it is now (the primary's without `area`), with the
// screen's size; false when there is no such output lit.
bool ReadDesktop(Display* display, XRRScreenResources* resources, const OutputArea* area,
                 SavedConfiguration& saved) {
    const RROutput output =
        area != nullptr ? OutputShowing(display, resources, *area) : PrimaryOutput(display, resources);
    XRROutputInfo* outputInfo = output != 0 ? XRRGetOutputInfo(display, resources, output) : nullptr;
    XRRCrtcInfo* crtc = outputInfo != nullptr && outputInfo->crtc != 0
                            ? XRRGetCrtcInfo(display, resources, outputInfo->crtc)
                            : nullptr;
    if (crtc != nullptr) {
        const int screen = DefaultScreen(display);
        saved.crtc = outputInfo->crtc;
        saved.mode = crtc->mode;
        saved.x = crtc->x;
        saved.y = crtc->y;
        saved.width = static_cast<int>(crtc->width);
        saved.height = static_cast<int>(crtc->height);
        saved.rotation = crtc->rotation;
        saved.output = output;
        saved.screenWidth = DisplayWidth(display, screen);
        saved.screenHeight = DisplayHeight(display, screen);
        saved.screenWidthMm = DisplayWidthMM(display, screen);
        saved.screenHeightMm = DisplayHeightMM(display, screen);
        XRRFreeCrtcInfo(crtc);
    }
    if (outputInfo != nullptr) {
        XRRFreeOutputInfo(outputInfo);
    }
    return crtc != nullptr;
}

// Of the output's modes of exactly this size, the one nearest the desktop's
// refresh rate; 0 when it has none.
RRMode ChooseMode(Display* display, XRRScreenResources* resources, const SavedConfiguration& saved, int width,
                  int height) {
    XRROutputInfo* outputInfo = XRRGetOutputInfo(display, resources, saved.output);
    if (outputInfo == nullptr) {
        return 0;
    }
    const XRRModeInfo* current = FindModeInfo(resources, saved.mode);
    const double currentRate = current != nullptr ? RefreshRate(*current) : 60.0;
    const XRRModeInfo* chosen = nullptr;
    for (int i = 0; i < outputInfo->nmode; ++i) {
        const XRRModeInfo* mode = FindModeInfo(resources, outputInfo->modes[i]);
        if (mode == nullptr || static_cast<int>(mode->width) != width ||
            static_cast<int>(mode->height) != height) {
            continue;
        }
        if (chosen == nullptr ||
            std::abs(RefreshRate(*mode) - currentRate) < std::abs(RefreshRate(*chosen) - currentRate)) {
            chosen = mode;
        }
    }
    XRRFreeOutputInfo(outputInfo);
    return chosen != nullptr ? chosen->id : 0;
}

// The desktop in `mode`. With one screen lit the desktop takes the mode's
// size, as after any mode change; with several the others keep their places.
SavedConfiguration SwitchedDesktop(const SavedConfiguration& saved, RRMode mode, int width, int height,
                                   bool alone) {
    SavedConfiguration target = saved;
    target.mode = mode;
    if (alone) {
        target.x = 0;
        target.y = 0;
        target.screenWidth = width;
        target.screenHeight = height;
        target.screenWidthMm = saved.screenWidth > 0 ? saved.screenWidthMm * width / saved.screenWidth : 0;
        target.screenHeightMm =
            saved.screenHeight > 0 ? saved.screenHeightMm * height / saved.screenHeight : 0;
    }
    return target;
}

}  // namespace

bool X11SwitchMode(int width, int height, const OutputArea* area) {
    Connection connection;
    Display* display = connection.display;
    int eventBase = 0;
    int errorBase = 0;
    if (display == nullptr || !XRRQueryExtension(display, &eventBase, &errorBase)) {
        return false;
    }
    Resources resources(display);
    SavedConfiguration saved;
    if (resources.resources == nullptr || !ReadDesktop(display, resources.resources, area, saved)) {
        return false;
    }
    const RRMode mode = ChooseMode(display, resources.resources, saved, width, height);
    if (mode == 0) {
        return false;
    }
    const bool alone = ActiveCrtcs(display, resources.resources) == 1;
    StartGuard(saved);
    if (!Apply(display, resources.resources, SwitchedDesktop(saved, mode, width, height, alone), alone)) {
        RestoreOn(display, saved);  // a half-made change goes back at once
        StopGuard();
        return false;
    }
    State().switched = true;
    State().saved = saved;
    return true;
}

bool X11ModeSwitched() { return State().switched; }

bool X11DesktopArea(OutputArea& area) {
    const SavedConfiguration& saved = State().saved;
    if (saved.crtc == 0) {
        return false;
    }
    area = OutputArea{saved.x, saved.y, saved.width, saved.height};
    return true;
}

void X11RestoreMode() {
    if (State().switched) {
        State().switched = false;
        Connection connection;
        if (connection.display != nullptr) {
            RestoreOn(connection.display, State().saved);
        }
    }
    StopGuard();
}

void X11EndWhenTheServerGoes() { XSetIOErrorHandler(EndOnLostConnection); }

}  // namespace platform::detail
