#include "main/viewer.h"

#include <algorithm>

#include "main/demo_resources.h"
#include "main/player_options.h"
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

constexpr std::uint32_t kShortSeek = 1000;
constexpr std::uint32_t kLongSeek = 10000;

}  // namespace

bool WantsViewer(const PlayerOptions& options) {
    return options.startMs.has_value() || options.loop || options.controls;
}

ViewerOptions ViewerOptionsFrom(const PlayerOptions& options) {
    ViewerOptions viewer;
    viewer.startMs = options.startMs.value_or(0);
    viewer.loop = options.loop;
    viewer.controls = options.controls;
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
        overlay_ = std::make_unique<Overlay>("demofont.glf");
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
    const std::uint32_t start = std::min(options_.startMs, kShowEnd - 1);
    replay_.FromStart();
    replay_.SetTarget(start);
    replay_.RunToEnd(resources_);
    if (options_.controls) {
        // The held picture and the overlay drawn once now, into the frame the
        // first show frame clears: a software renderer compiles what they
        // need here rather than at the first pause.
        held_ = std::make_unique<HeldFrame>(width_, height_);
        held_->Draw();
        overlay_->Draw(OverlayText(start, 0.0, false, false), width_, height_);
        glFinish();
    }
    firstClock_ = start;
    transport_.Start(start);
}

void Viewer::Key(std::uintptr_t key, bool repeat) { keys_.emplace_back(key, repeat); }

void Viewer::SeekTo(std::uint32_t clock) { pendingSeek_ = std::min(clock, kShowEnd - 1); }

std::uint32_t Viewer::SeekBase() const {
    if (pendingSeek_) {
        return *pendingSeek_;
    }
    return seeking_ ? replay_.Target() : transport_.Clock();
}

void Viewer::TakeKeys() {
    for (const auto& [key, repeat] : keys_) {
        const std::int64_t base = SeekBase();
        auto seekBy = [this, base](std::int64_t by) {
            SeekTo(static_cast<std::uint32_t>(std::clamp<std::int64_t>(base + by, 0, kShowEnd - 1)));
        };
        switch (key) {
            case platform::VK_SPACE:
                if (repeat) {
                    break;
                }
                paused_ = !paused_;
                if (!paused_ && !Seeking() && !transport_.Running()) {
                    transport_.Play(transport_.Clock());
                    holdValid_ = false;
                }
                break;
            case 'O':
                if (!repeat) {
                    overlayShown_ = !overlayShown_;
                }
                break;
            case platform::VK_LEFT:
                seekBy(-std::int64_t{kShortSeek});
                break;
            case platform::VK_RIGHT:
                seekBy(kShortSeek);
                break;
            case platform::VK_PRIOR:
                seekBy(-std::int64_t{kLongSeek});
                break;
            case platform::VK_NEXT:
                seekBy(kLongSeek);
                break;
            case platform::VK_HOME:
                SeekTo(0);
                break;
            case platform::VK_OEM_PERIOD:
                // The next frame of a 60 fps run; none past the show's last.
                if (paused_) {
                    const std::uint32_t next = ReplayFrameClock(FirstReplayFrameAtOrAfter(SeekBase() + 1));
                    if (next < kShowEnd) {
                        SeekTo(next);
                    }
                }
                break;
            case platform::VK_OEM_COMMA:
                if (paused_ && SeekBase() > 0) {
                    SeekTo(ReplayFrameClock(FirstReplayFrameAtOrAfter(SeekBase()) - 1));
                }
                break;
            default:
                break;
        }
    }
    keys_.clear();
}

void Viewer::ApplySeek(std::uint32_t target) {
    pendingSeek_.reset();
    if (seeking_) {
        if (!replay_.CanReach(target)) {
            RestoreShowState(loaded_, resources_);
            replay_.FromStart();
        }
    } else if (target > shownClock_) {
        replay_.After(shownClock_);
    } else if (target == shownClock_) {
        // The frame on screen is the target's.
        if (paused_) {
            transport_.Hold(target);
        } else {
            holdValid_ = false;
            transport_.Play(target);
        }
        return;
    } else {
        RestoreShowState(loaded_, resources_);
        replay_.FromStart();
    }
    replay_.SetTarget(target);
    seeking_ = true;
    transport_.Hold(target);
}

void Viewer::DrawShowFrame(std::uint32_t clock) {
    DrawFrame(clock, resources_);
    shownClock_ = clock;
    holdValid_ = false;
}

void Viewer::HoldPicture() {
    if (held_ == nullptr) {
        held_ = std::make_unique<HeldFrame>(width_, height_);
    }
    held_->Capture();
    holdValid_ = true;
}

void Viewer::DrawOverlay() {
    if (overlayShown_ && overlay_ != nullptr) {
        overlay_->Draw(OverlayText(Clock(), FramesPerSecond(), paused_, Seeking()), width_, height_);
    }
}

FrameOutcome Viewer::DrawNext() {
    TakeKeys();
    if (transport_.Running()) {
        std::uint32_t clock = firstClock_.value_or(transport_.Clock());
        firstClock_.reset();
        if (clock >= kShowEnd) {
            if (!options_.loop) {
                return FrameOutcome::ShowOver;
            }
            // Again from the opening fade, with everything as loading left it.
            RestoreShowState(loaded_, resources_);
            transport_.Play(0);
            clock = 0;
        }
        DrawShowFrame(clock);
        // A pause or a seek takes effect at this frame, which the screen then holds.
        if (paused_ || pendingSeek_) {
            HoldPicture();
            transport_.Hold(clock);
        }
        if (pendingSeek_) {
            ApplySeek(*pendingSeek_);
        }
        DrawOverlay();
        return FrameOutcome::Drawn;
    }

    if (pendingSeek_) {
        ApplySeek(*pendingSeek_);
    }
    if (seeking_ && replay_.Done()) {
        const std::uint32_t target = replay_.Target();
        seeking_ = false;
        DrawShowFrame(target);
        if (paused_) {
            HoldPicture();
        } else {
            transport_.Play(target);
        }
        DrawOverlay();
        return FrameOutcome::Drawn;
    }
    if (seeking_) {
        replay_.Run(resources_, kReplaySlice);
    }
    if (held_ != nullptr) {
        held_->Draw();
    }
    DrawOverlay();
    return FrameOutcome::Drawn;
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
