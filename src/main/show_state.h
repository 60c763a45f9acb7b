// Everything a frame leaves for the frames after it, saved and put back as
// one: the star arrays, the star field's random sequence and step time, the
// blob's deformed mesh and the GL state a glow changes (blending and the
// viewport). Saved once loading is done, it lets the show be replayed from
// its start as often as a viewer seeks back.
#pragma once

#include <array>
#include <vector>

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

struct ShowState {
    std::vector<Star> starsA;
    std::vector<Star> starsB;
    StarFieldState starField;
    BlobShape blob;
    GLboolean blending = GL_FALSE;
    GLint blendSource = GL_ONE;
    GLint blendDestination = GL_ZERO;
    std::array<GLint, 4> viewport{};
};

// Reads the state as it stands (the GL state from the current context).
ShowState SaveShowState(const DemoResources& resources);

// Puts a saved state back.
void RestoreShowState(const ShowState& state, DemoResources& resources);
