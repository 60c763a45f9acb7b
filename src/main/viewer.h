// The player for watching closely: the show from any clock (--start), again
// and again (--loop), and keys that pause, seek and step it with the music
// following (--controls). Without these options the show runs through
// RunMainLoop as it always did; the viewer is used only when one is given.
//
// Every show frame is drawn by DrawFrame. Seeking brings the show's state to
// the new clock through Replay (AdvanceFrame over the frames a kViewerFps run
// draws before it): back to the state loading left and forward from there for
// a seek back, forward from the frame on screen for a seek ahead. The replay
// is spread over presented frames, which hold the picture meanwhile.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "main/held_frame.h"
#include "main/key_table.h"
#include "main/main_loop.h"
#include "main/overlay.h"
#include "main/replay.h"
#include "main/show_state.h"
#include "main/transport.h"

struct DemoResources;
struct DemoSettings;
struct PlayerOptions;

struct ViewerOptions {
    std::uint32_t startMs = 0;  // below kShowEnd
    bool loop = false;
    bool controls = false;
};

// Whether the options ask for the viewer, and what they ask of it.
bool WantsViewer(const PlayerOptions& options);
ViewerOptions ViewerOptionsFrom(const PlayerOptions& options);

// The loading sequence as LoadResources has it, except that the music is only
// opened at its place (same messages) and left for the viewer to start.
void LoadResourcesForViewer(const DemoSettings& settings, DemoResources& resources);

// How much replay one presented frame may do while a seek holds the picture:
// with the held picture's drawing the frame still fits one refresh at 60 Hz.
inline constexpr std::chrono::milliseconds kReplaySlice{10};

class Viewer {
public:
    // The resources as loading left them, window and music included.
    Viewer(DemoResources& resources, const ViewerOptions& options, Transport::Tick tick);
    ~Viewer();
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;

    // Saves the state loading left, brings the show to the start clock (all at
    // once, behind the last loading screen) and starts the clock and the
    // music there.
    void Start();

    // Handles the keys taken so far and draws what is to be presented next:
    // the show's frame, or the held one while paused or seeking, and the
    // overlay when it is shown. ShowOver (nothing drawn) at the show's end
    // without --loop. The first call draws the start clock's frame exactly.
    FrameOutcome DrawNext();
    // Presents what DrawNext drew and takes at most one message, as the
    // show's own loop does; keys reach the viewer through it.
    void Present();

    // One key, as the window's key listener hands it on (with --controls).
    void Key(std::uintptr_t key, bool repeat);
    // Seeks to a clock (clamped to the show); what the seek keys do.
    void SeekTo(std::uint32_t clock);

    // The scene clock: running, held while paused, the target while seeking.
    std::uint32_t Clock() const { return transport_.Clock(); }
    // The clock of the show frame drawn last.
    std::uint32_t ShownClock() const { return shownClock_; }
    // Paused, or seeking to stay paused at the target.
    bool Paused() const;
    bool Seeking() const { return state_.mode == Mode::Seeking; }
    bool OverlayShown() const { return overlayShown_; }
    // True while nothing but the held picture is drawn (paused, no seek).
    bool Idle() const { return state_.mode == Mode::Paused && state_.held && keys_.empty(); }
    // Frames presented over the last second.
    double FramesPerSecond() const;
    // Frames the latest seek advanced without drawing.
    std::int64_t ReplayedFrames() const { return replay_.FramesAdvanced(); }

private:
    enum class Mode { Playing, Paused, Seeking };

    // What the viewer is doing, and what each mode needs to know.
    struct State {
        Mode mode = Mode::Playing;
        // Playing: the clock of the next frame when it is not the running
        // clock (the start clock, which the first frame shows however late).
        std::optional<std::uint32_t> nextClock;
        // Paused: the clock held; Seeking: the target.
        std::uint32_t clock = 0;
        // Paused, Seeking: the held picture is the frame at shownClock_. A
        // pause or seek asked for while playing first draws and holds the
        // frame at the running clock.
        bool held = false;
        // Seeking: the replay is on its way to `clock` (else it is planned
        // at the next frame, from where the show's state then stands).
        bool underway = false;
        // Seeking: paused at the target rather than playing on from it.
        bool pauseThere = false;
    };

    void TakeKeys();
    void Command(const KeyBinding& binding);
    void TogglePause();
    std::uint32_t SeekBase() const;

    FrameOutcome DrawRunningFrame();
    void DrawSeeking();
    void PlanSeek();

    void DrawShowFrame(std::uint32_t clock);
    void HoldPicture();
    void DrawHeld();
    void DrawOverlay();

    DemoResources& resources_;
    ViewerOptions options_;
    Transport::Tick tick_;
    Transport transport_;
    Replay replay_{FrameClock(kViewerFps)};
    ShowState loaded_;
    std::unique_ptr<Overlay> overlay_;
    std::unique_ptr<HeldFrame> held_;
    int width_ = 0;
    int height_ = 0;

    State state_;
    std::vector<std::pair<std::uintptr_t, bool>> keys_;  // taken, not yet handled
    bool overlayShown_ = false;
    std::uint32_t shownClock_ = 0;
    std::deque<std::uint32_t> presentTicks_;  // of the last second's frames
};

// The viewer's loop: frames until Escape or a closed window; at the show's end
// without --loop it ends the process with status 0, as RunMainLoop does.
void RunViewer(DemoResources& resources, const ViewerOptions& options);
