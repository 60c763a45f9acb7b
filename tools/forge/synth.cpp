/*
 * Implements the synthesizer pieces declared in synth.h. A seeded noise source and phase
 * oscillators produce raw samples, an envelope shapes their level, state-variable and biquad
 * filters colour them, and Stereo::Mix places finished notes into a longer buffer. The reverb and
 * echo read a send buffer and add their wet signal into a separate output buffer, so dry and wet
 * paths stay apart. LimitPeaks works in place on the whole signal, so it sees only what has
 * already been mixed into it. Each filter, oscillator and effect keeps its own state; none is
 * shared between instances.
 */
#include "forge/synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>

namespace forge::synth {

void Stereo::Mix(const Stereo& source, std::size_t offset, float gainLeft, float gainRight) {
    // Checked before the subtraction below, which would wrap around in size_t if offset were past
    // the end.
    if (offset >= Frames()) {
        return;
    }
    // count stops at whichever buffer ends first: a 100-frame source at offset 950 of a 1000-frame
    // buffer mixes 50 frames.
    const std::size_t count = std::min(source.Frames(), Frames() - offset);
    for (std::size_t i = 0; i < count; ++i) {
        left[offset + i] += source.left[i] * gainLeft;
        right[offset + i] += source.right[i] * gainRight;
    }
}

float Noise::Next() {
    // This shift triple never turns a nonzero state into zero, which is why the constructor
    // replaces a zero seed.
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    // The top 24 bits give an exact float in [0, 1).
    return static_cast<float>(state_ >> 8) * (2.0f / 16777216.0f) - 1.0f;
}

// Equal temperament around note 69 at 440 Hz: note 81 gives 880 Hz, note 57 gives 220 Hz.
double NoteToHz(double midiNote) { return 440.0 * std::pow(2.0, (midiNote - 69.0) / 12.0); }

namespace {

// The polynomial correction that rounds off a unit step spread over one sample.
double PolyBlep(double t, double dt) {
    // t is the phase in [0, 1) and dt the phase step per sample; only samples within one step
    // after the wrap or one step before it are corrected.
    if (t < dt) {
        t /= dt;
        // Just after the wrap the correction runs from −1 at t = 0 up to 0 at t = dt; t = dt/2
        // gives 1 − 0.25 − 1 = −0.25.
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        // Just before the wrap t is rescaled into (−1, 0] and the correction climbs from 0 towards
        // +1, meeting the other half at the jump.
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

}  // namespace

void Oscillator::Advance() {
    // floor rather than subtracting 1 keeps the phase in [0, 1) even when the step is 1 or more:
    // 0.9 plus 1.3 gives 2.2, reduced to 0.2.
    phase_ += increment_;
    if (phase_ >= 1.0) {
        phase_ -= std::floor(phase_);
    }
}

float Oscillator::Saw() {
    // The ramp 2·phase − 1 drops from +1 to −1 at the wrap; subtracting PolyBlep rounds that edge.
    // The sample is taken before Advance, so the first call after SetPhase returns that phase's
    // value.
    const double value = 2.0 * phase_ - 1.0 - PolyBlep(phase_, increment_);
    Advance();
    return static_cast<float>(value);
}

float Oscillator::Square(double width) {
    double value = phase_ < width ? 1.0 : -1.0;
    // The rising edge sits at phase 0 and is rounded by adding PolyBlep.
    value += PolyBlep(phase_, increment_);
    // The falling edge at phase = width is moved to 0 so the same correction applies; width 0.25
    // and phase 0.3 give 1.05, wrapped to 0.05.
    double shifted = phase_ + 1.0 - width;
    shifted -= std::floor(shifted);
    value -= PolyBlep(shifted, increment_);
    Advance();
    return static_cast<float>(value);
}

float Oscillator::Sine() {
    // A sine has no jump, so it needs no PolyBlep.
    const double value = std::sin(2.0 * kPi * phase_);
    Advance();
    return static_cast<float>(value);
}

// Attack and release are at least one sample so Next never divides by zero. decayCoefficient_ is
// the share of the gap to sustain closed per sample: a 0.1 s decay gives about 0.000227, leaving
// roughly 37% of the gap after 0.1 s.
Envelope::Envelope(double attackSeconds, double decaySeconds, float sustain, double releaseSeconds,
                   std::size_t gateSamples)
    : attack_(std::max<std::size_t>(1, static_cast<std::size_t>(attackSeconds * kSampleRate))),
      decayCoefficient_(
          static_cast<float>(1.0 - std::exp(-1.0 / (std::max(decaySeconds, 1e-4) * kSampleRate)))),
      sustain_(sustain),
      release_(std::max<std::size_t>(1, static_cast<std::size_t>(releaseSeconds * kSampleRate))),
      gate_(gateSamples) {}

float Envelope::Next() {
    if (position_ < gate_) {
        if (position_ < attack_) {
            // With a 1000-sample attack, sample 500 gives 0.5. A gate shorter than the attack cuts
            // the ramp off early.
            value_ = static_cast<float>(position_) / static_cast<float>(attack_);
        } else {
            value_ += (sustain_ - value_) * decayCoefficient_;
        }
        // The release starts from the last gated value, even if the gate closed mid-attack.
        releaseFrom_ = value_;
    } else if (position_ < gate_ + release_) {
        // left reaches 0 on the final sample: with release_ 4 from 0.8 the values are 0.6, 0.4,
        // 0.2, 0.
        const std::size_t left = gate_ + release_ - 1 - position_;
        value_ = releaseFrom_ * static_cast<float>(left) / static_cast<float>(release_);
    } else {
        value_ = 0.0f;
    }
    ++position_;
    return value_;
}

void StateVariableFilter::SetCutoff(double hz, double q) {
    // tan(π·hz/rate) grows without bound towards half the rate, so the cutoff is held between 10
    // Hz and 19845 Hz. q must be nonzero.
    hz = std::clamp(hz, 10.0, 0.45 * kSampleRate);
    const double g = std::tan(kPi * hz / kSampleRate);
    const double k = 1.0 / q;
    const double a1 = 1.0 / (1.0 + g * (g + k));
    a1_ = static_cast<float>(a1);
    a2_ = static_cast<float>(g * a1);
    a3_ = static_cast<float>(g * g * a1);
    k_ = static_cast<float>(k);
}

StateVariableFilter::Outputs StateVariableFilter::Process(float input) {
    // ic1_ and ic2_ are the two trapezoidal integrator states; v1 is the band output, v2 the low
    // output, and high is what remains of the input after removing k·band and low.
    const float v3 = input - ic2_;
    const float v1 = a1_ * ic1_ + a2_ * v3;
    const float v2 = ic2_ + a2_ * ic1_ + a3_ * v3;
    ic1_ = 2.0f * v1 - ic1_;
    ic2_ = 2.0f * v2 - ic2_;
    return {v2, v1, input - k_ * v1 - v2};
}

namespace {

struct BiquadDesign {
    double w0, cosW0, alpha;
};

BiquadDesign Design(double hz, double q) {
    // 1000 Hz gives w0 ≈ 0.1425 rad per sample; alpha sets the bandwidth from q.
    const double w0 = 2.0 * kPi * hz / kSampleRate;
    return {w0, std::cos(w0), std::sin(w0) / (2.0 * q)};
}

}  // namespace

Biquad Biquad::HighPass(double hz, double q) {
    const BiquadDesign d = Design(hz, q);
    // Every coefficient is divided by a0 so Process can treat a0 as 1.
    const double a0 = 1.0 + d.alpha;
    Biquad f;
    f.b0_ = (1.0 + d.cosW0) / 2.0 / a0;
    f.b1_ = -(1.0 + d.cosW0) / a0;
    f.b2_ = f.b0_;
    f.a1_ = -2.0 * d.cosW0 / a0;
    f.a2_ = (1.0 - d.alpha) / a0;
    return f;
}

Biquad Biquad::LowPass(double hz, double q) {
    const BiquadDesign d = Design(hz, q);
    const double a0 = 1.0 + d.alpha;
    Biquad f;
    f.b0_ = (1.0 - d.cosW0) / 2.0 / a0;
    f.b1_ = (1.0 - d.cosW0) / a0;
    f.b2_ = f.b0_;
    f.a1_ = -2.0 * d.cosW0 / a0;
    f.a2_ = (1.0 - d.alpha) / a0;
    return f;
}

Biquad Biquad::Peaking(double hz, double q, double gainDb) {
    const BiquadDesign d = Design(hz, q);
    // a is the square root of the linear gain: +6 dB gives about 1.41, and 0 dB gives 1, where
    // numerator equals denominator and the filter passes the signal unchanged.
    const double a = std::pow(10.0, gainDb / 40.0);
    const double a0 = 1.0 + d.alpha / a;
    Biquad f;
    f.b0_ = (1.0 + d.alpha * a) / a0;
    f.b1_ = -2.0 * d.cosW0 / a0;
    f.b2_ = (1.0 - d.alpha * a) / a0;
    f.a1_ = f.b1_;
    f.a2_ = (1.0 - d.alpha / a) / a0;
    return f;
}

double Biquad::Process(double input) {
    // Transposed form: z1_ and z2_ carry partial sums into the next two samples, so they are
    // updated only after the output is formed.
    const double output = b0_ * input + z1_;
    z1_ = b1_ * input - a1_ * output + z2_;
    z2_ = b2_ * input - a2_ * output;
    return output;
}

namespace {

// Feedback comb whose feedback passes through a one-pole low-pass: store_ blends each output with
// its previous value, so higher damping darkens the repeats. The length is the delay in samples
// and must be nonzero.
class Comb {
public:
    explicit Comb(std::size_t length) : buffer_(length, 0.0f) {}
    float Process(float input, float feedback, float damping) {
        const float output = buffer_[index_];
        store_ = output * (1.0f - damping) + store_ * damping;
        buffer_[index_] = input + store_ * feedback;
        if (++index_ == buffer_.size()) {
            index_ = 0;
        }
        return output;
    }

private:
    std::vector<float> buffer_;
    std::size_t index_ = 0;
    float store_ = 0.0f;
};

class AllPass {
public:
    explicit AllPass(std::size_t length) : buffer_(length, 0.0f) {}
    float Process(float input) {
        const float delayed = buffer_[index_];
        // Half of the delayed sample is fed back; the output delayed − input spreads the echoes
        // further in time.
        buffer_[index_] = input + delayed * 0.5f;
        if (++index_ == buffer_.size()) {
            index_ = 0;
        }
        return delayed - input;
    }

private:
    std::vector<float> buffer_;
    std::size_t index_ = 0;
};

void ReverbChannel(const std::vector<float>& input, std::vector<float>& output, std::size_t spread,
                   float roomSize, float damping, float level) {
    static constexpr std::array<std::size_t, 6> kCombs = {1116, 1188, 1277, 1356, 1422, 1557};
    static constexpr std::array<std::size_t, 3> kAllPasses = {556, 441, 341};
    // Built fresh on every call, so each channel starts from silence and keeps nothing afterwards.
    std::vector<Comb> combs;
    for (std::size_t length : kCombs) {
        combs.emplace_back(length + spread);
    }
    std::vector<AllPass> allPasses;
    for (std::size_t length : kAllPasses) {
        allPasses.emplace_back(length + spread);
    }
    // Only the shorter buffer's length is processed; no tail is rendered past the input's end.
    const std::size_t frames = std::min(input.size(), output.size());
    for (std::size_t i = 0; i < frames; ++i) {
        const float in = input[i] * 0.02f;
        float sum = 0.0f;
        for (Comb& comb : combs) {
            sum += comb.Process(in, roomSize, damping);
        }
        for (AllPass& allPass : allPasses) {
            // The all-passes run in series, each feeding the next.
            sum = allPass.Process(sum);
        }
        output[i] += sum * level;
    }
}

}  // namespace

void ApplyReverb(const Stereo& send, Stereo& output, float roomSize, float damping, float level) {
    ReverbChannel(send.left, output.left, 0, roomSize, damping, level);
    // The spread of 23 makes every right-channel delay longer than its left counterpart.
    ReverbChannel(send.right, output.right, 23, roomSize, damping, level);
}

void ApplyPingPongDelay(const Stereo& send, Stereo& output, std::size_t delaySamples, float feedback,
                        float level, double toneHz) {
    // With zero delay the lines would be empty, so nothing is added.
    if (delaySamples == 0) {
        return;
    }
    std::vector<float> lineLeft(delaySamples, 0.0f);
    std::vector<float> lineRight(delaySamples, 0.0f);
    // Each repeat is darker than the one before, as on tape.
    const float tone = static_cast<float>(1.0 - std::exp(-2.0 * kPi * toneHz / kSampleRate));
    // tone is a one-pole coefficient: 2000 Hz gives about 0.248.
    float toneState = 0.0f;
    std::size_t index = 0;
    const std::size_t frames = std::min(send.Frames(), output.Frames());
    for (std::size_t i = 0; i < frames; ++i) {
        // Both lines share one index. The send enters the left line, its echo moves to the right
        // line, and the filtered right echo returns left times feedback: a sound is heard left
        // after one delay, right after two, left again after three.
        const float echoLeft = lineLeft[index];
        const float echoRight = lineRight[index];
        toneState += (echoRight - toneState) * tone;
        lineLeft[index] = 0.5f * (send.left[i] + send.right[i]) + toneState * feedback;
        lineRight[index] = echoLeft;
        output.left[i] += echoLeft * level;
        output.right[i] += echoRight * level;
        if (++index == delaySamples) {
            index = 0;
        }
    }
}

void LimitPeaks(Stereo& signal, float ceiling, std::size_t lookAhead, double releaseSeconds) {
    const std::size_t frames = signal.Frames();
    // With 1 the window holds only sample i.
    lookAhead = std::max<std::size_t>(1, lookAhead);
    std::vector<float> required(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const float peak = std::max(std::fabs(signal.left[i]), std::fabs(signal.right[i]));
        // The gain that brings sample i exactly to ceiling: a peak of 1.25 under ceiling 1 needs
        // 0.8.
        required[i] = peak > ceiling ? ceiling / peak : 1.0f;
    }
    // Minimum of the required gain over the window [i, i + lookAhead).
    std::vector<float> windowMinimum(frames);
    // Holds indices whose required gains rise strictly from front to back, so the front is the
    // window minimum; each index is pushed and popped at most once.
    std::deque<std::size_t> candidates;
    for (std::size_t j = 0; j < frames + lookAhead; ++j) {
        if (j < frames) {
            while (!candidates.empty() && required[candidates.back()] >= required[j]) {
                candidates.pop_back();
            }
            candidates.push_back(j);
        }
        // Window i is complete once j reaches i + lookAhead − 1; j runs lookAhead past the end so
        // the last, shortened windows still get a minimum.
        if (j + 1 >= lookAhead) {
            const std::size_t i = j + 1 - lookAhead;
            if (i >= frames) {
                break;
            }
            // The last pushed index is at least i, so this never empties the deque.
            while (candidates.front() < i) {
                candidates.pop_front();
            }
            windowMinimum[i] = required[candidates.front()];
        }
    }
    // Averaging the window minima over the previous lookAhead samples ramps
    // the gain down smoothly and still never exceeds the gain sample i needs:
    // each of those windows contains i.
    const float release = static_cast<float>(1.0 - std::exp(-1.0 / (releaseSeconds * kSampleRate)));
    // A running total of the last lookAhead minima, started as if preceded by gain 1: with
    // lookAhead 4 and minima 1, 1, 1, 0.6 the average is 0.9.
    double sum = static_cast<double>(lookAhead);
    std::vector<float> history(lookAhead, 1.0f);
    float gain = 1.0f;
    for (std::size_t i = 0; i < frames; ++i) {
        const std::size_t slot = i % lookAhead;
        sum += windowMinimum[i] - history[slot];
        history[slot] = windowMinimum[i];
        // The min with required[i] holds the ceiling whatever the average gives.
        const float smooth = std::min(static_cast<float>(sum / static_cast<double>(lookAhead)), required[i]);
        // Gain drops at once but rises only by the release share of its gap to 1 per sample:
        // release 0.01 lifts 0.8 to 0.802.
        gain = std::min(smooth, gain + (1.0f - gain) * release);
        signal.left[i] *= gain;
        signal.right[i] *= gain;
    }
}

}  // namespace forge::synth
