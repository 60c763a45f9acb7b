// Everything a frame leaves for the frames after it, saved and put back as
// one: the star arrays, the star field's random sequence and step time, the
// blob's deformed mesh and the GL state a glow changes (blending and the
// viewport). Saved once loading is done, it lets the show be replayed from
// its start as often as a viewer seeks back; saved at every second of a
// replay (show_snapshots.h), it lets a seek replay one second at most.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "effects/glowing_model.h"
#include "effects/morphing_blob.h"
#include "effects/star_field.h"
#include "platform/gl.h"

struct DemoResources;

// The names the blend function's factors are read back by: the separate RGB
// ones, which a browser's GL also knows.
#ifdef GL_BLEND_SRC_RGB
inline constexpr GLenum kBlendSourceQuery = GL_BLEND_SRC_RGB;
inline constexpr GLenum kBlendDestinationQuery = GL_BLEND_DST_RGB;
#else
inline constexpr GLenum kBlendSourceQuery = GL_BLEND_SRC;
inline constexpr GLenum kBlendDestinationQuery = GL_BLEND_DST;
#endif

// The arrays are shared and never changed once saved: copies of a state are
// cheap, and states saved one after another share what stayed the same (the
// stars outside the star rows, the blob outside its rows).
struct ShowState {
    std::shared_ptr<const std::vector<Star>> starsA;
    std::shared_ptr<const std::vector<Star>> starsB;
    StarFieldState starField;
    std::shared_ptr<const BlobShape> blob;  // null when the show has no blob mesh
    GLboolean blending = GL_FALSE;
    GLint blendSource = GL_ONE;
    GLint blendDestination = GL_ZERO;
    std::array<GLint, 4> viewport{};
};

// Reads the state as it stands (the GL state from the current context).
ShowState SaveShowState(const DemoResources& resources);

// Puts a saved state back.
void RestoreShowState(const ShowState& state, DemoResources& resources);

// The bytes of the arrays a state holds (what a copy of it would cost if
// nothing were shared).
std::size_t ShowStateBytes(const ShowState& state);

// A copy of the show's state that frames are advanced on apart from the
// show's own resources and without the GL context, so that another thread may
// do it while the show draws: it owns its star arrays, star field state, a
// copy of the blob's two meshes with its own scratch arrays, and keeps the GL
// state a glow leaves as values. Advance(clock) changes it exactly as
// AdvanceFrame(clock) changes the show.
class DetachedShowState {
public:
    // From a saved state of the show whose resources (meshes, render target
    // size) are given; on the thread that owns the resources.
    DetachedShowState(const ShowState& from, const DemoResources& resources);
    ~DetachedShowState();
    DetachedShowState(const DetachedShowState&) = delete;
    DetachedShowState& operator=(const DetachedShowState&) = delete;

    // What AdvanceFrame(clock, resources) does to the show.
    void Advance(std::uint32_t clock);

    // The state as it stands, sharing with the last one saved every array
    // that no frame has changed since.
    ShowState Save();

private:
    ShowState saved_;  // the last state saved
    std::vector<Star> starsA_;
    std::vector<Star> starsB_;
    StarFieldState starField_;
    std::unique_ptr<Mesh> blob_;      // the deformed mesh; null without one
    std::unique_ptr<Mesh> blobBase_;  // the shape it is deformed from
    std::vector<float> distanceRoots_;
    std::vector<Float3> twistAngles_;
    bool hasGlowTarget_ = false;
    GlowLeftState glowLeft_;
    // What changed since the last save.
    bool starsAChanged_ = false;
    bool starsBChanged_ = false;
    bool blobChanged_ = false;
    bool glChanged_ = false;
};
