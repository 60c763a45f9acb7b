/*
 * Captures and restores what outlives a frame of the show: both star arrays, the star field state,
 * the blob's deformed shape, and GL's blending and viewport. SaveShowState reads these from the
 * live resources and GL, and RestoreShowState writes them back. DetachedShowState keeps its own
 * copies of the arrays and meshes and replays frames without touching the live resources or
 * calling GL. Its Save hands out states that share every array left unchanged since the previous
 * Save.
 */
#include "main/show_state.h"

#include "main/demo_resources.h"
#include "main/main_loop.h"
#include "main/scene_schedule.h"

namespace {

std::size_t BlobBytes(const BlobShape& blob) {
    std::size_t bytes = 0;
    // Counts only the positions and normals arrays, at sizeof(Float3) per element.
    for (const auto* arrays : {&blob.positions, &blob.normals}) {
        for (const std::vector<Float3>& array : *arrays) {
            bytes += array.size() * sizeof(Float3);
        }
    }
    return bytes;
}

}  // namespace

ShowState SaveShowState(const DemoResources& resources) {
    ShowState state;
    state.starsA = std::make_shared<const std::vector<Star>>(resources.starsA);
    state.starsB = std::make_shared<const std::vector<Star>>(resources.starsB);
    state.starField = SaveStarFieldState();
    // Without the blob's mesh loaded, state.blob stays null and a restore leaves the blob alone.
    if (resources.spikeballA != nullptr) {
        state.blob = std::make_shared<const BlobShape>(SaveBlobShape(*resources.spikeballA));
    }
    state.blending = glIsEnabled(GL_BLEND);
    glGetIntegerv(kBlendSourceQuery, &state.blendSource);
    glGetIntegerv(kBlendDestinationQuery, &state.blendDestination);
    glGetIntegerv(GL_VIEWPORT, state.viewport.data());
    return state;
}

void RestoreShowState(const ShowState& state, DemoResources& resources) {
    // The arrays keep their storage: a restore allocates nothing.
    auto put = [](const std::shared_ptr<const std::vector<Star>>& from, std::vector<Star>& to) {
        // A null array leaves the live array as it is.
        if (from != nullptr) {
            to.assign(from->begin(), from->end());
        }
    };
    put(state.starsA, resources.starsA);
    put(state.starsB, resources.starsB);
    RestoreStarFieldState(state.starField);
    if (resources.spikeballA != nullptr && state.blob != nullptr) {
        RestoreBlobShape(*state.blob, *resources.spikeballA);
    }
    if (state.blending == GL_TRUE) {
        glEnable(GL_BLEND);
    } else {
        glDisable(GL_BLEND);
    }
    glBlendFunc(static_cast<GLenum>(state.blendSource), static_cast<GLenum>(state.blendDestination));
    glViewport(state.viewport[0], state.viewport[1], state.viewport[2], state.viewport[3]);
}

std::size_t ShowStateBytes(const ShowState& state) {
    std::size_t bytes = 0;
    // Null arrays count as zero bytes.
    for (const auto* stars : {&state.starsA, &state.starsB}) {
        bytes += *stars != nullptr ? (*stars)->size() * sizeof(Star) : 0;
    }
    return bytes + (state.blob != nullptr ? BlobBytes(*state.blob) : 0);
}

DetachedShowState::DetachedShowState(const ShowState& from, const DemoResources& resources)
    : saved_(from), starField_(from.starField) {
    if (from.starsA != nullptr) {
        starsA_ = *from.starsA;
    }
    if (from.starsB != nullptr) {
        starsB_ = *from.starsB;
    }
    // Both meshes are copied, the one deformed each frame and the base it is deformed from, and
    // the loaded state's shape is put on the copy. The two scratch arrays for DeformBlob are
    // zero-filled at the live arrays' sizes. Without both meshes, blob_ stays null and Advance
    // skips the blob.
    if (resources.spikeballA != nullptr && resources.spikeballB != nullptr) {
        blob_ = resources.spikeballA->Copy();
        blobBase_ = resources.spikeballB->Copy();
        if (from.blob != nullptr) {
            RestoreBlobShape(*from.blob, *blob_);
        }
        distanceRoots_.assign(resources.distanceRoots.size(), 0.0f);
        twistAngles_.assign(resources.twistAngles.size(), Float3{});
    }
    if (resources.sceneTarget != nullptr) {
        hasGlowTarget_ = true;
        // The GL state a glow leaves behind is worked out once here, as values, so Advance needs
        // no GL calls on the maker's thread.
        glowLeft_ = GlowingModelLeftState(*resources.sceneTarget);
    }
}

DetachedShowState::~DetachedShowState() = default;

// Kept in step with AdvanceFrame and AdvanceSceneCall: the same calls on this
// copy's arrays, and the glow's GL state as values.
void DetachedShowState::Advance(std::uint32_t clock) {
    // Only scene clocks reach DecideScene; clocks in the fade or past the end change nothing that
    // is saved.
    if (clock < kFadeEnd || clock >= kShowEnd) {
        return;
    }
    const SceneCall call = DecideScene(clock);
    switch (call.effect) {
        case SceneEffect::Stars: {
            const bool a = call.stars == StarArray::A;
            std::vector<Star>& stars = a ? starsA_ : starsB_;
            // An empty array passes null rather than an empty vector's data pointer.
            StepStars(static_cast<std::uint32_t>(call.time), stars.empty() ? nullptr : stars.data(),
                      starField_);
            (a ? starsAChanged_ : starsBChanged_) = true;
            break;
        }
        case SceneEffect::Blob:
            if (blob_ != nullptr) {
                DeformBlob(static_cast<std::int32_t>(call.time), *blob_, *blobBase_, distanceRoots_.data(),
                           twistAngles_.data(), kBlobWeight);
                blobChanged_ = true;
            }
            break;
        case SceneEffect::Glow:
            // The values a glow leaves do not depend on the clock, so only a flag is set here and
            // Save copies the values worked out in the constructor.
            if (hasGlowTarget_) {
                glChanged_ = true;
            }
            break;
        case SceneEffect::Picture:
        case SceneEffect::Panels:
            break;  // nothing outlives the frame
    }
}

ShowState DetachedShowState::Save() {
    // Only arrays changed since the last Save get fresh copies. The rest keep the previous state's
    // pointers, which is what lets ShowSnapshots::Bytes count shared arrays once.
    if (starsAChanged_) {
        saved_.starsA = std::make_shared<const std::vector<Star>>(starsA_);
    }
    if (starsBChanged_) {
        saved_.starsB = std::make_shared<const std::vector<Star>>(starsB_);
    }
    if (blobChanged_) {
        saved_.blob = std::make_shared<const BlobShape>(SaveBlobShape(*blob_));
    }
    if (glChanged_) {
        saved_.blending = glowLeft_.blending;
        saved_.blendSource = static_cast<GLint>(glowLeft_.blendSource);
        saved_.blendDestination = static_cast<GLint>(glowLeft_.blendDestination);
        saved_.viewport = glowLeft_.viewport;
    }
    saved_.starField = starField_;
    // Clearing the flags makes the next Save share whatever the coming frames leave untouched.
    starsAChanged_ = starsBChanged_ = blobChanged_ = glChanged_ = false;
    return saved_;
}
