/*
 * Starts throwaway display servers for tests: Xvfb, Xorg with the dummy driver, or weston nested
 * on one of them. Each server runs in a private temporary folder that holds its logs, config and
 * sockets. A DisplayServer owns the child process and the folder, and its destructor stops the one
 * and deletes the other. The X servers report their display number through a -displayfd pipe,
 * while weston is ready once its socket file appears. The free functions open a fresh Connection
 * per call to grab the screen, read RandR outputs, find, move, resize or close windows, and inject
 * keys through XTest.
 */
#include "support/display_servers.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

namespace testsupport {
namespace {

namespace fs = std::filesystem;

// mkdtemp fills the XXXXXX in place. An empty path means failure, and the callers test for it.
fs::path NewFolder(const char* kind) {
    std::string pattern =
        (fs::temp_directory_path() / (std::string("morvendel8-") + kind + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    // Only the owner may read, write or enter the folder, because other programs' sockets and logs
    // live in it.
    fs::permissions(pattern, fs::perms::owner_all, fs::perm_options::replace);
    return pattern;
}

// Starts `arguments` with its output in `log`; returns the process id.
int Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
          const fs::path& log, int keepFd = -1) {
    // In the parent this returns the child's pid, or -1 when fork fails. Everything after this
    // point runs only in the child.
    const pid_t pid = fork();
    if (pid != 0) {
        return pid;
    }
    // The child's standard output and error go to the log, and its standard input comes from
    // /dev/null.
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
    }
    const int null = open("/dev/null", O_RDONLY);
    if (null >= 0) {
        dup2(null, 0);
    }
    // The server inherits no descriptor from 3 to 1023 except keepFd, the write end of the
    // -displayfd pipe.
    for (int fd = 3; fd < 1024; ++fd) {
        if (fd != keepFd) {
            close(fd);
        }
    }
    setsid();  // its own group: Ctrl-C in the test's terminal leaves it be
    // The entries are added on top of the inherited environment. The strings stay valid because
    // the child's copy of the caller's vector lives until exec.
    for (const std::string& entry : environment) {
        putenv(const_cast<char*>(entry.c_str()));
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only if exec failed, for example when the program is not on PATH.
    _exit(127);
}

// An X server started with -displayfd: it writes its display number to the
// pipe once it accepts clients.
std::string WaitForDisplayNumber(int fd, int pid) {
    // Collects bytes until a newline, so "1\n" gives ":1". Each poll waits up to 100 ms, and the
    // child is checked for exit between polls. End of file, the child's exit or the 20-second
    // deadline all give an empty string.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd waiting{fd, POLLIN, 0};
        if (poll(&waiting, 1, 100) > 0) {
            char buffer[32];
            const ssize_t got = read(fd, buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            number.append(buffer, static_cast<std::size_t>(got));
            if (number.find('\n') != std::string::npos) {
                return ":" + number.substr(0, number.find('\n'));
            }
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            break;  // it gave up
        }
    }
    return {};
}

// A window the show destroys while a test walks the tree (between listing a
// parent's children and asking one for its name) is no failure of the test:
// Xlib's default handler would end the test process on it.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// Owns one Xlib connection for a single call. display is null when the server cannot be opened, so
// every user checks it first. The error handler is process-wide and is set again on each
// construction.
struct Connection {
    Display* display;
    explicit Connection(const std::string& name) : display(XOpenDisplay(name.c_str())) {
        XSetErrorHandler(IgnoreXError);
    }
    ~Connection() {
        if (display != nullptr) {
            XCloseDisplay(display);
        }
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
};

// Depth-first search that tests a window's own WM_NAME before its children. It returns the first
// exact title match, or 0 when there is none or a tree query fails.
unsigned long FindIn(Display* display, Window window, const std::string& title) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) != 0 && name != nullptr) {
        const bool found = title == name;
        XFree(name);
        if (found) {
            return window;
        }
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) {
        return 0;
    }
    unsigned long found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        found = FindIn(display, children[i], title);
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

// Lights DUMMY1 at 1280 x 720 to the right of DUMMY0, as `xrandr --addmode
// DUMMY1 1280x720 --output DUMMY1 --mode 1280x720 --right-of DUMMY0` does.
bool AddSecondMonitor(const std::string& name) {
    Connection connection(name);
    Display* d = connection.display;
    if (d == nullptr) {
        return false;
    }
    const Window root = DefaultRootWindow(d);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(d, root);
    // The second output in RandR's list is taken as DUMMY1. The resources must list at least two
    // outputs.
    if (resources == nullptr || resources->noutput < 2) {
        return false;
    }
    RROutput output = resources->outputs[1];
    RRMode mode = 0;
    // Picks the first 1280 x 720 mode, which comes from the Modeline in the generated config.
    for (int i = 0; i < resources->nmode && mode == 0; ++i) {
        if (resources->modes[i].width == 1280 && resources->modes[i].height == 720) {
            mode = resources->modes[i].id;
        }
    }
    RRCrtc crtc = 0;
    // A CRTC whose mode is 0 is idle and free to drive the second output.
    for (int i = 0; i < resources->ncrtc && crtc == 0; ++i) {
        XRRCrtcInfo* info = XRRGetCrtcInfo(d, resources, resources->crtcs[i]);
        if (info != nullptr && info->mode == 0) {
            crtc = resources->crtcs[i];
        }
        if (info != nullptr) {
            XRRFreeCrtcInfo(info);
        }
    }
    bool lit = false;
    if (mode != 0 && crtc != 0) {
        XRRAddOutputMode(d, output, mode);
        // The screen is widened to 2560 x 720 so that two 1280-wide monitors fit side by side. The
        // CRTC is then placed at x = 1280, y = 0, and lit is true only if the server accepted that
        // configuration.
        XRRSetScreenSize(d, root, 2560, 720, 677, 190);
        lit = XRRSetCrtcConfig(d, resources, crtc, CurrentTime, 1280, 0, mode, RR_Rotate_0, &output, 1) ==
              RRSetConfigSuccess;
    }
    XRRFreeScreenResources(resources);
    // A full query probes the outputs: the dummy driver then reports DUMMY1
    // connected, and clients see two monitors.
    if (XRRScreenResources* probed = XRRGetScreenResources(d, root)) {
        XRRFreeScreenResources(probed);
    }
    XSync(d, False);
    return lit;
}

}  // namespace

// Prints, for example, "1280 x 720 at 1280,0".
std::ostream& operator<<(std::ostream& out, const Area& area) {
    return out << area.width << " x " << area.height << " at " << area.x << "," << area.y;
}

std::unique_ptr<DisplayServer> DisplayServer::StartXvfb(int width, int height) {
    std::unique_ptr<DisplayServer> server(new DisplayServer);
    server->folder_ = NewFolder("xvfb");
    int fds[2];
    if (server->folder_.empty() || pipe(fds) != 0) {
        return nullptr;
    }
    // The 24 in the screen spec is the colour depth. -noreset keeps the server from resetting when
    // its last client disconnects.
    server->pid_ =
        Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
               std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp", "-noreset"},
              {}, server->folder_ / "xvfb.log", fds[1]);
    // The parent closes its write end right away, so only the server holds one.
    close(fds[1]);
    server->xDisplay_ = WaitForDisplayNumber(fds[0], server->pid_);
    close(fds[0]);
    // A nullptr return drops the server object, and its destructor stops the process and removes
    // the folder.
    return server->xDisplay_.empty() ? nullptr : std::move(server);
}

std::unique_ptr<DisplayServer> DisplayServer::StartDummyXorg(int outputs) {
    std::unique_ptr<DisplayServer> server(new DisplayServer);
    server->folder_ = NewFolder("xorg");
    int fds[2];
    if (server->folder_.empty() || pipe(fds) != 0) {
        return nullptr;
    }
    // The Virtual size is 2560 wide when a second output is wanted, so a CRTC can start at x =
    // 1280. The height of 768 fits the 1024x768 mode.
    std::ofstream(server->folder_ / "dummy.conf") << R"(Section "Monitor"
  Identifier "Monitor0"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "1280x720" 74.25 1280 1390 1430 1650 720 725 730 750 +hsync +vsync
  Modeline "1024x768" 65.00 1024 1048 1184 1344 768 771 777 806 -hsync -vsync
  Modeline "800x600" 40.00 800 840 968 1056 600 601 605 628 +hsync +vsync
  Modeline "640x480" 25.18 640 656 752 800 480 490 492 525 -hsync -vsync
EndSection
Section "Device"
  Identifier "Card0"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Screen"
  Identifier "Screen0"
  Device "Card0"
  Monitor "Monitor0"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "1280x720" "1024x768" "800x600" "640x480"
    Virtual )" << (outputs > 1 ? "2560" : "1280") << R"( 768
  EndSubSection
EndSection
)";
    server->pid_ = Spawn(
        {"Xorg", "-displayfd", std::to_string(fds[1]), "-config", (server->folder_ / "dummy.conf").string(),
         "-noreset", "-nolisten", "tcp", "-logfile", (server->folder_ / "xorg.log").string()},
        {}, server->folder_ / "xorg.out", fds[1]);
    close(fds[1]);
    server->xDisplay_ = WaitForDisplayNumber(fds[0], server->pid_);
    close(fds[0]);
    // With more than one output requested, failing to light the second monitor also counts as a
    // failed start.
    if (server->xDisplay_.empty() || (outputs > 1 && !AddSecondMonitor(server->xDisplay_))) {
        return nullptr;
    }
    return server;
}

std::unique_ptr<DisplayServer> DisplayServer::StartWeston(const DisplayServer& x, int width, int height,
                                                          int outputs) {
    std::unique_ptr<DisplayServer> server(new DisplayServer);
    server->folder_ = NewFolder("weston");
    if (server->folder_.empty()) {
        return nullptr;
    }
    // XDG_RUNTIME_DIR points into the folder, so the socket appears as folder/wayland-test. Its
    // existence is the readiness signal polled below.
    server->waylandSocket_ = "wayland-test";
    server->pid_ = Spawn({"weston", "--backend=x11-backend.so", "--socket=" + server->waylandSocket_,
                          "--idle-time=0", "--width=" + std::to_string(width),
                          "--height=" + std::to_string(height), "--output-count=" + std::to_string(outputs)},
                         {"DISPLAY=" + x.XDisplay(), "XDG_RUNTIME_DIR=" + server->folder_.string()},
                         server->folder_ / "weston.log");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polls every 50 ms and gives up when weston exits or the 20-second deadline passes.
    while (!fs::exists(server->folder_ / server->waylandSocket_)) {
        int status = 0;
        if (std::chrono::steady_clock::now() > deadline ||
            waitpid(server->pid_, &status, WNOHANG) == server->pid_) {
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (outputs > 1) {
        // Its outputs' windows all open at (0, 0) on a screen without a window
        // manager: side by side, in the order they were made, as weston lays
        // out the outputs themselves.
        Connection connection(x.XDisplay());
        if (connection.display == nullptr) {
            return nullptr;
        }
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        std::vector<Window> windows;
        // Only viewable top-level windows exactly width x height count as output windows. The scan
        // repeats until all of them exist or the same deadline expires.
        while (windows.size() < static_cast<std::size_t>(outputs) &&
               std::chrono::steady_clock::now() < deadline) {
            windows.clear();
            if (XQueryTree(connection.display, DefaultRootWindow(connection.display), &root, &parent,
                           &children, &count) != 0) {
                for (unsigned int i = 0; i < count; ++i) {
                    XWindowAttributes attributes{};
                    XGetWindowAttributes(connection.display, children[i], &attributes);
                    if (attributes.map_state == IsViewable && attributes.width == width &&
                        attributes.height == height) {
                        windows.push_back(children[i]);
                    }
                }
                XFree(children);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (windows.size() != static_cast<std::size_t>(outputs)) {
            return nullptr;
        }
        std::sort(windows.begin(), windows.end());
        for (std::size_t i = 0; i < windows.size(); ++i) {
            // Window i moves to x = i * width, so two 640-wide outputs sit at 0 and 640.
            XMoveWindow(connection.display, windows[i], static_cast<int>(i) * width, 0);
        }
        XSync(connection.display, False);
    }
    return server;
}

DisplayServer::~DisplayServer() {
    // SIGTERM first, then up to 100 polls 50 ms apart, about 5 seconds. waitpid with WNOHANG
    // returns 0 only while the child still runs, and in that case it is killed and then reaped
    // with a blocking wait.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) != pid_; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (waitpid(pid_, &status, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
    }
    std::error_code ignored;
    // Errors are ignored, so an empty or already removed folder does not throw from the
    // destructor.
    fs::remove_all(folder_, ignored);
}

std::vector<std::string> DisplayServer::Environment() const {
    // Only weston sets waylandSocket_, so its clients get the Wayland socket and runtime folder.
    // The X servers give DISPLAY instead.
    if (!waylandSocket_.empty()) {
        return {"WAYLAND_DISPLAY=" + waylandSocket_, "XDG_RUNTIME_DIR=" + folder_.string()};
    }
    return {"DISPLAY=" + xDisplay_};
}

// Averages all three channels over x0 <= x < x1 and y0 <= y < y1. A region of one pure red pixel
// gives 255 / 3 = 85, and an empty region gives 0.
double Screenshot::Mean(int x0, int y0, int x1, int y1) const {
    double sum = 0;
    long count = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const std::uint8_t* p = At(x, y);
            sum += p[0] + p[1] + p[2];
            count += 3;
        }
    }
    return count > 0 ? sum / static_cast<double>(count) : 0.0;
}

// Reads the whole root window and converts it to 8-bit RGB rows, top row first. Each masked
// channel is shifted down by 16, 8 or 0 bits: with masks FF0000, FF00 and FF, pixel 336699 gives
// 33, 66 and 99.
std::optional<Screenshot> GrabScreen(const std::string& display) {
    Connection connection(display);
    if (connection.display == nullptr) {
        return std::nullopt;
    }
    Display* d = connection.display;
    const Window root = DefaultRootWindow(d);
    XWindowAttributes attributes{};
    XGetWindowAttributes(d, root, &attributes);
    XImage* image = XGetImage(d, root, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return std::nullopt;
    }
    Screenshot shot;
    shot.width = attributes.width;
    shot.height = attributes.height;
    shot.rgb.resize(static_cast<std::size_t>(shot.width) * shot.height * 3);
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            std::uint8_t* out = &shot.rgb[(static_cast<std::size_t>(y) * shot.width + x) * 3];
            out[0] = static_cast<std::uint8_t>((pixel & image->red_mask) >> 16);
            out[1] = static_cast<std::uint8_t>((pixel & image->green_mask) >> 8);
            out[2] = static_cast<std::uint8_t>(pixel & image->blue_mask);
        }
    }
    XDestroyImage(image);
    return shot;
}

// Lists every output that has a CRTC with a mode, giving its name and rectangle in screen
// coordinates, in RandR's output order. It returns an empty list when the display cannot be
// opened.
std::vector<std::pair<std::string, Area>> LitOutputs(const std::string& display) {
    std::vector<std::pair<std::string, Area>> outputs;
    Connection connection(display);
    if (connection.display == nullptr) {
        return outputs;
    }
    Display* d = connection.display;
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(d, DefaultRootWindow(d));
    if (resources == nullptr) {
        return outputs;
    }
    for (int i = 0; i < resources->noutput; ++i) {
        XRROutputInfo* info = XRRGetOutputInfo(d, resources, resources->outputs[i]);
        if (info != nullptr && info->crtc != 0) {
            if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(d, resources, info->crtc)) {
                if (crtc->mode != 0) {
                    outputs.emplace_back(info->name, Area{crtc->x, crtc->y, static_cast<int>(crtc->width),
                                                          static_cast<int>(crtc->height)});
                }
                XRRFreeCrtcInfo(crtc);
            }
        }
        if (info != nullptr) {
            XRRFreeOutputInfo(info);
        }
    }
    XRRFreeScreenResources(resources);
    return outputs;
}

std::optional<ModeSize> CurrentMode(const std::string& display) {
    Connection connection(display);
    if (connection.display == nullptr) {
        return std::nullopt;
    }
    Display* d = connection.display;
    const Window root = DefaultRootWindow(d);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(d, root);
    if (resources == nullptr) {
        return std::nullopt;
    }
    std::optional<ModeSize> size;
    // The primary output is used when one is set, and the first listed output otherwise. An output
    // without a CRTC leaves the result empty.
    RROutput output = XRRGetOutputPrimary(d, root);
    if (output == 0 && resources->noutput > 0) {
        output = resources->outputs[0];
    }
    XRROutputInfo* info = output != 0 ? XRRGetOutputInfo(d, resources, output) : nullptr;
    if (info != nullptr && info->crtc != 0) {
        if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(d, resources, info->crtc)) {
            size = ModeSize{static_cast<int>(crtc->width), static_cast<int>(crtc->height)};
            XRRFreeCrtcInfo(crtc);
        }
    }
    if (info != nullptr) {
        XRRFreeOutputInfo(info);
    }
    XRRFreeScreenResources(resources);
    return size;
}

// Returns 0 when the display cannot be opened or no window has the exact title.
unsigned long FindWindow(const std::string& display, const std::string& title) {
    Connection connection(display);
    return connection.display != nullptr
               ? FindIn(connection.display, DefaultRootWindow(connection.display), title)
               : 0;
}

bool ResizeWindow(const std::string& display, unsigned long window, int width, int height) {
    Connection connection(display);
    if (connection.display == nullptr || window == 0) {
        return false;
    }
    XResizeWindow(connection.display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    // XSync waits until the server has handled the request, so the caller's next query sees the
    // new size.
    XSync(connection.display, False);
    return true;
}

bool MoveWindow(const std::string& display, unsigned long window, int x, int y) {
    Connection connection(display);
    if (connection.display == nullptr || window == 0) {
        return false;
    }
    XMoveWindow(connection.display, window, x, y);
    XSync(connection.display, False);
    return true;
}

std::optional<Area> WindowArea(const std::string& display, unsigned long window) {
    Connection connection(display);
    XWindowAttributes attributes{};
    if (connection.display == nullptr || window == 0 ||
        XGetWindowAttributes(connection.display, window, &attributes) == 0 ||
        attributes.map_state != IsViewable) {
        // The show makes its window hidden and maps it once its GL context
        // is made: a key pressed before that goes to no window.
        return std::nullopt;
    }
    int x = 0;
    int y = 0;
    Window child = 0;
    // The attributes give a position relative to the parent, so the origin is translated to root
    // coordinates.
    XTranslateCoordinates(connection.display, window, DefaultRootWindow(connection.display), 0, 0, &x, &y,
                          &child);
    return Area{x, y, attributes.width, attributes.height};
}

bool CloseWindow(const std::string& display, unsigned long window) {
    Connection connection(display);
    if (connection.display == nullptr || window == 0) {
        return false;
    }
    Display* d = connection.display;
    // Builds the WM_PROTOCOLS / WM_DELETE_WINDOW client message that a window manager sends when a
    // user closes a window.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, window, False, NoEventMask, &event);
    XSync(d, False);
    return true;
}

bool PressKey(const std::string& display, int x, int y, unsigned long keysym, unsigned long modifier) {
    Connection connection(display);
    if (connection.display == nullptr) {
        return false;
    }
    Display* d = connection.display;
    // A keysym with no keycode in the current keymap, or an unmappable modifier, returns false
    // before any event is sent.
    const KeyCode code = XKeysymToKeycode(d, keysym);
    const KeyCode held = modifier != 0 ? XKeysymToKeycode(d, modifier) : 0;
    if (code == 0 || (modifier != 0 && held == 0)) {
        return false;
    }
    // Screen -1 means the current screen. The pointer moves to (x, y) first so the key lands on
    // the window there.
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    if (held != 0) {
        // The modifier goes down before the key and comes up after it, like a user holding Shift.
        XTestFakeKeyEvent(d, held, True, CurrentTime);
    }
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    // XTest delays are in milliseconds, so each release follows its press by 20 ms.
    XTestFakeKeyEvent(d, code, False, 20);
    if (held != 0) {
        XTestFakeKeyEvent(d, held, False, 20);
    }
    XSync(d, False);
    return true;
}

}  // namespace testsupport
