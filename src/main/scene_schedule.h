// The show's timetable: what each frame draws at a given clock.
#pragma once

#include <cstdint>

struct DemoResources;

// How far the blob twists: 100000 x weight is just under one.
constexpr float kBlobWeight = 0.00001f;

// The pictures and star arrays a scene can name.
enum class ScenePicture { C64_1, C64_2, C64_3, C64_4, C64_5, C64_6, Greets, History, Credits, Blue, Door };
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
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    bool letterbox = false;
};

// The timetable for a clock from 2000 to 104999 ms; a pure function of the clock.
SceneCall DecideScene(std::uint32_t clock);

// Draws the frame for a clock from 2000 to 104999 ms.
void DrawScene(std::uint32_t clock, DemoResources& resources);

// Carries out one decided scene.
void DrawSceneCall(const SceneCall& call, DemoResources& resources);

// The two picture bands at the top and bottom of the screen.
void DrawLetterbox(DemoResources& resources);
