// The show's timetable: what each frame draws at a given clock.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "main/demo_resources.h"

// How far the blob twists: 100000 x weight is just under one.
constexpr float kBlobWeight = 0.00001f;

// The star arrays a scene can name.
enum class StarArray { A, B };

enum class SceneEffect {
    Picture,  // a picture over the whole screen
    Blob,     // the morphing blob
    Panels,   // the picture panels
    Glow,     // the glowing spinning model
    Stars,    // the star field
};

// What one frame draws: the effect with its arguments, the colour set before
// it (only row 4 sets one) and whether the letterbox follows.
struct SceneCall {
    int row = 0;  // row of the timetable, 2 to 15
    SceneEffect effect = SceneEffect::Picture;
    ScenePicture picture = ScenePicture::C64_1;  // the picture, or the glow's sphere map
    StarArray stars = StarArray::A;
    std::int64_t time = 0;  // the effect's time: blob e, panels p, glow t, stars s
    bool setsColour = false;
    int colourComponents = 4;  // (r, g, b) or (r, g, b, a), as the row gives it
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    bool letterbox = false;
};

// When the letterbox follows a row's effect.
enum class Letterbox { Never, Always, AfterBlob, AfterGlow };

// One row of the timetable: a half-open window of the clock, the effects it
// draws (in the order they first appear in the window) and its letterbox rule.
// Row 1, the opening fade, and the end at kShowEnd belong to the main loop.
struct TimetableRow {
    int row;
    std::uint32_t from;  // window [from, to), ms
    std::uint32_t to;
    SceneEffect effects[2];
    int effectCount;
    SceneCall (*decide)(std::uint32_t e);  // what a frame at e draws; none for the fade
    Letterbox letterbox;

    std::span<const SceneEffect> Effects() const { return {effects, static_cast<std::size_t>(effectCount)}; }
};

// Rows 2 to 15 in show order, read-only.
std::span<const TimetableRow> Timetable();

// Every row as tools list the show: row 1, the opening fade (no effects, no
// decide function: the main loop draws it), then the timetable's.
std::span<const TimetableRow> ShowRows();

// The row a clock belongs to: 1 in the fade, 0 from the show's end on.
int RowOf(std::uint32_t clock);

// An effect's name as the overlay, the storyboard and the benchmark show it.
const char* EffectName(SceneEffect effect);

// "fade", or the row's effects joined by " + " ("picture + glow").
std::string RowEffects(const TimetableRow& row);

// The timetable for a clock from 2000 to 104999 ms; a pure function of the clock.
SceneCall DecideScene(std::uint32_t clock);

// Draws the frame for a clock from 2000 to 104999 ms.
void DrawScene(std::uint32_t clock, DemoResources& resources);

// Carries out one decided scene.
void DrawSceneCall(const SceneCall& call, DemoResources& resources);

// What DrawSceneCall leaves for later frames, without drawing anything: the
// star field's movement and random draws, the blob's deformed mesh, and the GL
// state a glow leaves behind. A run that advances some frames and draws the
// others shows the same pictures as one that draws them all.
void AdvanceSceneCall(const SceneCall& call, DemoResources& resources);

// The two picture bands at the top and bottom of the screen.
void DrawLetterbox(DemoResources& resources);
