// The player for watching closely: the show from any clock (--start), again
// and again (--loop), and keys that pause, seek and step it with the music
// following (--controls). Without these options the show runs through
// RunMainLoop as it always did; the viewer is used only when one is given.
//
// Every show frame is drawn by DrawFrame. Seeking brings the show's state to
// the new clock through Replay (AdvanceFrame over the frames a kViewerFps run
// draws before it), from the nearest of the run's states it can start from:
// the last snapshot at or before the target (show_snapshots.h: every second,
// made off the drawing thread from the start), or the state as it stands when
// that is already the run's before the target (a step, a seek a few frames
// on). That is under a second of the run, replayed in the frame that then
// draws the target. Until the snapshot is made, a longer replay is spread
// over presented frames, which hold the picture meanwhile.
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
#include "main/show_snapshots.h"
#include "main/show_state.h"
#include "main/transport.h"

struct DemoResources;
struct DemoSettings;
struct PlayerOptions;

struct ViewerOptions {
    std::uint32_t startMs = 0;  // below kShowEnd
    bool loop = false;
    bool controls = false;
    // The snapshots made on a thread of their own; else in slices between
    // the frames (where the platform has no threads).
    bool snapshotThread = true;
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
// The most frames a seek replays at once, in the frame that draws its target:
// a second of the run, the most a snapshot leaves to replay.
inline constexpr std::int64_t kInstantReplayFrames = kViewerFps;
// How long a frame may spend making snapshots without a thread for them.
inline constexpr std::chrono::milliseconds kSnapshotSlice{2};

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
    // The snapshots seeks start from (made from Start on).
    const ShowSnapshots& Snapshots() const { return *snapshots_; }
    // Returns once every snapshot is made.
    void WaitForSnapshots() { snapshots_->WaitFor(snapshots_->Count() - 1); }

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

    // Where a replay to a target starts, and the frames it advances.
    struct SeekStart {
        enum class From { State, Snapshot } from = From::State;
        int snapshot = 0;
        std::int64_t frames = 0;
    };

    void TakeKeys();
    void Command(const KeyBinding& binding);
    void TogglePause();
    std::uint32_t SeekBase() const;

    // The run's frame the show's state stands just before, when it is the
    // run's state there.
    std::optional<std::int64_t> RunFrame() const;
    SeekStart ChooseStart(std::uint32_t target) const;
    FrameOutcome DrawRunningFrame();
    void DrawSeeking();
    bool PlanSeek();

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
    std::unique_ptr<ShowSnapshots> snapshots_;
    // Outside a replay: the run's frame the show's state stands just before,
    // when it is the run's state there (after a seek or the start, and while
    // the frames drawn since are the run's next ones); empty after frames at
    // other clocks, whose state no run at kViewerFps reaches.
    std::optional<std::int64_t> runFrame_;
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
