// The track is arranged to the show's timetable, beat for beat: a swell under
// the opening fade, a build under the fast picture cycle, the drop when the
// blob first appears, a breakdown under the greetings and an outro under the
// credits that fades out before the show ends.
#include "forge/music.h"

#include <lame/lame.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <span>

#include "forge/atomic_file.h"
#include "forge/forge.h"
#include "forge/loudness.h"

namespace forge::music {

namespace {

using synth::Envelope;
using synth::Noise;
using synth::NoteToHz;
using synth::Oscillator;
using synth::StateVariableFilter;
using synth::Stereo;

constexpr double kPi = synth::kPi;

std::size_t BeatToSample(double beat) {
    return static_cast<std::size_t>(std::llround(beat * static_cast<double>(kSamplesPerBeat)));
}

std::size_t Seconds(double seconds) { return static_cast<std::size_t>(seconds * kSampleRate); }

enum class BassLine { kNone, kLong, kOffbeat, kRolling };

// One row per stretch of the show. Levels are 0 (silent) to 1; `open` is how
// far the filters are open (0 dark, 1 bright) at the start and at the end.
struct Section {
    const char* name;
    int startBeat;
    int endBeat;
    float kick, clap, hats, hats16, openHats;
    float bass;
    BassLine bassLine;
    float pad, openStart, openEnd;
    float lead, leadHigh, arp, stabs;  // leadHigh doubles the lead an octave up
    float roll, riser;
    bool crash;         // a cymbal marks the first beat
    bool breathBefore;  // the kick rests on the last beat, before a drop
};

// clang-format off
constexpr Section kSections[] = {
 // name             start end kick clap hats h16  open bass line               pad  open0 open1 lead high arp  stab roll riser crash  breath
 {"intro swell",       0,   4, 0,   0,   0,   0,   0,   0,   BassLine::kNone,    1.0, 0.05, 0.45, 0,   0,   0,   0,   0,   0.5,  false, false},
 {"first picture",     4,  12, 0,   0,   0,   0.3, 0,   0.7, BassLine::kLong,    1.0, 0.45, 0.55, 0,   0,   0.6, 0,   0,   0,    false, false},
 {"build",            12,  19, 0.8, 0,   0.9, 0.8, 0,   0.7, BassLine::kOffbeat, 0.8, 0.45, 0.95, 0,   0,   0.7, 0,   1,   1,    false, true},
 {"drop",             19,  36, 1,   1,   1,   0.5, 0.6, 1,   BassLine::kOffbeat, 0.6, 0.35, 0.9,  0,   0,   0.4, 1,   0,   0,    true,  false},
 {"panels",           36,  50, 1,   1,   1,   0.5, 0.6, 1,   BassLine::kRolling, 0.7, 0.6,  0.7,  0.9, 0,   0.3, 0,   0,   0,    true,  false},
 {"glow",             50,  78, 1,   1,   1,   0.6, 0.7, 1,   BassLine::kRolling, 0.8, 0.7,  0.8,  1,   0,   0.5, 0.5, 0,   0,    true,  false},
 {"greetings",        78,  92, 0,   0,   0,   0,   0,   0.5, BassLine::kLong,    1.0, 0.25, 0.55, 0.6, 0,   0.3, 0,   0,   0.4,  false, false},
 {"stars",            92, 108, 0.8, 0.5, 0.8, 0.4, 0,   0.7, BassLine::kOffbeat, 0.7, 0.5,  0.6,  0,   0,   1,   0,   0,   0,    true,  false},
 {"history",         108, 120, 0,   0,   0.4, 0.3, 0,   0.6, BassLine::kLong,    0.9, 0.4,  0.45, 0.5, 0,   0.6, 0,   0,   0,    false, false},
 {"stars again",     120, 132, 0.9, 0.6, 0.9, 0.5, 0,   0.8, BassLine::kOffbeat, 0.7, 0.5,  0.6,  0,   0,   1,   0,   0,   0,    true,  false},
 {"build again",     132, 140, 0.9, 0,   1,   0.8, 0,   0.8, BassLine::kOffbeat, 0.8, 0.5,  0.95, 0,   0,   0.8, 0,   1,   1,    false, true},
 {"blob",            140, 170, 1,   1,   1,   0.9, 1,   1,   BassLine::kRolling, 1.0, 0.75, 0.9,  1,   0.5, 0.7, 1,   0,   0,    true,  false},
 {"quick cycles",    170, 176, 1,   0,   1,   1,   0,   1,   BassLine::kOffbeat, 0.8, 0.7,  1.0,  0,   0,   0.5, 1,   1,   0.6,  false, false},
 {"credits",         176, 192, 0.7, 0.6, 0.7, 0,   0.5, 0.6, BassLine::kLong,    1.0, 0.6,  0.5,  0.7, 0,   0.4, 0,   0,   0,    true,  false},
 {"fade",            192, 212, 0,   0,   0,   0,   0,   0.4, BassLine::kLong,    1.0, 0.5,  0.2,  0,   0,   0.3, 0,   0,   0,    false, false},
};
// clang-format on

static_assert(kSections[std::size(kSections) - 1].endBeat == kBeats);

struct Chord {
    int root;                  // bass note
    std::array<int, 3> tones;  // close voicing around middle C
};

// A minor, F, C, G: one chord a bar, counted from each section's start.
constexpr std::array<Chord, 4> kProgression = {{
    {33, {57, 60, 64}},
    {29, {57, 60, 65}},
    {36, {55, 60, 64}},
    {31, {55, 59, 62}},
}};

const Chord& ChordAt(int localBeat) { return kProgression[static_cast<std::size_t>(localBeat / 4) % 4]; }

struct MelodyNote {
    int start;   // eighth notes from the phrase's start
    int length;  // eighth notes
    int pitch;   // MIDI
};

// Four bars over the progression; every second phrase climbs at its end.
constexpr MelodyNote kMelody[] = {
    {0, 2, 76},  {2, 2, 81},  {4, 1, 79},  {5, 1, 76},  {6, 2, 72},  {8, 3, 77},
    {11, 1, 76}, {12, 2, 72}, {14, 2, 69}, {16, 2, 79}, {18, 2, 76}, {20, 1, 74},
    {21, 1, 76}, {22, 2, 79}, {24, 3, 74}, {27, 1, 71}, {28, 4, 67},
};
constexpr MelodyNote kMelodyAnswer[] = {{24, 2, 79}, {26, 2, 81}, {28, 4, 83}};

// Filter openness 0..1 mapped to a cutoff on a logarithmic scale.
double Cutoff(double low, double high, double open) {
    return low * std::pow(high / low, std::clamp(open, 0.0, 1.0));
}

float Lerp(float a, float b, double t) { return static_cast<float>(a + (b - a) * t); }

// Where each instrument goes: level, stereo position, how much the kick
// ducks it, and its sends to the reverb and the echo.
struct Channel {
    float level;
    float pan;  // -1 left .. 1 right
    float duck;
    float reverb;
    float echo;
};

constexpr Channel kKickChannel{0.7f, 0.0f, 0.0f, 0.0f, 0.0f};
constexpr Channel kClapChannel{0.45f, 0.0f, 0.0f, 0.35f, 0.0f};
constexpr Channel kSnareChannel{0.30f, 0.0f, 0.0f, 0.25f, 0.0f};
constexpr Channel kHatChannel{0.24f, 0.25f, 0.0f, 0.05f, 0.0f};
constexpr Channel kOpenHatChannel{0.17f, -0.2f, 0.0f, 0.08f, 0.0f};
constexpr Channel kCrashChannel{0.22f, 0.0f, 0.0f, 0.2f, 0.0f};
constexpr Channel kBassChannel{0.3f, 0.0f, 0.55f, 0.0f, 0.0f};
constexpr Channel kPadChannel{0.09f, 0.0f, 0.6f, 0.4f, 0.0f};
constexpr Channel kStabChannel{0.2f, 0.0f, 0.0f, 0.25f, 0.15f};
constexpr Channel kLeadChannel{0.21f, 0.0f, 0.25f, 0.3f, 0.3f};
constexpr Channel kArpChannel{0.14f, 0.0f, 0.35f, 0.2f, 0.45f};
constexpr Channel kRiserChannel{0.08f, 0.0f, 0.0f, 0.3f, 0.0f};

// The dry mix, the two effect sends and the kick's ducking curve.
class Mix {
public:
    Mix() : dry(kFrames), reverbSend(kFrames), echoSend(kFrames), pump(kFrames, 0.0f) {}

    void Add(const Channel& channel, std::size_t at, float left, float right) {
        if (at >= kFrames) {
            return;
        }
        const float gain = channel.level * (1.0f - channel.duck * pump[at]);
        const float panLeft = channel.pan > 0.0f ? 1.0f - channel.pan : 1.0f;
        const float panRight = channel.pan < 0.0f ? 1.0f + channel.pan : 1.0f;
        left *= gain * panLeft;
        right *= gain * panRight;
        dry.left[at] += left;
        dry.right[at] += right;
        if (channel.reverb > 0.0f) {
            reverbSend.left[at] += left * channel.reverb;
            reverbSend.right[at] += right * channel.reverb;
        }
        if (channel.echo > 0.0f) {
            echoSend.left[at] += left * channel.echo;
            echoSend.right[at] += right * channel.echo;
        }
    }

    void AddOneShot(const Channel& channel, const Stereo& sound, std::size_t at, float velocity) {
        for (std::size_t i = 0; i < sound.Frames(); ++i) {
            Add(channel, at + i, sound.left[i] * velocity, sound.right[i] * velocity);
        }
    }

    Stereo dry;
    Stereo reverbSend;
    Stereo echoSend;
    std::vector<float> pump;  // 0 (no ducking) .. 1 (full), from the kicks
};

// Fades the first and last samples of a one-shot so it starts and ends at zero.
void FadeEdges(Stereo& sound, std::size_t fadeIn, std::size_t fadeOut) {
    const std::size_t frames = sound.Frames();
    for (std::size_t i = 0; i < std::min(fadeIn, frames); ++i) {
        const float g = static_cast<float>(i) / static_cast<float>(fadeIn);
        sound.left[i] *= g;
        sound.right[i] *= g;
    }
    for (std::size_t i = 0; i < std::min(fadeOut, frames); ++i) {
        const float g = static_cast<float>(i) / static_cast<float>(fadeOut);
        sound.left[frames - 1 - i] *= g;
        sound.right[frames - 1 - i] *= g;
    }
}

// ---- Drums, rendered once and then placed on the grid ----

Stereo MakeKick() {
    Stereo kick(Seconds(0.42));
    Noise noise(0x4b1c);
    StateVariableFilter clickFilter;
    clickFilter.SetCutoff(3500.0, 0.7);
    double phase = 0.0;
    const float drive = 1.6f;
    for (std::size_t i = 0; i < kick.Frames(); ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        const double hz = 46.0 + 115.0 * std::exp(-t / 0.03) + 60.0 * std::exp(-t / 0.004);
        phase += hz / kSampleRate;
        const double body = std::sin(2.0 * kPi * phase) * std::exp(-t / 0.24);
        const double click = clickFilter.Low(noise.Next()) * std::exp(-t / 0.003) * 0.5;
        const float value = std::tanh(drive * static_cast<float>(body + click)) / std::tanh(drive);
        kick.left[i] = value;
        kick.right[i] = value;
    }
    FadeEdges(kick, 22, Seconds(0.03));
    return kick;
}

// One filter a channel, tuned a little apart so that the sides differ.
struct StereoFilter {
    StereoFilter(double leftHz, double rightHz, double q) {
        left.SetCutoff(leftHz, q);
        right.SetCutoff(rightHz, q);
    }
    StateVariableFilter left, right;
};

Stereo MakeClap() {
    Stereo clap(Seconds(0.35));
    Noise common(0xc1a9);
    Noise leftNoise(0x1ef7);
    Noise rightNoise(0x219e);
    StereoFilter band(1150.0, 1250.0, 1.1), snap(3000.0, 3000.0, 0.7);
    for (std::size_t i = 0; i < clap.Frames(); ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        // Three quick hands, then the room.
        double envelope = 0.0;
        for (double burst : {0.0, 0.009, 0.018}) {
            if (t >= burst) {
                envelope = std::max(envelope, std::exp(-(t - burst) / 0.004));
            }
        }
        if (t >= 0.026) {
            envelope = std::max(envelope, 0.8 * std::exp(-(t - 0.026) / 0.11));
        }
        const float c = common.Next();
        const float left = 0.8f * c + 0.2f * leftNoise.Next();
        const float right = 0.8f * c + 0.2f * rightNoise.Next();
        const float e = static_cast<float>(envelope);
        clap.left[i] = (band.left.Band(left) * 2.2f + snap.left.High(left) * 0.45f) * e;
        clap.right[i] = (band.right.Band(right) * 2.2f + snap.right.High(right) * 0.45f) * e;
    }
    FadeEdges(clap, 22, Seconds(0.02));
    return clap;
}

Stereo MakeSnare() {
    Stereo snare(Seconds(0.25));
    Noise noise(0x5a4e);
    StateVariableFilter highPass;
    highPass.SetCutoff(1600.0, 0.7);
    Oscillator tone;
    tone.SetFrequency(185.0);
    for (std::size_t i = 0; i < snare.Frames(); ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        const float body = tone.Sine() * static_cast<float>(0.6 * std::exp(-t / 0.04));
        const float rattle = highPass.High(noise.Next()) * static_cast<float>(std::exp(-t / 0.08));
        snare.left[i] = snare.right[i] = body + rattle;
    }
    FadeEdges(snare, 22, Seconds(0.02));
    return snare;
}

Stereo MakeHat(double decaySeconds, double lengthSeconds, std::uint32_t seed) {
    Stereo hat(Seconds(lengthSeconds));
    Noise noise(seed);
    StateVariableFilter highPass, band, air;
    highPass.SetCutoff(7000.0, 0.7);
    band.SetCutoff(10000.0, 1.5);
    // Real cymbals fade above 12 kHz; white noise would not.
    air.SetCutoff(12000.0, 0.6);
    for (std::size_t i = 0; i < hat.Frames(); ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        const float n = air.Low(highPass.High(noise.Next()));
        const float value = (n + 0.6f * band.Band(n)) * static_cast<float>(std::exp(-t / decaySeconds));
        hat.left[i] = hat.right[i] = value;
    }
    FadeEdges(hat, 22, Seconds(0.02));
    return hat;
}

Stereo MakeCrash() {
    Stereo crash(Seconds(2.6));
    Noise leftNoise(0xc4a5), rightNoise(0x5c4a);
    StereoFilter filter(4200.0, 4400.0, 0.7), air(11000.0, 11500.0, 0.6);
    for (std::size_t i = 0; i < crash.Frames(); ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        const float envelope = static_cast<float>(std::exp(-t / 0.8));
        crash.left[i] = air.left.Low(filter.left.High(leftNoise.Next())) * envelope;
        crash.right[i] = air.right.Low(filter.right.High(rightNoise.Next())) * envelope;
    }
    FadeEdges(crash, 44, Seconds(0.2));
    return crash;
}

// ---- Pitched voices, rendered note by note straight into the mix ----

void RenderBass(Mix& mix, std::size_t start, std::size_t gate, int midi, float velocity, double open) {
    Envelope amp(0.004, 0.15, 0.75, 0.025, gate);
    Oscillator saw, sub;
    const double hz = NoteToHz(midi + 12);
    saw.SetFrequency(hz);
    sub.SetFrequency(hz * 0.5);
    StateVariableFilter filter;
    const double baseCutoff = Cutoff(120.0, 700.0, open);
    const double sweep = Cutoff(300.0, 2600.0, open);
    const std::size_t length = amp.Length();
    for (std::size_t i = 0; i < length; ++i) {
        if (i % 16 == 0) {
            const double t = static_cast<double>(i) / kSampleRate;
            filter.SetCutoff(baseCutoff + sweep * std::exp(-t / 0.07), 1.1);
        }
        const float a = amp.Next() * velocity;
        const float value = (filter.Low(saw.Saw()) * 0.55f + sub.Sine() * 0.75f) * a;
        mix.Add(kBassChannel, start + i, value, value);
    }
}

void RenderPad(Mix& mix, std::size_t start, std::size_t gate, const Chord& chord, float level,
               double openStart, double openEnd) {
    Envelope amp(0.3, 1.2, 0.85, 0.7, gate);
    // Three slightly detuned saws per note: one left, one right, one in the middle.
    constexpr std::array<double, 3> kDetuneCents = {-9.0, 0.0, 9.0};
    std::array<int, 4> notes = {chord.root + 24, chord.tones[0], chord.tones[1], chord.tones[2]};
    std::array<Oscillator, 12> oscillators;
    for (std::size_t n = 0; n < notes.size(); ++n) {
        for (std::size_t d = 0; d < kDetuneCents.size(); ++d) {
            Oscillator& osc = oscillators[n * 3 + d];
            osc.SetFrequency(NoteToHz(notes[n] + kDetuneCents[d] / 100.0));
            osc.SetPhase(static_cast<double>((n * 3 + d) * 7 % 12) / 12.0);
        }
    }
    StateVariableFilter filterLeft, filterRight;
    const std::size_t length = amp.Length();
    for (std::size_t i = 0; i < length; ++i) {
        if (i % 32 == 0) {
            const double cutoff = Cutoff(250.0, 6000.0, openStart + (openEnd - openStart) * i / length);
            filterLeft.SetCutoff(cutoff, 0.9);
            filterRight.SetCutoff(cutoff, 0.9);
        }
        float left = 0.0f, right = 0.0f;
        for (std::size_t n = 0; n < notes.size(); ++n) {
            const float a = oscillators[n * 3].Saw();
            const float b = oscillators[n * 3 + 1].Saw();
            const float c = oscillators[n * 3 + 2].Saw();
            left += a + 0.5f * b;
            right += c + 0.5f * b;
        }
        const float a = amp.Next() * level;
        mix.Add(kPadChannel, start + i, filterLeft.Low(left) * a, filterRight.Low(right) * a);
    }
}

void RenderStab(Mix& mix, std::size_t start, const Chord& chord, float level, double open) {
    Envelope amp(0.002, 0.12, 0.0, 0.05, Seconds(0.2));
    std::array<Oscillator, 8> oscillators;
    const std::array<int, 4> notes = {chord.tones[0] + 12, chord.tones[1] + 12, chord.tones[2] + 12,
                                      chord.root + 36};
    for (std::size_t n = 0; n < notes.size(); ++n) {
        oscillators[2 * n].SetFrequency(NoteToHz(notes[n] - 0.12));
        oscillators[2 * n + 1].SetFrequency(NoteToHz(notes[n] + 0.12));
    }
    StateVariableFilter filterLeft, filterRight;
    const double peak = Cutoff(1500.0, 9000.0, open);
    const std::size_t length = amp.Length();
    for (std::size_t i = 0; i < length; ++i) {
        if (i % 16 == 0) {
            const double cutoff = 400.0 + peak * std::exp(-static_cast<double>(i) / kSampleRate / 0.07);
            filterLeft.SetCutoff(cutoff, 1.3);
            filterRight.SetCutoff(cutoff, 1.3);
        }
        float left = 0.0f, right = 0.0f;
        for (std::size_t n = 0; n < notes.size(); ++n) {
            left += oscillators[2 * n].Saw();
            right += oscillators[2 * n + 1].Saw();
        }
        const float a = amp.Next() * level;
        mix.Add(kStabChannel, start + i, filterLeft.Low(left) * a, filterRight.Low(right) * a);
    }
}

void RenderLead(Mix& mix, std::size_t start, std::size_t gate, int midi, float level, double open) {
    Envelope amp(0.006, 0.3, 0.7, 0.15, gate);
    Oscillator sawLeft, sawRight, square;
    StateVariableFilter filter;
    const double brightness = Cutoff(1800.0, 7000.0, open);
    const std::size_t length = amp.Length();
    for (std::size_t i = 0; i < length; ++i) {
        if (i % 32 == 0) {
            const double t = static_cast<double>(i) / kSampleRate;
            // Vibrato grows in after the attack, as a player would do it.
            const double depth = std::clamp((t - 0.15) / 0.3, 0.0, 1.0) * 0.15;
            const double note = midi + depth * std::sin(2.0 * kPi * 5.5 * t);
            sawLeft.SetFrequency(NoteToHz(note - 0.07));
            sawRight.SetFrequency(NoteToHz(note + 0.07));
            square.SetFrequency(NoteToHz(note - 12.0));
            filter.SetCutoff(700.0 + brightness * (0.35 + 0.65 * std::exp(-t / 0.25)), 1.2);
        }
        const float sub = square.Square() * 0.35f;
        const float left = sawLeft.Saw();
        const float right = sawRight.Saw();
        const float body = filter.Low(0.5f * (left + right) + sub);
        const float a = amp.Next() * level;
        // The two saws' difference adds a little width around the filtered body.
        const float side = 0.15f * (left - right);
        mix.Add(kLeadChannel, start + i, (body + side) * a, (body - side) * a);
    }
}

void RenderArp(Mix& mix, std::size_t start, int midi, float level, float pan, double open) {
    Envelope amp(0.002, 0.09, 0.0, 0.03, Seconds(0.12));
    Oscillator square, saw;
    square.SetFrequency(NoteToHz(midi));
    saw.SetFrequency(NoteToHz(midi + 0.05));
    StateVariableFilter filter;
    const double peak = Cutoff(1500.0, 7000.0, open);
    const std::size_t length = amp.Length();
    const float left = pan > 0.0f ? 1.0f - pan : 1.0f;
    const float right = pan < 0.0f ? 1.0f + pan : 1.0f;
    for (std::size_t i = 0; i < length; ++i) {
        if (i % 16 == 0) {
            filter.SetCutoff(400.0 + peak * std::exp(-static_cast<double>(i) / kSampleRate / 0.04), 2.0);
        }
        const float value = filter.Low(0.6f * square.Square(0.3) + 0.4f * saw.Saw()) * amp.Next() * level;
        mix.Add(kArpChannel, start + i, value * left, value * right);
    }
}

// Filtered noise that rises in pitch and loudness towards the section's end.
void RenderRiser(Mix& mix, std::size_t start, std::size_t end, float level, std::uint32_t seed) {
    Noise leftNoise(seed), rightNoise(seed ^ 0x5bd1e995u);
    StateVariableFilter leftFilter, rightFilter;
    const std::size_t length = end - start;
    const std::size_t fadeOut = Seconds(0.01);
    for (std::size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(length);
        if (i % 32 == 0) {
            const double cutoff = 300.0 * std::pow(30.0, t);
            leftFilter.SetCutoff(cutoff, 2.5);
            rightFilter.SetCutoff(cutoff * 1.05, 2.5);
        }
        float gain = static_cast<float>(t * t) * level;
        if (length - i < fadeOut) {
            gain *= static_cast<float>(length - i) / static_cast<float>(fadeOut);
        }
        mix.Add(kRiserChannel, start + i, leftFilter.Band(leftNoise.Next()) * gain,
                rightFilter.Band(rightNoise.Next()) * gain);
    }
}

struct Drums {
    Stereo kick = MakeKick();
    Stereo clap = MakeClap();
    Stereo snare = MakeSnare();
    Stereo closedHat = MakeHat(0.035, 0.12, 0x4a7f);
    Stereo openHat = MakeHat(0.2, 0.5, 0x0be7);
    Stereo crash = MakeCrash();
};

bool KickPlays(const Section& section, int localBeat) {
    return section.kick > 0.0f &&
           !(section.breathBefore && localBeat == section.endBeat - section.startBeat - 1);
}

// The kicks duck the pads and the bass: the pump follows each kick for 0.3 s.
void BuildPump(Mix& mix) {
    std::vector<float> shape(Seconds(0.32));
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        const double attack = std::min(1.0, t / 0.004);
        const double release = 0.5 + 0.5 * std::cos(kPi * t / 0.32);
        shape[i] = static_cast<float>(attack * release);
    }
    for (const Section& section : kSections) {
        for (int beat = section.startBeat; beat < section.endBeat; ++beat) {
            if (!KickPlays(section, beat - section.startBeat)) {
                continue;
            }
            const std::size_t at = BeatToSample(beat);
            for (std::size_t i = 0; i < shape.size() && at + i < kFrames; ++i) {
                mix.pump[at + i] = std::max(mix.pump[at + i], shape[i] * section.kick);
            }
        }
    }
}

void RenderDrums(Mix& mix, const Section& section, const Drums& drums) {
    const int length = section.endBeat - section.startBeat;
    if (section.crash) {
        mix.AddOneShot(kCrashChannel, drums.crash, BeatToSample(section.startBeat), 1.0f);
    }
    for (int local = 0; local < length; ++local) {
        const int beat = section.startBeat + local;
        if (KickPlays(section, local)) {
            mix.AddOneShot(kKickChannel, drums.kick, BeatToSample(beat), section.kick);
        }
        // The backbeat: the second and fourth beat of each of the section's bars.
        if (section.clap > 0.0f && local % 2 == 1) {
            mix.AddOneShot(kClapChannel, drums.clap, BeatToSample(beat), section.clap);
        }
        if (section.openHats > 0.0f) {
            mix.AddOneShot(kOpenHatChannel, drums.openHat, BeatToSample(beat + 0.5), section.openHats);
        } else if (section.hats > 0.0f) {
            mix.AddOneShot(kHatChannel, drums.closedHat, BeatToSample(beat + 0.5), section.hats);
        }
        if (section.hats > 0.0f) {
            mix.AddOneShot(kHatChannel, drums.closedHat, BeatToSample(beat), section.hats * 0.55f);
        }
        if (section.hats16 > 0.0f) {
            mix.AddOneShot(kHatChannel, drums.closedHat, BeatToSample(beat + 0.25), section.hats16 * 0.5f);
            mix.AddOneShot(kHatChannel, drums.closedHat, BeatToSample(beat + 0.75), section.hats16 * 0.45f);
        }
    }
    if (section.roll > 0.0f) {
        // A snare roll that doubles its speed twice and grows towards the end.
        double position = 0.0;
        while (position < length) {
            const double f = position / length;
            mix.AddOneShot(kSnareChannel, drums.snare, BeatToSample(section.startBeat + position),
                           section.roll * static_cast<float>(0.25 + 0.75 * f));
            position += f < 0.45 ? 0.5 : (f < 0.75 ? 0.25 : 0.125);
        }
    }
}

void RenderSection(Mix& mix, const Section& section, std::size_t index) {
    const int length = section.endBeat - section.startBeat;
    const std::size_t sectionStart = BeatToSample(section.startBeat);
    const std::size_t sectionEnd = BeatToSample(section.endBeat);
    auto openAt = [&](double localBeat) {
        return static_cast<double>(Lerp(section.openStart, section.openEnd, localBeat / length));
    };

    // Pads and long bass notes: one chord a bar.
    for (int bar = 0; bar * 4 < length; ++bar) {
        const int first = bar * 4;
        const int last = std::min(first + 4, length);
        const Chord& chord = ChordAt(first);
        const std::size_t start = BeatToSample(section.startBeat + first);
        const std::size_t gate = BeatToSample(section.startBeat + last) - start;
        if (section.pad > 0.0f) {
            RenderPad(mix, start, gate, chord, section.pad, openAt(first), openAt(last));
        }
        if (section.bassLine == BassLine::kLong) {
            RenderBass(mix, start, gate - Seconds(0.03), chord.root, section.bass * 0.8f,
                       openAt(first) * 0.5);
        }
    }

    for (int local = 0; local < length; ++local) {
        const int beat = section.startBeat + local;
        const Chord& chord = ChordAt(local);
        const double open = openAt(local);
        if (section.bassLine == BassLine::kOffbeat) {
            RenderBass(mix, BeatToSample(beat + 0.5), Seconds(0.17), chord.root, section.bass, open);
        } else if (section.bassLine == BassLine::kRolling) {
            for (int sixteenth = 1; sixteenth < 4; ++sixteenth) {
                const int octave = sixteenth == 2 ? 12 : 0;
                RenderBass(mix, BeatToSample(beat + 0.25 * sixteenth), Seconds(0.09), chord.root + octave,
                           section.bass * (sixteenth == 2 ? 1.0f : 0.85f), open);
            }
        }
        if (section.stabs > 0.0f) {
            RenderStab(mix, BeatToSample(beat), chord, section.stabs, open);
        }
        if (section.arp > 0.0f) {
            // Up and down the chord over two octaves, a note every sixteenth.
            static constexpr std::array<int, 8> kPattern = {0, 1, 2, 3, 4, 3, 2, 1};
            for (int sixteenth = 0; sixteenth < 4; ++sixteenth) {
                const int step = kPattern[static_cast<std::size_t>((local * 4 + sixteenth) % 8)];
                const int note = step < 3 ? chord.tones[static_cast<std::size_t>(step)] + 12
                                          : chord.tones[static_cast<std::size_t>(step - 3)] + 24;
                const float pan = sixteenth % 2 == 0 ? -0.35f : 0.35f;
                RenderArp(mix, BeatToSample(beat + 0.25 * sixteenth), note, section.arp, pan, open);
            }
        }
    }

    if (section.lead > 0.0f) {
        for (int phrase = 0; phrase * 16 < length; ++phrase) {
            auto play = [&](const MelodyNote& note) {
                const double startBeat = section.startBeat + phrase * 16 + note.start * 0.5;
                if (startBeat >= section.endBeat) {
                    return;
                }
                const double endBeat = std::min<double>(startBeat + note.length * 0.5, section.endBeat);
                const std::size_t start = BeatToSample(startBeat);
                const std::size_t gate = BeatToSample(endBeat) - start - Seconds(0.03);
                const double open = openAt(startBeat - section.startBeat);
                RenderLead(mix, start, gate, note.pitch, section.lead, open);
                if (section.leadHigh > 0.0f) {
                    RenderLead(mix, start, gate, note.pitch + 12, section.leadHigh, open);
                }
            };
            const bool answer = phrase % 2 == 1;
            for (const MelodyNote& note : kMelody) {
                if (!(answer && note.start >= kMelodyAnswer[0].start)) {
                    play(note);
                }
            }
            if (answer) {
                for (const MelodyNote& note : kMelodyAnswer) {
                    play(note);
                }
            }
        }
    }

    if (section.riser > 0.0f) {
        RenderRiser(mix, sectionStart, sectionEnd, section.riser,
                    0x7153u + static_cast<std::uint32_t>(index));
    }
}

// The opening swells in over the first two seconds; the end fades out
// from 98 s and is silent from 105.5 s, just after the show stops.
float MasterFade(std::size_t frame) {
    const double t = static_cast<double>(frame) / kSampleRate;
    if (t < 2.0) {
        return static_cast<float>(std::pow(t / 2.0, 1.5));
    }
    if (t < 98.0) {
        return 1.0f;
    }
    if (t < 105.5) {
        const double c = std::cos(0.5 * kPi * (t - 98.0) / 7.5);
        return static_cast<float>(c * c);
    }
    return 0.0f;
}

Stereo MasterToLoudness(const Stereo& mix) {
    const double target = kTargetLoudness - kEncoderGainDb;
    Stereo output;
    double gain = std::pow(
        10.0,
        (target - IntegratedLoudness(mix.left.data(), mix.right.data(), mix.Frames(), kSampleRate)) / 20.0);
    // The limiter takes some loudness off the peaks, so aim again a few times.
    for (int pass = 0; pass < 6; ++pass) {
        output = mix;
        for (std::size_t i = 0; i < output.Frames(); ++i) {
            output.left[i] *= static_cast<float>(gain);
            output.right[i] *= static_cast<float>(gain);
        }
        synth::LimitPeaks(output, kPeakCeiling, Seconds(0.002), 0.08);
        const double loudness =
            IntegratedLoudness(output.left.data(), output.right.data(), output.Frames(), kSampleRate);
        if (std::fabs(loudness - target) < 0.02) {
            break;
        }
        gain *= std::pow(10.0, (target - loudness) / 20.0);
    }
    return output;
}

}  // namespace

Stereo Synthesize() {
    Mix mix;
    BuildPump(mix);
    const Drums drums;
    for (std::size_t i = 0; i < std::size(kSections); ++i) {
        RenderDrums(mix, kSections[i], drums);
        RenderSection(mix, kSections[i], i);
    }
    // Echoes go into the reverb too, so they sit in the same room.
    Stereo echoes(kFrames);
    synth::ApplyPingPongDelay(mix.echoSend, echoes, BeatToSample(0.75), 0.45f, 1.0f, 3500.0);
    for (std::size_t i = 0; i < kFrames; ++i) {
        mix.dry.left[i] += echoes.left[i];
        mix.dry.right[i] += echoes.right[i];
        mix.reverbSend.left[i] += echoes.left[i] * 0.3f;
        mix.reverbSend.right[i] += echoes.right[i] * 0.3f;
    }
    synth::ApplyReverb(mix.reverbSend, mix.dry, 0.86f, 0.35f, 1.0f);

    // Rumble and offset below 25 Hz go; then the fades.
    synth::Biquad highPassLeft = synth::Biquad::HighPass(25.0, 0.7071);
    synth::Biquad highPassRight = synth::Biquad::HighPass(25.0, 0.7071);
    for (std::size_t i = 0; i < kFrames; ++i) {
        const float fade = MasterFade(i);
        mix.dry.left[i] = static_cast<float>(highPassLeft.Process(mix.dry.left[i])) * fade;
        mix.dry.right[i] = static_cast<float>(highPassRight.Process(mix.dry.right[i])) * fade;
    }
    return MasterToLoudness(mix.dry);
}

bool EncodeMp3(const Stereo& pcm, std::vector<unsigned char>& mp3) {
    lame_global_flags* lame = lame_init();
    if (lame == nullptr) {
        std::fprintf(stderr, "forge: the MP3 encoder could not start\n");
        return false;
    }
    lame_set_in_samplerate(lame, kSampleRate);
    lame_set_out_samplerate(lame, kSampleRate);
    lame_set_num_channels(lame, 2);
    lame_set_mode(lame, JOINT_STEREO);
    lame_set_VBR(lame, vbr_off);
    lame_set_brate(lame, kBitrateKbps);
    lame_set_quality(lame, 3);
    lame_set_bWriteVbrTag(lame, 1);
    if (lame_init_params(lame) < 0) {
        std::fprintf(stderr, "forge: the MP3 encoder refused its settings\n");
        lame_close(lame);
        return false;
    }
    mp3.clear();
    constexpr std::size_t kChunk = 8192;
    std::vector<unsigned char> buffer(kChunk * 5 / 4 + 7200);
    bool ok = true;
    for (std::size_t at = 0; at < pcm.Frames() && ok; at += kChunk) {
        const int count = static_cast<int>(std::min(kChunk, pcm.Frames() - at));
        const int bytes =
            lame_encode_buffer_ieee_float(lame, pcm.left.data() + at, pcm.right.data() + at, count,
                                          buffer.data(), static_cast<int>(buffer.size()));
        ok = bytes >= 0;
        if (ok) {
            mp3.insert(mp3.end(), buffer.begin(), buffer.begin() + bytes);
        }
    }
    if (ok) {
        const int bytes = lame_encode_flush(lame, buffer.data(), static_cast<int>(buffer.size()));
        ok = bytes >= 0;
        if (ok) {
            mp3.insert(mp3.end(), buffer.begin(), buffer.begin() + bytes);
        }
    }
    if (!ok) {
        std::fprintf(stderr, "forge: the MP3 encoder failed\n");
        lame_close(lame);
        return false;
    }
    // The encoder left an empty first frame for the info tag, which only
    // knows the delay, padding and sizes now that everything is encoded.
    std::array<unsigned char, 2880> tag{};
    const std::size_t tagSize = lame_get_lametag_frame(lame, tag.data(), tag.size());
    lame_close(lame);
    if (tagSize == 0 || tagSize > tag.size() || tagSize > mp3.size()) {
        std::fprintf(stderr, "forge: the MP3 encoder wrote no gapless info frame\n");
        return false;
    }
    std::copy(tag.begin(), tag.begin() + static_cast<std::ptrdiff_t>(tagSize), mp3.begin());
    return true;
}

}  // namespace forge::music

namespace forge {

bool MakeMusic(const std::filesystem::path& dataDir) {
    const synth::Stereo pcm = music::Synthesize();
    std::vector<unsigned char> mp3;
    if (!music::EncodeMp3(pcm, mp3)) {
        return false;
    }
    return WriteFileAtomically(dataDir / "qorvin.mp3", mp3.data(), mp3.size());
}

}  // namespace forge
