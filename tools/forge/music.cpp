// The track follows the show's timetable section by section (see
// arrangement.h): a swell under the opening fade, a build that stops dead for
// a beat before the blob's entry, the hook from there on, two breakdowns, a
// second build into the climax a whole tone higher, a break and two chord hits
// under the one-second picture changes, and an outro that plays both phrases
// under the credits and fades out before the show ends.
//
// The register is shared out: the kick owns the lowest octave, the bass sits
// above it (65 to 123 Hz), pad and stabs below 400 Hz, the lead above them and
// the arpeggio above the lead, where small speakers still reproduce it.
#include "forge/music.h"

#include <lame/lame.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <span>

#include "forge/arrangement.h"
#include "forge/forge.h"
#include "forge/loudness.h"
#include "forge/write_file.h"
#include "platform/show_files.h"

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

static_assert(kSections[std::size(kSections) - 1].endBeat == kBeats);

struct Chord {
    int root;                  // lowest octave, for the bass
    std::array<int, 3> tones;  // close voicing below the melody
};

Chord Voicing(ChordName name, int transpose) {
    Chord chord{};
    switch (name) {
        case ChordName::kAm:
            chord = {33, {57, 60, 64}};
            break;
        case ChordName::kF:
            chord = {29, {57, 60, 65}};
            break;
        case ChordName::kC:
            chord = {36, {55, 60, 64}};
            break;
        case ChordName::kG:
            chord = {31, {55, 59, 62}};
            break;
        case ChordName::kE:
            chord = {28, {56, 59, 64}};
            break;
        case ChordName::kDm:
            chord = {26, {57, 62, 65}};
            break;
        case ChordName::kNone:
            return {0, {0, 0, 0}};
    }
    chord.root += transpose;
    for (int& tone : chord.tones) {
        tone += transpose;
    }
    return chord;
}

// The bass plays every root between C2 and B2: above the kick's fundamental.
int BassNote(const Chord& chord) { return 36 + ((chord.root - 36) % 12 + 12) % 12; }

// Filter openness 0..1 mapped to a cutoff on a logarithmic scale.
double Cutoff(double low, double high, double open) {
    return low * std::pow(high / low, std::clamp(open, 0.0, 1.0));
}

float Lerp(float a, float b, double t) { return static_cast<float>(a + (b - a) * t); }

// Where each instrument goes: level, stereo position, how much the kick
// ducks it, its sends to the reverb and the echo, and whether the silent
// beat before a drop silences it.
struct Channel {
    float level;
    float pan;  // -1 left .. 1 right
    float duck;
    float reverb;
    float echo;
    bool gated = true;
};

constexpr Channel kKickChannel{0.72f, 0.0f, 0.0f, 0.0f, 0.0f};
constexpr Channel kClapChannel{0.45f, 0.0f, 0.0f, 0.35f, 0.0f};
constexpr Channel kSnareChannel{0.32f, 0.0f, 0.0f, 0.25f, 0.0f};
constexpr Channel kTomChannel{0.5f, 0.0f, 0.0f, 0.25f, 0.0f};
constexpr Channel kHatChannel{0.22f, 0.25f, 0.0f, 0.05f, 0.0f};
constexpr Channel kOpenHatChannel{0.16f, -0.2f, 0.0f, 0.08f, 0.0f};
constexpr Channel kCrashChannel{0.26f, 0.0f, 0.0f, 0.2f, 0.0f};
constexpr Channel kBassChannel{0.34f, 0.0f, 0.85f, 0.0f, 0.0f};
constexpr Channel kPadChannel{0.08f, 0.0f, 0.6f, 0.4f, 0.0f};
constexpr Channel kStabChannel{0.16f, 0.0f, 0.3f, 0.25f, 0.12f};
constexpr Channel kLeadChannel{0.2f, 0.0f, 0.25f, 0.3f, 0.3f};
constexpr Channel kBellChannel{0.2f, 0.0f, 0.2f, 0.35f, 0.35f};
constexpr Channel kArpChannel{0.13f, 0.0f, 0.35f, 0.2f, 0.4f};
constexpr Channel kRiserChannel{0.08f, 0.0f, 0.0f, 0.3f, 0.0f, false};

// The dry mix, the two effect sends, the kick's ducking curve and the gate
// that empties the beat before a drop.
class Mix {
public:
    Mix() : dry(kFrames), reverbSend(kFrames), echoSend(kFrames), pump(kFrames, 0.0f), gate(kFrames, 1.0f) {}

    void Add(const Channel& channel, std::size_t at, float left, float right) {
        if (at >= kFrames) {
            return;
        }
        float gain = channel.level * (1.0f - channel.duck * pump[at]);
        if (channel.gated) {
            gain *= gate[at];
        }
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

    // Silences gated channels over [from, to), with short ramps so nothing clicks.
    void Silence(std::size_t from, std::size_t to) {
        const std::size_t ramp = Seconds(0.006);
        for (std::size_t i = from >= ramp ? from - ramp : 0; i < std::min(to + ramp, kFrames); ++i) {
            float g = 0.0f;
            if (i < from) {
                g = static_cast<float>(from - i) / static_cast<float>(ramp);
            } else if (i >= to) {
                g = static_cast<float>(i - to) / static_cast<float>(ramp);
            }
            gate[i] = std::min(gate[i], g);
        }
    }

    Stereo dry;
    Stereo reverbSend;
    Stereo echoSend;
    std::vector<float> pump;  // 0 (no ducking) .. 1 (full), from the kicks
    std::vector<float> gate;  // 1 open .. 0 silent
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

// A kick tuned to the key's tonic, with a short, driven body (its overtones
// are what small speakers play) and a click centred on 3.5 kHz that marks
// the beat on any speaker.
Stereo MakeKick(double tonicHz) {
    Stereo kick(Seconds(0.4));
    Noise noise(0x4b1c);
    StateVariableFilter clickBand;
    clickBand.SetCutoff(3500.0, 0.8);
    Oscillator tick;
    tick.SetFrequency(3100.0);
    double phase = 0.0;
    const float drive = 3.0f;
    for (std::size_t i = 0; i < kick.Frames(); ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        const double hz = tonicHz * (1.0 + 2.6 * std::exp(-t / 0.022) + 2.0 * std::exp(-t / 0.0035));
        phase += hz / kSampleRate;
        const double body = std::sin(2.0 * kPi * phase) * std::exp(-t / 0.085);
        const float driven = std::tanh(drive * static_cast<float>(body)) / std::tanh(drive);
        const float click = (clickBand.Band(noise.Next()) * 2.0f + tick.Sine() * 0.5f) *
                            static_cast<float>(std::exp(-t / 0.009));
        const float value = 0.85f * driven + click;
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

// A tom: a sine that bends down onto its pitch, with a little skin noise.
Stereo MakeTom(double hz, float pan) {
    Stereo tom(Seconds(0.3));
    Noise noise(0x7017);
    StateVariableFilter skin;
    skin.SetCutoff(2500.0, 0.9);
    double phase = 0.0;
    const float left = pan > 0.0f ? 1.0f - pan : 1.0f;
    const float right = pan < 0.0f ? 1.0f + pan : 1.0f;
    for (std::size_t i = 0; i < tom.Frames(); ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        phase += hz * (1.0 + 0.5 * std::exp(-t / 0.03)) / kSampleRate;
        const float body = static_cast<float>(std::sin(2.0 * kPi * phase) * std::exp(-t / 0.12));
        const float hit = skin.Band(noise.Next()) * static_cast<float>(std::exp(-t / 0.01));
        const float value = std::tanh(1.5f * body) + 0.5f * hit;
        tom.left[i] = value * left;
        tom.right[i] = value * right;
    }
    FadeEdges(tom, 22, Seconds(0.02));
    return tom;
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

// A cymbal: inharmonic square partials ring-modulated in pairs, as a struck
// metal plate sounds, over a wash of filtered noise. Each channel's partials
// are tuned slightly apart so the crash spreads across the stereo field.
Stereo MakeCrash() {
    Stereo crash(Seconds(2.6));
    constexpr std::array<double, 6> kPartials = {1.0, 1.483, 1.932, 2.546, 2.630, 3.897};
    Noise leftNoise(0xc4a5), rightNoise(0x5c4a);
    StereoFilter filter(4200.0, 4400.0, 0.7), air(11000.0, 11500.0, 0.6), metal(2800.0, 2800.0, 0.6);
    std::array<Oscillator, 6> left, right;
    for (std::size_t p = 0; p < kPartials.size(); ++p) {
        left[p].SetFrequency(1637.0 * kPartials[p]);
        right[p].SetFrequency(1651.0 * kPartials[p]);
    }
    for (std::size_t i = 0; i < crash.Frames(); ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        float metalLeft = 0.0f, metalRight = 0.0f;
        for (std::size_t p = 0; p < kPartials.size(); p += 2) {
            metalLeft += left[p].Square() * left[p + 1].Square();
            metalRight += right[p].Square() * right[p + 1].Square();
        }
        const float ring = static_cast<float>(std::exp(-t / 0.55));
        const float wash = static_cast<float>(std::exp(-t / 0.8));
        crash.left[i] = metal.left.High(metalLeft) * 0.35f * ring +
                        air.left.Low(filter.left.High(leftNoise.Next())) * wash * 0.8f;
        crash.right[i] = metal.right.High(metalRight) * 0.35f * ring +
                         air.right.Low(filter.right.High(rightNoise.Next())) * wash * 0.8f;
    }
    FadeEdges(crash, 44, Seconds(0.2));
    return crash;
}

// ---- Pitched voices, rendered note by note straight into the mix ----

void RenderBass(Mix& mix, std::size_t start, std::size_t gate, int midi, float velocity, double open) {
    Envelope amp(0.004, 0.15, 0.75, 0.025, gate);
    Oscillator saw, body;
    const double hz = NoteToHz(midi);
    saw.SetFrequency(hz);
    body.SetFrequency(hz);
    StateVariableFilter filter;
    const double baseCutoff = Cutoff(200.0, 900.0, open);
    const double sweep = Cutoff(400.0, 2600.0, open);
    const std::size_t length = amp.Length();
    for (std::size_t i = 0; i < length; ++i) {
        if (i % 16 == 0) {
            const double t = static_cast<double>(i) / kSampleRate;
            filter.SetCutoff(baseCutoff + sweep * std::exp(-t / 0.07), 1.1);
        }
        const float a = amp.Next() * velocity;
        const float value = (filter.Low(saw.Saw()) * 0.6f + body.Sine() * 0.6f) * a;
        mix.Add(kBassChannel, start + i, value, value);
    }
}

void RenderPad(Mix& mix, std::size_t start, std::size_t gate, const Chord& chord, float level,
               double openStart, double openEnd) {
    Envelope amp(0.3, 1.2, 0.85, 0.7, gate);
    // Three slightly detuned saws per note: one left, one right, one in the middle.
    constexpr std::array<double, 3> kDetuneCents = {-9.0, 0.0, 9.0};
    // Open voicing from the root an octave above the bass up to the chord's top.
    const std::array<int, 4> notes = {chord.root + 24, chord.root + 31, chord.tones[1], chord.tones[2]};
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
            const double cutoff = Cutoff(250.0, 5000.0, openStart + (openEnd - openStart) * i / length);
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

// A chord stab voiced from the root below middle C up to the triad, all of it
// under the lowest note of the melody; `pan` alternates call and response.
void RenderStab(Mix& mix, std::size_t start, double lengthSeconds, const Chord& chord, float level,
                double open, float pan) {
    Envelope amp(0.002, 0.12, 0.0, 0.05, Seconds(lengthSeconds));
    std::array<Oscillator, 8> oscillators;
    const std::array<int, 4> notes = {chord.root + 24, chord.tones[0], chord.tones[1], chord.tones[2]};
    for (std::size_t n = 0; n < notes.size(); ++n) {
        oscillators[2 * n].SetFrequency(NoteToHz(notes[n] - 0.12));
        oscillators[2 * n + 1].SetFrequency(NoteToHz(notes[n] + 0.12));
    }
    StateVariableFilter filterLeft, filterRight;
    const double peak = Cutoff(1200.0, 6000.0, open);
    const std::size_t length = amp.Length();
    const float gainLeft = pan > 0.0f ? 1.0f - pan : 1.0f;
    const float gainRight = pan < 0.0f ? 1.0f + pan : 1.0f;
    for (std::size_t i = 0; i < length; ++i) {
        if (i % 16 == 0) {
            const double cutoff = 350.0 + peak * std::exp(-static_cast<double>(i) / kSampleRate / 0.07);
            filterLeft.SetCutoff(cutoff, 1.3);
            filterRight.SetCutoff(cutoff, 1.3);
        }
        float left = 0.0f, right = 0.0f;
        for (std::size_t n = 0; n < notes.size(); ++n) {
            left += oscillators[2 * n].Saw();
            right += oscillators[2 * n + 1].Saw();
        }
        const float a = amp.Next() * level;
        mix.Add(kStabChannel, start + i, filterLeft.Low(left) * a * gainLeft,
                filterRight.Low(right) * a * gainRight);
    }
}

// Two detuned saws and a square an octave down, with a presence band around
// 3 kHz so the melody cuts through the stabs and the pad.
void RenderLead(Mix& mix, std::size_t start, std::size_t gate, int midi, float level, double open) {
    Envelope amp(0.006, 0.3, 0.7, 0.15, gate);
    Oscillator sawLeft, sawRight, square;
    StateVariableFilter filter, presence;
    presence.SetCutoff(3000.0, 0.9);
    const double brightness = Cutoff(2200.0, 8000.0, open);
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
            filter.SetCutoff(900.0 + brightness * (0.4 + 0.6 * std::exp(-t / 0.25)), 1.2);
        }
        const float sub = square.Square() * 0.3f;
        const float left = sawLeft.Saw();
        const float right = sawRight.Saw();
        const float mid = 0.5f * (left + right);
        const float body = filter.Low(mid + sub) + 0.6f * presence.Band(mid);
        const float a = amp.Next() * level;
        // The two saws' difference adds a little width around the filtered body.
        const float side = 0.18f * (left - right);
        mix.Add(kLeadChannel, start + i, (body + side) * a, (body - side) * a);
    }
}

// A two-operator FM bell: bright at the strike, mellowing as it rings. The
// two sides' carriers are a few cents apart for width.
void RenderBell(Mix& mix, std::size_t start, std::size_t gate, int midi, float level) {
    Envelope amp(0.002, 0.5, 0.25, 0.3, gate);
    const double hz = NoteToHz(midi);
    const std::size_t length = amp.Length();
    double modulator = 0.0, carrierLeft = 0.0, carrierRight = 0.0;
    for (std::size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        const double index = 0.25 + 1.6 * std::exp(-t / 0.12);
        const double fm = index * std::sin(2.0 * kPi * modulator);
        const float left = static_cast<float>(std::sin(2.0 * kPi * carrierLeft + fm));
        const float right = static_cast<float>(std::sin(2.0 * kPi * carrierRight + fm));
        modulator += 3.5 * hz / kSampleRate;
        carrierLeft += hz * 1.0007 / kSampleRate;
        carrierRight += hz * 0.9993 / kSampleRate;
        modulator -= std::floor(modulator);
        carrierLeft -= std::floor(carrierLeft);
        carrierRight -= std::floor(carrierRight);
        const float a = amp.Next() * level;
        mix.Add(kBellChannel, start + i, left * a, right * a);
    }
}

// An arpeggio note: each side its own detuned oscillator pair and filter, so
// the pattern spreads wide without moving the centre.
void RenderArp(Mix& mix, std::size_t start, int midi, float level, float pan, double open) {
    Envelope amp(0.002, 0.09, 0.0, 0.03, Seconds(0.12));
    Oscillator squareLeft, sawLeft, squareRight, sawRight;
    squareLeft.SetFrequency(NoteToHz(midi - 0.08));
    sawLeft.SetFrequency(NoteToHz(midi + 0.04));
    squareRight.SetFrequency(NoteToHz(midi + 0.08));
    sawRight.SetFrequency(NoteToHz(midi - 0.04));
    squareRight.SetPhase(0.37);
    sawRight.SetPhase(0.61);
    StateVariableFilter filterLeft, filterRight;
    const double peak = Cutoff(1800.0, 8000.0, open);
    const std::size_t length = amp.Length();
    const float left = pan > 0.0f ? 1.0f - pan : 1.0f;
    const float right = pan < 0.0f ? 1.0f + pan : 1.0f;
    for (std::size_t i = 0; i < length; ++i) {
        if (i % 16 == 0) {
            const double cutoff = 500.0 + peak * std::exp(-static_cast<double>(i) / kSampleRate / 0.04);
            filterLeft.SetCutoff(cutoff, 2.0);
            filterRight.SetCutoff(cutoff * 1.08, 2.0);
        }
        const float a = amp.Next() * level;
        const float valueLeft = filterLeft.Low(0.6f * squareLeft.Square(0.3) + 0.4f * sawLeft.Saw()) * a;
        const float valueRight = filterRight.Low(0.6f * squareRight.Square(0.3) + 0.4f * sawRight.Saw()) * a;
        mix.Add(kArpChannel, start + i, valueLeft * left, valueRight * right);
    }
}

// Filtered noise that rises in pitch and loudness to `end`.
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

struct DrumKit {
    Stereo kickHome = MakeKick(NoteToHz(33));    // A1
    Stereo kickLifted = MakeKick(NoteToHz(35));  // B1, for the climax a tone up
    Stereo clap = MakeClap();
    Stereo snare = MakeSnare();
    std::array<Stereo, 3> toms = {MakeTom(196.0, -0.4f), MakeTom(147.0, 0.0f), MakeTom(110.0, 0.4f)};
    Stereo closedHat = MakeHat(0.035, 0.12, 0x4a7f);
    Stereo openHat = MakeHat(0.2, 0.5, 0x0be7);
    Stereo crash = MakeCrash();
};

int Length(const Section& section) { return section.endBeat - section.startBeat; }

bool InFill(const Section& section, int local) { return local >= Length(section) - section.fillBeats; }

// The silent beat before a drop.
bool IsGap(const Section& section, int local) {
    return section.fill == Fill::kGap && local == Length(section) - 1;
}

bool KickPlays(const Section& section, int local) {
    // Before a drop the kick sits out the last bar, so the drop brings it back.
    if (section.kick <= 0.0f || (section.fill == Fill::kGap && local >= Length(section) - 4)) {
        return false;
    }
    switch (section.drums) {
        case Drums::kBuild:
        case Drums::kFull:
        case Drums::kHit:
            return true;
        case Drums::kOutro:
            return local < 16;
        case Drums::kHalf:
            return local % 2 == 0;
        case Drums::kDownbeat:
            return local == 0;
        case Drums::kNone:
            return false;
    }
    return false;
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
        for (int local = 0; local < Length(section); ++local) {
            if (!KickPlays(section, local)) {
                continue;
            }
            const std::size_t at = BeatToSample(section.startBeat + local);
            for (std::size_t i = 0; i < shape.size() && at + i < kFrames; ++i) {
                mix.pump[at + i] = std::max(mix.pump[at + i], shape[i] * section.kick);
            }
        }
    }
}

// Snare hits from `from` to `to` (beats), `step` beats apart, growing from
// `quiet` to `loud`; the last quarter of a long roll doubles its speed.
void RenderRoll(Mix& mix, const DrumKit& kit, double from, double to, double step, float quiet, float loud) {
    for (double position = from; position < to - 1e-9;) {
        const double f = (position - from) / (to - from);
        mix.AddOneShot(kSnareChannel, kit.snare, BeatToSample(position), Lerp(quiet, loud, f));
        position += (to - from > 1.5 && f >= 0.75) ? step * 0.5 : step;
    }
}

void RenderDrums(Mix& mix, const Section& section, const DrumKit& kit) {
    const int length = Length(section);
    const Stereo& kick = section.transpose == 0 ? kit.kickHome : kit.kickLifted;
    if (section.crash) {
        mix.AddOneShot(kCrashChannel, kit.crash, BeatToSample(section.startBeat), 1.0f);
    }
    for (int local = 0; local < length; ++local) {
        const double beat = section.startBeat + local;
        const bool fill = InFill(section, local);
        if (KickPlays(section, local)) {
            mix.AddOneShot(kKickChannel, kick, BeatToSample(beat), section.kick);
        }
        if (IsGap(section, local) || section.drums == Drums::kNone || section.drums == Drums::kHit ||
            section.drums == Drums::kDownbeat || (section.drums == Drums::kOutro && local >= 16)) {
            continue;
        }
        const bool halfTime = section.drums == Drums::kHalf;
        // The backbeat, counted within the bar; the half-time groove has it on three.
        const bool backbeat = halfTime ? local % 4 == 2 : local % 2 == 1;
        if (section.clap > 0.0f && backbeat && !fill) {
            mix.AddOneShot(kClapChannel, kit.clap, BeatToSample(beat), section.clap);
        }
        // The hats sit out the last bar before a drop with the kick.
        if (section.hats <= 0.0f || (section.fill == Fill::kGap && local >= length - 4)) {
            continue;
        }
        if (section.openHats > 0.0f && !fill) {
            mix.AddOneShot(kOpenHatChannel, kit.openHat, BeatToSample(beat + 0.5), section.openHats);
        } else {
            mix.AddOneShot(kHatChannel, kit.closedHat, BeatToSample(beat + 0.5), section.hats);
        }
        mix.AddOneShot(kHatChannel, kit.closedHat, BeatToSample(beat), section.hats * 0.55f);
        if (section.hats16 > 0.0f && !halfTime) {
            mix.AddOneShot(kHatChannel, kit.closedHat, BeatToSample(beat + 0.25), section.hats16 * 0.4f);
            mix.AddOneShot(kHatChannel, kit.closedHat, BeatToSample(beat + 0.75), section.hats16 * 0.35f);
        }
    }

    const double fillStart = section.endBeat - section.fillBeats;
    if (section.drums == Drums::kBuild) {
        RenderRoll(mix, kit, section.startBeat, fillStart, 0.5, 0.25, 0.55);
    }
    switch (section.fill) {
        case Fill::kNone:
            break;
        case Fill::kSnare: {
            // A breakdown's run is softer: it leads back in, it is not a drop.
            const float scale = section.drums == Drums::kNone ? 0.55f : 1.0f;
            RenderRoll(mix, kit, fillStart, section.endBeat, 0.25, 0.45f * scale, scale);
            break;
        }
        case Fill::kGap:
            // The silent beat itself is set up before anything is rendered.
            RenderRoll(mix, kit, fillStart, section.endBeat - 1, 0.25, 0.25, 0.7);
            break;
        case Fill::kToms: {
            int hit = 0;
            for (double position = fillStart; position < section.endBeat - 1e-9; position += 0.25, ++hit) {
                const std::size_t tom =
                    std::min<std::size_t>(2, static_cast<std::size_t>(hit * 3 / (section.fillBeats * 4)));
                mix.AddOneShot(kTomChannel, kit.toms[tom], BeatToSample(position), 0.6f + 0.05f * hit);
            }
            break;
        }
    }
}

// The notes of one phrase, cadence included, with the bars they fall in.
std::vector<MelodyNote> PhraseNotes(Phrase phrase) {
    std::vector<MelodyNote> notes;
    if (phrase == Phrase::kCall) {
        notes.assign(kCall.begin(), kCall.end());
    } else if (phrase == Phrase::kAnswer) {
        notes.assign(kAnswer.begin(), kAnswer.end());
        notes.push_back(kAnswerCadence);
    }
    return notes;
}

// Notes of the arpeggio patterns: steps 0-2 are the chord two octaves up,
// 3-5 the chord three octaves up.
struct ArpPattern {
    double step;  // beats between notes
    std::array<int, 8> steps;
};

ArpPattern PatternOf(Arp arp) {
    switch (arp) {
        case Arp::kEighths:
            return {0.5, {0, 1, 2, 1, 0, 1, 2, 1}};
        case Arp::kClimb:
            return {0.25, {0, 1, 2, 3, 4, 5, 4, 3}};
        case Arp::kRolling:
            return {0.25, {0, 1, 2, 3, 4, 3, 2, 1}};
        case Arp::kBroken:
            return {0.25, {0, 3, 1, 4, 2, 5, 1, 4}};
        case Arp::kOctaves:
            return {0.5, {0, 3, 1, 4, 2, 5, 1, 4}};
        case Arp::kFalling:
            return {0.5, {5, 4, 3, 2, 1, 0, 2, 1}};
        case Arp::kRest:
            break;
    }
    return {0.0, {}};
}

void RenderSection(Mix& mix, const Section& section, std::size_t index) {
    const int length = Length(section);
    const std::size_t sectionStart = BeatToSample(section.startBeat);
    auto openAt = [&](double localBeat) {
        return static_cast<double>(Lerp(section.openStart, section.openEnd, localBeat / length));
    };
    auto chordAt = [&](double localBeat) {
        const int bar = std::min(static_cast<int>(localBeat) / 4, kMaxBars - 1);
        return Voicing(section.chords[static_cast<std::size_t>(bar)], section.transpose);
    };

    // Pads and long bass notes: one chord a bar.
    for (int first = 0; first < length; first += 4) {
        const int last = std::min(first + 4, length);
        const Chord chord = chordAt(first);
        const std::size_t start = BeatToSample(section.startBeat + first);
        const std::size_t gate = BeatToSample(section.startBeat + last) - start;
        if (section.pad > 0.0f) {
            // The pad thins out under the roll before a drop.
            const float pad = section.fill == Fill::kGap && InFill(section, first) ? 0.5f : 1.0f;
            RenderPad(mix, start, gate, chord, section.pad * pad, openAt(first), openAt(last));
        }
        if (section.bassLine == BassLine::kLong) {
            RenderBass(mix, start, gate - Seconds(0.03), BassNote(chord), section.bass * 0.8f,
                       openAt(first) * 0.5);
        }
    }

    const ArpPattern arp = PatternOf(section.arp);
    for (int local = 0; local < length; ++local) {
        const double beat = section.startBeat + local;
        const Chord chord = chordAt(local);
        const double open = openAt(local);
        const int bass = BassNote(chord);
        // Under the roll before a drop only the pad, the melody and the riser stay.
        if (section.fill == Fill::kGap && InFill(section, local)) {
            continue;
        }
        if (section.bassLine == BassLine::kOffbeat) {
            RenderBass(mix, BeatToSample(beat + 0.5), Seconds(0.17), bass, section.bass, open);
        } else if (section.bassLine == BassLine::kRolling) {
            for (int sixteenth = 1; sixteenth < 4; ++sixteenth) {
                const int octave = sixteenth == 2 ? 12 : 0;
                RenderBass(mix, BeatToSample(beat + 0.25 * sixteenth), Seconds(0.09), bass + octave,
                           section.bass * (sixteenth == 2 ? 0.8f : 0.9f), open);
            }
        }
        switch (section.stabs) {
            case Stabs::kNone:
                break;
            case Stabs::kOffbeat:
                RenderStab(mix, BeatToSample(beat + 0.5), 0.12, chord, section.stabLevel, open, 0.0f);
                break;
            case Stabs::kSyncopated: {
                // A call on the left (one, the "and" of one, the "e" of two) and
                // an answer on the right (the "a" of three, four).
                static constexpr std::array<double, 5> kHits = {0.0, 0.75, 1.5, 2.75, 3.0};
                if (local % 4 == 0 && !InFill(section, local)) {
                    for (std::size_t h = 0; h < kHits.size(); ++h) {
                        RenderStab(mix, BeatToSample(beat + kHits[h]), 0.14, chord, section.stabLevel, open,
                                   h < 3 ? -0.45f : 0.45f);
                    }
                }
                break;
            }
            case Stabs::kHits:
                if (local == 0) {
                    RenderStab(mix, BeatToSample(beat), 0.45, chord, section.stabLevel, open, 0.0f);
                    RenderStab(mix, BeatToSample(beat + 1.5), 0.2, chord, section.stabLevel * 0.8f, open,
                               0.0f);
                }
                break;
        }
        if (arp.step > 0.0 && section.arpLevel > 0.0f) {
            const int perBeat = static_cast<int>(std::lround(1.0 / arp.step));
            for (int n = 0; n < perBeat; ++n) {
                const int count = local * perBeat + n;
                const int step = arp.steps[static_cast<std::size_t>(count % 8)];
                const int note = chord.tones[static_cast<std::size_t>(step % 3)] + 24 + 12 * (step / 3);
                const float pan = count % 2 == 0 ? -0.7f : 0.7f;
                RenderArp(mix, BeatToSample(beat + arp.step * n), note, section.arpLevel, pan, open);
            }
        }
    }

    for (const LeadPart& part : section.melody) {
        if (part.phrase == Phrase::kNone || section.lead <= 0.0f) {
            continue;
        }
        for (const MelodyNote& note : PhraseNotes(part.phrase)) {
            if (note.start >= part.bars * 8) {
                continue;
            }
            const double localStart = part.atBar * 4 + note.start * 0.5;
            const double localEnd = std::min<double>(localStart + note.length * 0.5, length);
            const std::size_t start = BeatToSample(section.startBeat + localStart);
            const std::size_t gate = BeatToSample(section.startBeat + localEnd) - start - Seconds(0.03);
            const int pitch = note.pitch + section.transpose;
            if (section.voice == Voice::kBell) {
                RenderBell(mix, start, gate, pitch + 12, section.lead);
            } else {
                const double open = openAt(localStart);
                RenderLead(mix, start, gate, pitch, section.lead, open);
                if (section.leadHigh > 0.0f) {
                    RenderLead(mix, start, gate, pitch + 12, section.leadHigh, open);
                }
            }
        }
    }

    if (section.riser > 0.0f) {
        // Over the last two bars at most, ending where a drop's silent beat begins.
        const int end = section.fill == Fill::kGap ? length - 1 : length;
        const int begin = std::max(0, end - 8);
        RenderRiser(mix, sectionStart + BeatToSample(begin), sectionStart + BeatToSample(end), section.riser,
                    0x7153u + static_cast<std::uint32_t>(index));
    }
}

// The opening fades in over half a second (the pad swells on by itself); the end fades out
// from 98 s and is silent from 105.5 s, just after the show stops.
float MasterFade(std::size_t frame) {
    const double t = static_cast<double>(frame) / kSampleRate;
    if (t < 0.5) {
        return static_cast<float>(std::pow(t / 0.5, 1.5));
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
    // The silent beats first: every voice placed afterwards respects them.
    for (const Section& section : kSections) {
        if (section.fill == Fill::kGap) {
            mix.Silence(BeatToSample(section.endBeat - 1), BeatToSample(section.endBeat));
        }
    }
    const DrumKit kit;
    for (std::size_t i = 0; i < std::size(kSections); ++i) {
        RenderDrums(mix, kSections[i], kit);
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
    return WriteFile(InDataDir(dataDir, kMusicFile), mp3.data(), mp3.size());
}

}  // namespace forge
