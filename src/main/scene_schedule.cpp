/*
 * Turns a scene clock into one SceneCall: the effect, its picture, local time, star array, tint
 * and letterbox. Each timetable row owns a half-open clock window and a decide function.
 * DecideScene finds the row, lets it decide, then stamps the row number and letterbox.
 * DrawSceneCall issues the GL drawing; AdvanceSceneCall performs only the state changes that
 * outlive a frame, so frames can be advanced without drawing.
 */
#include "main/scene_schedule.h"

#include <iterator>

#include "effects/glowing_model.h"
#include "effects/morphing_blob.h"
#include "effects/picture_panels.h"
#include "effects/screen_quads.h"
#include "effects/star_field.h"
#include "main/demo_resources.h"
#include "main/main_loop.h"
#include "platform/gl.h"

namespace {

SceneCall Picture(ScenePicture picture) {
    SceneCall call;
    call.effect = SceneEffect::Picture;
    call.picture = picture;
    return call;
}

SceneCall Blob(std::uint32_t e) {
    SceneCall call;
    call.effect = SceneEffect::Blob;
    call.time = static_cast<std::int32_t>(e);
    return call;
}

// The glow's time runs four times as fast as the clock from the row's start: clock 25250, 250 ms
// into row 6, gives 1000.
SceneCall Glow(ScenePicture sphereMap, std::uint32_t e, std::uint32_t windowStart) {
    SceneCall call;
    call.effect = SceneEffect::Glow;
    call.picture = sphereMap;
    call.time = static_cast<std::int32_t>(4 * (e - windowStart));
    return call;
}

SceneCall Stars(std::uint32_t e, std::uint32_t windowStart) {
    SceneCall call;
    call.effect = SceneEffect::Stars;
    // The subtraction is unsigned, so e must not be before windowStart. For example, clock 46700
    // in row 8 gives s of 700, a remainder of 700, and array A.
    const std::uint32_t s = e - windowStart;
    call.time = s;
    // The second-filled array for remainders 0 to 500, the first for 501 to 999.
    call.stars = s % 1000 <= 500 ? StarArray::B : StarArray::A;
    return call;
}

SceneCall Tinted(SceneCall call, float red, float green, float blue, float alpha) {
    // Four components make DrawSceneCall set the colour with glColor4f, alpha included.
    call.setsColour = true;
    call.colourComponents = 4;
    call.colour[0] = red;
    call.colour[1] = green;
    call.colour[2] = blue;
    call.colour[3] = alpha;
    return call;
}

// A colour without alpha: the current alpha stays.
SceneCall Tinted(SceneCall call, float red, float green, float blue) {
    call = Tinted(call, red, green, blue, 1.0f);
    call.colourComponents = 3;
    return call;
}

// Six pictures, 75 ms each, by the clock's own remainder.
SceneCall PictureCycle(std::uint32_t e) {
    static constexpr ScenePicture cycle[] = {ScenePicture::C64_6, ScenePicture::C64_5, ScenePicture::C64_4,
                                             ScenePicture::C64_3, ScenePicture::C64_2, ScenePicture::C64_1};
    // The index is the remainder modulo 450 divided by 75, counted from clock 0 rather than from
    // the row's start. Row 3 opens at 6000, which gives remainder 150, index 2 and C64_4.
    return Picture(cycle[(e % 450) / 75]);
}

// Picture flashes at 0-149 and 501-649 of each second; remainder 500 falls to the blob.
SceneCall BlobWithFlashes(std::uint32_t e, bool halfStrength) {
    // Clock 10100 gives remainder 100, a C64_2 flash at half alpha in row 4; clock 10500 gives
    // 500, which is the blob.
    const std::uint32_t m = e % 1000;
    if (m <= 149 || (m >= 501 && m <= 649)) {
        const SceneCall flash = Picture(m <= 149 ? ScenePicture::C64_2 : ScenePicture::C64_5);
        return halfStrength ? Tinted(flash, 1.0f, 1.0f, 1.0f, 0.5f) : flash;
    }
    if (!halfStrength) {
        return Blob(e);
    }
    // The blob's tint runs from blue to white across the window.
    const float f = static_cast<float>(static_cast<double>(e - 9500) / 8500.0);
    return Tinted(Blob(e), static_cast<float>(2.0 * static_cast<double>(f)), f, 1.0f);
}

SceneCall GlowWithFlashes(std::uint32_t e, std::uint32_t windowStart) {
    // Within each second: 0-149 is C64_3, 150-499 is the glow with the Blue sphere map, 501-649 is
    // C64_4, and the rest, remainder 500 included, is the glow with Door.
    const std::uint32_t m = e % 1000;
    if (m <= 149) {
        return Picture(ScenePicture::C64_3);
    }
    if (m <= 499) {
        return Glow(ScenePicture::Blue, e, windowStart);
    }
    if (m >= 501 && m <= 649) {
        return Picture(ScenePicture::C64_4);
    }
    return Glow(ScenePicture::Door, e, windowStart);
}

SceneCall Panels(std::uint32_t e) {
    SceneCall call;
    call.effect = SceneEffect::Panels;
    // Computed in 64 bits after subtracting the row's start: clock 18999 gives 999 * 6 / 5 = 1198.
    call.time = (static_cast<std::int64_t>(e) - 18000) * 6 / 5;  // 1.2 times the clock, truncated
    return call;
}

using E = SceneEffect;

// Row 1, the opening fade, is drawn by the main loop itself (it has no
// effects and decides nothing); the timetable proper is rows 2 to 15. The end
// belongs to the main loop.
// clang-format off
constexpr TimetableRow kShowRows[] = {
    {1, 0, kFadeEnd, {}, 0, nullptr, Letterbox::Never},
    {2, 2000, 6000, {E::Picture}, 1, [](std::uint32_t) { return Picture(ScenePicture::C64_1); }, Letterbox::Never},
    {3, 6000, 9500, {E::Picture}, 1, PictureCycle, Letterbox::Never},
    {4, 9500, 18000, {E::Blob, E::Picture}, 2, [](std::uint32_t e) { return BlobWithFlashes(e, true); }, Letterbox::Always},
    {5, 18000, 25000, {E::Panels}, 1, Panels, Letterbox::Always},
    {6, 25000, 39000, {E::Picture, E::Glow}, 2, [](std::uint32_t e) { return GlowWithFlashes(e, 25000); }, Letterbox::Always},
    {7, 39000, 46000, {E::Picture}, 1, [](std::uint32_t) { return Picture(ScenePicture::Greets); }, Letterbox::Never},
    {8, 46000, 54000, {E::Stars}, 1, [](std::uint32_t e) { return Stars(e, 46000); }, Letterbox::Never},
    {9, 54000, 60000, {E::Picture}, 1, [](std::uint32_t) { return Picture(ScenePicture::History); }, Letterbox::Never},
    {10, 60000, 70000, {E::Stars}, 1, [](std::uint32_t e) { return Stars(e, 60000); }, Letterbox::Never},
    {11, 70000, 85000, {E::Blob}, 1, Blob, Letterbox::Always},
    {12, 85000, 86000, {E::Picture}, 1, PictureCycle, Letterbox::Never},
    {13, 86000, 87000, {E::Picture, E::Blob}, 2, [](std::uint32_t e) { return BlobWithFlashes(e, false); }, Letterbox::AfterBlob},
    {14, 87000, 88000, {E::Picture, E::Glow}, 2, [](std::uint32_t e) { return GlowWithFlashes(e, 87000); }, Letterbox::AfterGlow},
    {15, 88000, 105000, {E::Picture}, 1, [](std::uint32_t) { return Picture(ScenePicture::Credits); }, Letterbox::Never},
};
// clang-format on

bool LetterboxFollows(Letterbox rule, SceneEffect effect) {
    // The letterbox covers every frame of an Always row and no frame of a Never row. In rows 13
    // and 14 it covers only the blob or glow frames, not the picture flashes.
    switch (rule) {
        case Letterbox::Always:
            return true;
        case Letterbox::AfterBlob:
            return effect == SceneEffect::Blob;
        case Letterbox::AfterGlow:
            return effect == SceneEffect::Glow;
        case Letterbox::Never:
            break;
    }
    return false;
}

}  // namespace

// Each row holds its number, its clock window [from, to), its effects and their count, its decide
// function and its letterbox rule. The windows follow one another without gaps from 0 to 105000,
// with row 1 having no decide function.
std::span<const TimetableRow> ShowRows() { return kShowRows; }

// Dropping row 1 keeps its null decide function out of DecideScene's search.
std::span<const TimetableRow> Timetable() { return ShowRows().subspan(1); }

int RowOf(std::uint32_t clock) {
    if (clock >= kShowEnd) {
        return 0;
    }
    // Gives the whole show's rows: 1 before kFadeEnd, the timetable's row after that, and 0 from
    // kShowEnd on.
    return clock < kFadeEnd ? 1 : DecideScene(clock).row;
}

const char* EffectName(SceneEffect effect) {
    switch (effect) {
        case SceneEffect::Picture:
            return "picture";
        case SceneEffect::Blob:
            return "blob";
        case SceneEffect::Panels:
            return "panels";
        case SceneEffect::Glow:
            return "glow";
        case SceneEffect::Stars:
            return "stars";
    }
    return "?";
}

std::string RowEffects(const TimetableRow& row) {
    // Row 1 has no effects and is named "fade"; other rows join their effects with " + ", so row 4
    // gives "blob + picture".
    if (row.effectCount == 0) {
        return "fade";
    }
    std::string text;
    for (SceneEffect effect : row.Effects()) {
        if (!text.empty()) {
            text += " + ";
        }
        text += EffectName(effect);
    }
    return text;
}

SceneCall DecideScene(std::uint32_t clock) {
    // A linear search over half-open windows, so a boundary clock belongs to the later row: 18000
    // is row 5, panels.
    for (const TimetableRow& row : Timetable()) {
        if (clock >= row.from && clock < row.to) {
            SceneCall call = row.decide(clock);
            call.row = row.row;
            // The row and letterbox are stamped here, so decide functions set neither; the
            // letterbox depends on the effect chosen for this clock.
            call.letterbox = LetterboxFollows(row.letterbox, call.effect);
            return call;
        }
    }
    // Outside the schedule's windows: the last row's picture (the main loop never asks).
    SceneCall call = Picture(ScenePicture::Credits);
    call.row = 0;
    return call;
}

void DrawSceneCall(const SceneCall& call, DemoResources& r) {
    // The tint is set before the effect draws, so the effect uses it; a call without a tint keeps
    // whatever colour GL already has.
    if (call.setsColour && call.colourComponents == 3) {
        glColor3f(call.colour[0], call.colour[1], call.colour[2]);
    } else if (call.setsColour) {
        glColor4f(call.colour[0], call.colour[1], call.colour[2], call.colour[3]);
    }
    switch (call.effect) {
        case SceneEffect::Picture:
            DrawScreenQuad(-1, 1, 1, -1, PictureTexture(call.picture, r));
            break;
        case SceneEffect::Blob:
            DrawMorphingBlob(static_cast<std::int32_t>(call.time), *r.spikeballA, *r.spikeballB,
                             r.distanceRoots.data(), r.twistAngles.data(), *r.blueTexture, kBlobWeight);
            break;
        case SceneEffect::Panels:
            // Nine textures are passed, the last three repeating the first three.
            DrawPanelGrid(static_cast<std::uint32_t>(call.time), *r.c64Texture1, *r.c64Texture2,
                          *r.c64Texture3, *r.c64Texture4, *r.c64Texture5, *r.c64Texture6, *r.c64Texture1,
                          *r.c64Texture2, *r.c64Texture3);
            break;
        case SceneEffect::Glow:
            DrawGlowingModel(static_cast<std::int32_t>(call.time), *r.rarkubeMesh,
                             PictureTexture(call.picture, r), *r.sceneTarget, *r.glowTarget, 1.0f);
            break;
        case SceneEffect::Stars:
            DrawStars(static_cast<std::uint32_t>(call.time),
                      call.stars == StarArray::A ? r.starsA.data() : r.starsB.data(), *r.starTexture, 0);
            break;
    }
    if (call.letterbox) {
        DrawLetterbox(r);
    }
}

void AdvanceSceneCall(const SceneCall& call, DemoResources& r) {
    // Does only what a frame leaves for later frames. It steps the stars on the same array that
    // drawing would use, deforms the blob with the same weight, and calls LeaveGlowingModelState
    // on the scene target when one exists.
    switch (call.effect) {
        case SceneEffect::Stars:
            StepStars(static_cast<std::uint32_t>(call.time),
                      call.stars == StarArray::A ? r.starsA.data() : r.starsB.data());
            break;
        case SceneEffect::Blob:
            DeformBlob(static_cast<std::int32_t>(call.time), *r.spikeballA, *r.spikeballB,
                       r.distanceRoots.data(), r.twistAngles.data(), kBlobWeight);
            break;
        case SceneEffect::Glow:
            if (r.sceneTarget != nullptr) {
                LeaveGlowingModelState(*r.sceneTarget);
            }
            break;
        case SceneEffect::Picture:
        case SceneEffect::Panels:
            break;  // nothing outlives the frame
    }
}

void DrawScene(std::uint32_t clock, DemoResources& resources) {
    DrawSceneCall(DecideScene(clock), resources);
}

void DrawLetterbox(DemoResources& resources) {
    // White, so a tint set for the frame does not colour the bands; GL keeps this colour
    // afterwards.
    glColor3f(1.0f, 1.0f, 1.0f);
    // Bottom band, then the same picture upside down along the top edge.
    DrawTexturedQuad(-1, -0.75, -0.1, 1, -1, *resources.bottomTexture, 0.01, 0.01, 0.99, 0.99);
    // The v coordinates 0.01 and 0.99 are swapped compared with the first call, which flips the
    // picture.
    DrawTexturedQuad(-1, 1, -0.1, 1, 0.75, *resources.bottomTexture, 0.01, 0.99, 0.99, 0.01);
}
