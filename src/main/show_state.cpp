#include "main/show_state.h"

#include "main/demo_resources.h"

ShowState SaveShowState(const DemoResources& resources) {
    ShowState state;
    state.starsA = resources.starsA;
    state.starsB = resources.starsB;
    state.starField = SaveStarFieldState();
    if (resources.spikeballA != nullptr) {
        state.blob = SaveBlobShape(*resources.spikeballA);
    }
    state.blending = glIsEnabled(GL_BLEND);
    glGetIntegerv(kBlendSourceQuery, &state.blendSource);
    glGetIntegerv(kBlendDestinationQuery, &state.blendDestination);
    glGetIntegerv(GL_VIEWPORT, state.viewport.data());
    return state;
}

void RestoreShowState(const ShowState& state, DemoResources& resources) {
    resources.starsA = state.starsA;
    resources.starsB = state.starsB;
    RestoreStarFieldState(state.starField);
    if (resources.spikeballA != nullptr) {
        RestoreBlobShape(state.blob, *resources.spikeballA);
    }
    if (state.blending == GL_TRUE) {
        glEnable(GL_BLEND);
    } else {
        glDisable(GL_BLEND);
    }
    glBlendFunc(static_cast<GLenum>(state.blendSource), static_cast<GLenum>(state.blendDestination));
    glViewport(state.viewport[0], state.viewport[1], state.viewport[2], state.viewport[3]);
}
