#include "main/viewer.h"

#include <algorithm>

#include "main/demo_resources.h"
#include "main/player_options.h"
#include "main/run_keys.h"
#include "platform/gl.h"
#include "platform/gl_window.h"
#include "platform/music.h"
#include "platform/system.h"

namespace {

// Opens the music where the loading would start it, and leaves it stopped.
class OpenMusicOnly : public LoadingObserver {
public:
    explicit OpenMusicOnly(GLWindow& window) : window_(window) {}
    bool PlayMusic() override {
        InitMusic(window_.hwnd);
        LoadMusic(kMusicFile);
        return false;
    }

private:
    GLWindow& window_;
};

}  // namespace

bool WantsViewer(const PlayerOptions& options) {
    return options.startMs.has_value() || options.loop || options.controls;
}

ViewerOptions ViewerOptionsFrom(const PlayerOptions& options) {
    ViewerOptions viewer;
    viewer.startMs = options.startMs.value_or(0);
    viewer.loop = options.loop;
    viewer.controls = options.controls;
    viewer.snapshotThread = platform::kThreads;
    return viewer;
}

void LoadResourcesForViewer(const DemoSettings& settings, DemoResources& resources) {
    OpenMusicOnly observer(*resources.window);
    LoadResources(settings, resources, &observer);
}

Viewer::Viewer(DemoResources& resources, const ViewerOptions& options, Transport::Tick tick)
    : resources_(resources), options_(options), tick_(tick), transport_(std::move(tick)) {
    if (resources_.sceneTarget != nullptr) {
        width_ = resources_.sceneTarget->screenWidth;
        height_ = resources_.sceneTarget->screenHeight;
    } else if (resources_.window != nullptr) {
        width_ = resources_.window->ClientWidth();
        height_ = resources_.window->ClientHeight();
    }
    if (options_.controls) {
        overlay_ = std::make_unique<Overlay>(kFontFile);
        platform::SetKeyListener([this](std::uintptr_t key, bool repeat) { Key(key, repeat); });
    }
}

Viewer::~Viewer() {
    if (options_.controls) {
        platform::SetKeyListener(nullptr);
    }
}

void Viewer::Start() {
    loaded_ = SaveShowState(resources_);
    snapshots_ = std::make_unique<ShowSnapshots>(
        loaded_, resources_, replay_.Frames(),
        options_.snapshotThread ? ShowSnapshots::Maker::Thread : ShowSnapshots::Maker::CallerSlices);
    // From the last snapshot at or before the start clock once it is made
    // (what a replay from the start would do, on the other thread).
    const std::uint32_t start = std::min(options_.startMs, kShowEnd - 1);
    const std::int64_t startFrame = replay_.Frames().FirstFrameAtOrAfter(start);
    snapshots_->WaitFor(snapshots_->IndexAtOrBefore(start));
    const int snapshot = snapshots_->Latest(startFrame);
    RestoreShowState(snapshots_->At(snapshot), resources_);
    replay_.FromFrame(snapshots_->FrameOf(snapshot));
    replay_.SetTarget(start);
    replay_.RunToEnd(resources_);
    runFrame_ = replay_.NextFrame();
    if (options_.controls) {
        // The held picture and the overlay drawn once now, into the frame the
        // first show frame clears: a software renderer compiles what they
        // need here rather than at the first pause.
        held_ = std::make_unique<HeldFrame>(width_, height_);
        DrawHeld();
        overlay_->Draw(OverlayText(start, 0.0, false, false), width_, height_);
        glFinish();
    }
    state_ = State{};
    state_.nextClock = start;
    transport_.Start(start);
}

void Viewer::Key(std::uintptr_t key, bool repeat) { keys_.emplace_back(key, repeat); }

bool Viewer::Paused() const {
    return state_.mode == Mode::Paused || (state_.mode == Mode::Seeking && state_.pauseThere);
}

void Viewer::SeekTo(std::uint32_t clock) {
    const std::uint32_t target = std::min(clock, kShowEnd - 1);
    switch (state_.mode) {
        case Mode::Playing:
            state_.held = false;  // the frame at the running clock is held first
            state_.underway = false;
            state_.pauseThere = false;
            break;
        case Mode::Paused:
            state_.underway = false;
            state_.pauseThere = true;
            break;
        case Mode::Seeking:
            break;  // on from where the replay stands, if it can
    }
    state_.mode = Mode::Seeking;
    state_.clock = target;
}

std::uint32_t Viewer::SeekBase() const {
    return state_.mode == Mode::Seeking ? state_.clock : transport_.Clock();
}

void Viewer::TogglePause() {
    switch (state_.mode) {
        case Mode::Playing:
            state_.mode = Mode::Paused;
            state_.held = false;  // at the next frame, which is then held
            break;
        case Mode::Paused:
            state_.mode = Mode::Playing;
            // Asked for and taken back before its frame: the clock never stopped.
            if (!transport_.Running()) {
                transport_.Play(transport_.Clock());
            }
            break;
        case Mode::Seeking:
            state_.pauseThere = !state_.pauseThere;
            break;
    }
}

void Viewer::Command(const KeyBinding& binding) {
    const std::uint32_t base = SeekBase();
    const FrameClock& frames = replay_.Frames();
    switch (binding.command) {
        case KeyCommand::EndShow:
            break;  // the loop reads Escape itself
        case KeyCommand::ToggleFullScreen:
        case KeyCommand::SaveScreenshot:
            break;  // the keys of every run (run_keys.h)
        case KeyCommand::PauseOrResume:
            TogglePause();
            break;
        case KeyCommand::ToggleOverlay:
            overlayShown_ = !overlayShown_;
            break;
        case KeyCommand::SeekBy:
            SeekTo(static_cast<std::uint32_t>(
                std::clamp<std::int64_t>(std::int64_t{base} + binding.milliseconds, 0, kShowEnd - 1)));
            break;
        case KeyCommand::SeekToStart:
            SeekTo(0);
            break;
        case KeyCommand::StepForward:
            // The next frame of the run; none past the show's last.
            if (Paused()) {
                const std::uint32_t next = frames.ClockOf(frames.FirstFrameAtOrAfter(base + 1));
                if (next < kShowEnd) {
                    SeekTo(next);
                }
            }
            break;
        case KeyCommand::StepBack:
            if (Paused() && base > 0) {
                SeekTo(frames.ClockOf(frames.FirstFrameAtOrAfter(base) - 1));
            }
            break;
    }
}

void Viewer::TakeKeys() {
    for (const auto& [key, repeat] : keys_) {
        const std::optional<KeyBinding> binding = FindKey(key, options_.controls);
        if (binding && (!repeat || binding->onRepeat)) {
            Command(*binding);
        }
    }
    keys_.clear();
}

std::optional<std::int64_t> Viewer::RunFrame() const {
    if (state_.mode == Mode::Seeking && state_.underway) {
        return replay_.NextFrame();  // every replay goes through the run's frames
    }
    return runFrame_;
}

Viewer::SeekStart Viewer::ChooseStart(std::uint32_t target) const {
    const std::int64_t targetFrame = replay_.Frames().FirstFrameAtOrAfter(target);
    SeekStart start;
    start.from = SeekStart::From::Snapshot;
    start.snapshot = snapshots_->Latest(targetFrame);
    start.frames = targetFrame - snapshots_->FrameOf(start.snapshot);
    // On from where the state stands when that is the run's and no further.
    const std::optional<std::int64_t> state = RunFrame();
    if (state && *state <= targetFrame && targetFrame - *state <= start.frames) {
        start.from = SeekStart::From::State;
        start.frames = targetFrame - *state;
    }
    return start;
}

bool Viewer::PlanSeek() {
    const std::uint32_t target = state_.clock;
    if (!state_.underway && state_.held && target == shownClock_) {
        // The frame on screen is the target's.
        if (state_.pauseThere) {
            state_.mode = Mode::Paused;
            transport_.Hold(target);
        } else {
            state_.mode = Mode::Playing;
            transport_.Play(target);
        }
        return false;
    }
    const SeekStart start = ChooseStart(target);
    if (start.from == SeekStart::From::Snapshot) {
        RestoreShowState(snapshots_->At(start.snapshot), resources_);
        replay_.FromFrame(snapshots_->FrameOf(start.snapshot));
    } else if (!state_.underway) {
        replay_.FromFrame(*runFrame_);  // else on from where the replay stands
    }
    replay_.SetTarget(target);
    state_.underway = true;
    runFrame_.reset();  // the replay knows where the state stands
    return true;
}

FrameOutcome Viewer::DrawRunningFrame() {
    std::uint32_t clock = state_.nextClock.value_or(transport_.Clock());
    state_.nextClock.reset();
    if (clock >= kShowEnd) {
        if (!options_.loop) {
            return FrameOutcome::ShowOver;
        }
        // Again from the opening fade, with everything as loading left it.
        RestoreShowState(loaded_, resources_);
        runFrame_ = 0;
        transport_.Play(0);
        clock = 0;
    }
    DrawShowFrame(clock);
    return FrameOutcome::Drawn;
}

void Viewer::DrawSeeking() {
    const std::uint32_t target = state_.clock;
    const bool retarget = !state_.underway || replay_.Target() != target;
    // A new target, or a replay under way that a snapshot made since would
    // shorten.
    if (retarget || (replay_.FramesLeft() > kInstantReplayFrames &&
                     ChooseStart(target).from == SeekStart::From::Snapshot)) {
        if (!PlanSeek()) {
            DrawHeld();
            return;
        }
    }
    if (replay_.FramesLeft() <= kInstantReplayFrames) {
        replay_.RunToEnd(resources_);
    } else {
        if (retarget) {
            transport_.Hold(target);  // the clock and the music wait at the target
        }
        replay_.Run(resources_, kReplaySlice);
    }
    if (replay_.Done()) {
        runFrame_ = replay_.NextFrame();
        DrawShowFrame(target);
        if (state_.pauseThere) {
            transport_.Hold(target);
            HoldPicture();
            state_.mode = Mode::Paused;
        } else {
            transport_.Play(target);
            state_.mode = Mode::Playing;
        }
        return;
    }
    DrawHeld();
}

FrameOutcome Viewer::DrawNext() {
    TakeKeys();
    if (!snapshots_->Complete()) {
        snapshots_->MakeFor(kSnapshotSlice);  // nothing when they have a thread
    }
    if (state_.mode == Mode::Seeking && !state_.held &&
        ChooseStart(state_.clock).frames <= kInstantReplayFrames) {
        // A seek asked for while playing that is done in this frame: no
        // picture to hold meanwhile.
        DrawSeeking();
        DrawOverlay();
        return FrameOutcome::Drawn;
    }
    if (state_.mode != Mode::Playing && !state_.held) {
        // A pause or a seek asked for while playing takes effect at this
        // frame, which the screen then holds.
        if (DrawRunningFrame() == FrameOutcome::ShowOver) {
            return FrameOutcome::ShowOver;
        }
        HoldPicture();
        transport_.Hold(shownClock_);
        if (state_.mode == Mode::Paused) {
            state_.clock = shownClock_;
        } else if (PlanSeek()) {
            transport_.Hold(state_.clock);  // the clock and the music wait at the target
        }
        DrawOverlay();
        return FrameOutcome::Drawn;
    }
    switch (state_.mode) {
        case Mode::Playing:
            if (DrawRunningFrame() == FrameOutcome::ShowOver) {
                return FrameOutcome::ShowOver;
            }
            break;
        case Mode::Paused:
            DrawHeld();
            break;
        case Mode::Seeking:
            DrawSeeking();
            break;
    }
    DrawOverlay();
    return FrameOutcome::Drawn;
}

void Viewer::DrawShowFrame(std::uint32_t clock) {
    DrawFrame(clock, resources_);
    shownClock_ = clock;
    // Still the run's state when this was the run's next frame.
    if (runFrame_ && replay_.Frames().ClockOf(*runFrame_) == clock) {
        ++*runFrame_;
    } else {
        runFrame_.reset();
    }
}

void Viewer::HoldPicture() {
    if (held_ == nullptr) {
        held_ = std::make_unique<HeldFrame>(width_, height_);
    }
    held_->Capture();
    state_.held = true;
}

void Viewer::DrawHeld() {
    if (held_ != nullptr) {
        held_->Draw();
    }
}

void Viewer::DrawOverlay() {
    PictureDrawn(shownClock_);  // the show's picture, held or not, without the overlay
    if (overlayShown_ && overlay_ != nullptr) {
        overlay_->Draw(OverlayText(Clock(), FramesPerSecond(), Paused(), Seeking()), width_, height_);
    }
}

void Viewer::Present() {
    resources_.window->Update();
    const std::uint32_t now = tick_();
    presentTicks_.push_back(now);
    while (now - presentTicks_.front() > 1000) {
        presentTicks_.pop_front();
    }
}

double Viewer::FramesPerSecond() const {
    if (presentTicks_.size() < 2 || presentTicks_.back() == presentTicks_.front()) {
        return 0.0;
    }
    return static_cast<double>(presentTicks_.size() - 1) * 1000.0 /
           static_cast<double>(presentTicks_.back() - presentTicks_.front());
}

void RunViewer(DemoResources& resources, const ViewerOptions& options) {
    Viewer viewer(resources, options, platform::GetTickCount);
    viewer.Start();
    std::int16_t escapeState = 0;
    do {
        if (viewer.DrawNext() == FrameOutcome::ShowOver) {
            // As the show's own loop: no present, no teardown.
            platform::ExitProcess(0);
        }
        viewer.Present();
        if (viewer.Idle()) {
            platform::Sleep(5);  // nothing moves: no need to spin
        }
        escapeState = platform::GetAsyncKeyState(platform::VK_ESCAPE);
    } while (escapeState == 0 && !resources.window->IsClosed());
}
