#include "main/run_keys.h"

#include <optional>

#include "main/key_table.h"
#include "main/screenshot.h"
#include "platform/gl_window.h"

namespace {

// The window the keys act on, and a screenshot asked for and not yet taken.
struct RunKeysState {
    GLWindow* window = nullptr;
    bool screenshotAsked = false;
};

RunKeysState& State() {
    static RunKeysState state;
    return state;
}

void OnKey(std::uintptr_t key, bool repeat) {
    RunKeysState& state = State();
    const std::optional<KeyBinding> binding = FindKey(key, false);
    if (!binding || (repeat && !binding->onRepeat) || state.window == nullptr) {
        return;
    }
    switch (binding->command) {
        case KeyCommand::ToggleFullScreen:
            // Keys are handed on between frames (GLWindow::Update), where the
            // window may change.
            state.window->ToggleFullScreen();
            break;
        case KeyCommand::SaveScreenshot:
            state.screenshotAsked = true;  // the next picture drawn
            break;
        default:
            break;  // Escape is the loops' own; the rest belongs to the controls
    }
}

}  // namespace

void StartRunKeys(GLWindow& window) {
    State() = RunKeysState{&window, false};
    platform::SetWindowKeyListener(OnKey);
}

void StopRunKeys() {
    platform::SetWindowKeyListener(nullptr);
    State() = RunKeysState{};
}

void PictureDrawn(std::uint32_t clock) {
    RunKeysState& state = State();
    if (!state.screenshotAsked || state.window == nullptr) {
        return;
    }
    state.screenshotAsked = false;
    SaveScreenshot(clock, state.window->FrameWidth(), state.window->FrameHeight());
}
