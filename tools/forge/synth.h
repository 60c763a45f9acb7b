// Building blocks of the forge's synthesizer: noise, band-limited oscillators,
// envelopes, filters and the effects the music is mixed through. Everything
// is plain arithmetic on floats with no global state, so a render is the same
// on every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace forge::synth {

inline constexpr int kSampleRate = 44100;
inline constexpr double kPi = 3.14159265358979323846;

// A stereo signal in two separate channels of equal length.
struct Stereo {
    explicit Stereo(std::size_t frames = 0) : left(frames, 0.0f), right(frames, 0.0f) {}
    std::size_t Frames() const { return left.size(); }
    // Mixes `source` in at `offset`, scaled; whatever runs past the end is dropped.
    void Mix(const Stereo& source, std::size_t offset, float gainLeft, float gainRight);

    std::vector<float> left;
    std::vector<float> right;
};

// xorshift32 with a fixed seed: the same "random" noise on every run.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state_(seed != 0 ? seed : 0x9e3779b9u) {}
    // Uniform in [-1, 1).
    float Next();

private:
    std::uint32_t state_;
};

double NoteToHz(double midiNote);

// Phase-accumulating oscillator; saw and square are band-limited with polyBLEP
// so high notes do not alias into audible whistles.
class Oscillator {
public:
    void SetFrequency(double hz) { increment_ = hz / kSampleRate; }
    void SetPhase(double phase) { phase_ = phase; }
    float Saw();
    float Square(double width = 0.5);
    float Sine();

private:
    void Advance();

    double phase_ = 0.0;
    double increment_ = 0.0;
};

// Attack (linear), decay (exponential towards sustain) while the gate is open,
// then a linear release to exactly zero so notes never end in a click.
class Envelope {
public:
    Envelope(double attackSeconds, double decaySeconds, float sustain, double releaseSeconds,
             std::size_t gateSamples);
    float Next();
    // Samples until the envelope has returned to zero.
    std::size_t Length() const { return gate_ + release_; }

private:
    std::size_t attack_;
    float decayCoefficient_;
    float sustain_;
    std::size_t release_;
    std::size_t gate_;
    std::size_t position_ = 0;
    float value_ = 0.0f;
    float releaseFrom_ = 0.0f;
};

// Zero-delay-feedback state-variable filter: stable under fast cutoff sweeps.
class StateVariableFilter {
public:
    struct Outputs {
        float low;
        float band;
        float high;
    };
    void SetCutoff(double hz, double q);
    Outputs Process(float input);
    float Low(float input) { return Process(input).low; }
    float High(float input) { return Process(input).high; }
    float Band(float input) { return Process(input).band; }

private:
    float a1_ = 1.0f, a2_ = 0.0f, a3_ = 0.0f, k_ = 1.4142f;
    float ic1_ = 0.0f, ic2_ = 0.0f;
};

// Direct-form biquad in double precision (used for the long master filters).
class Biquad {
public:
    static Biquad HighPass(double hz, double q);
    static Biquad LowPass(double hz, double q);
    static Biquad Peaking(double hz, double q, double gainDb);
    double Process(double input);

private:
    double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    double z1_ = 0, z2_ = 0;
};

// A small stereo reverb: parallel damped combs into series all-passes per
// channel, the right channel's delays slightly longer for width.
void ApplyReverb(const Stereo& send, Stereo& output, float roomSize, float damping, float level);

// Ping-pong echo: the left channel echoes into the right and back.
void ApplyPingPongDelay(const Stereo& send, Stereo& output, std::size_t delaySamples, float feedback,
                        float level, double toneHz);

// Peak limiter with look-ahead: every output sample stays within `ceiling`,
// with a smooth gain that falls over `lookAhead` samples and recovers with
// the release time constant. No latency: the gain reads ahead instead.
void LimitPeaks(Stereo& signal, float ceiling, std::size_t lookAhead, double releaseSeconds);

}  // namespace forge::synth
