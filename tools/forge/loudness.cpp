/*
 * Measures the loudness of a stereo signal. Each channel runs through its own K-weighting filter
 * pair, the squared outputs of both channels are summed, and the mean square is converted to LUFS.
 * IntegratedLoudness averages only the 400 ms blocks that pass an absolute gate and a relative
 * gate. UngatedLoudness averages every frame. Both return negative infinity when there is nothing
 * to measure.
 */
#include "forge/loudness.h"

#include <cmath>
#include <limits>
#include <vector>

namespace forge {

namespace {

// One second-order section in transposed direct form II.
struct Section {
    // Coefficients with the leading denominator term already divided out; a1 and a2 are subtracted
    // in Process.
    double b0, b1, b2, a1, a2;
    // Filter state carried from one sample to the next; a fresh Section starts from silence.
    double z1 = 0.0, z2 = 0.0;
    double Process(double x) {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// The K-weighting curve (a high shelf for the head, then a high-pass),
// designed for any sample rate from its analogue prototype.
struct KWeighting {
    // k = tan(pi·f0/rate) maps each section's corner frequency onto the given sample rate, so the
    // one design serves any rate.
    explicit KWeighting(int sampleRate) {
        const double pi = 3.14159265358979323846;
        {
            const double f0 = 1681.974450955533;
            const double gainDb = 3.999843853973347;
            const double q = 0.7071752369554196;
            const double k = std::tan(pi * f0 / sampleRate);
            const double vh = std::pow(10.0, gainDb / 20.0);
            const double vb = std::pow(vh, 0.4996667741545416);
            const double a0 = 1.0 + k / q + k * k;
            shelf = {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                     2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
        }
        {
            const double f0 = 38.13547087602444;
            const double q = 0.5003270373238773;
            const double k = std::tan(pi * f0 / sampleRate);
            const double a0 = 1.0 + k / q + k * k;
            highPass = {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
        }
    }
    // Shelf first, then high-pass. The state belongs to one channel, so each channel needs its own
    // KWeighting.
    double Process(double x) { return highPass.Process(shelf.Process(x)); }

    Section shelf{};
    Section highPass{};
};

// Example: a mean square of 1 gives -0.691, and zero gives negative infinity through log10.
double ToLufs(double meanSquare) { return -0.691 + 10.0 * std::log10(meanSquare); }

}  // namespace

double IntegratedLoudness(const float* left, const float* right, std::size_t frames, int sampleRate) {
    constexpr double kNoBlocks = -std::numeric_limits<double>::infinity();
    if (left == nullptr || right == nullptr || sampleRate <= 0) {
        return kNoBlocks;
    }
    // Energy per 100 ms step; a block is four consecutive steps.
    const std::size_t step = static_cast<std::size_t>(sampleRate) / 10;
    // Rates below 10 give a zero-frame step that could never fill.
    if (step == 0) {
        return kNoBlocks;
    }
    KWeighting weightLeft(sampleRate);
    KWeighting weightRight(sampleRate);
    std::vector<double> stepEnergy;
    stepEnergy.reserve(frames / step + 1);
    double energy = 0.0;
    std::size_t filled = 0;
    // Example at 48000 Hz: a step is 4800 frames, and any frames after the last full step are
    // dropped.
    for (std::size_t i = 0; i < frames; ++i) {
        const double l = weightLeft.Process(left[i]);
        const double r = weightRight.Process(right[i]);
        energy += l * l + r * r;
        if (++filled == step) {
            stepEnergy.push_back(energy);
            energy = 0.0;
            filled = 0;
        }
    }
    std::vector<double> blocks;
    // Blocks overlap by three steps, so 10 steps give 7 blocks. Under four steps there are no
    // blocks, and the gate below returns negative infinity.
    for (std::size_t s = 3; s < stepEnergy.size(); ++s) {
        const double sum = stepEnergy[s - 3] + stepEnergy[s - 2] + stepEnergy[s - 1] + stepEnergy[s];
        blocks.push_back(sum / static_cast<double>(4 * step));
    }
    // A block passes when its ToLufs value is above -70; adding 0.691 undoes ToLufs' offset.
    const double absoluteGate = std::pow(10.0, (-70.0 + 0.691) / 10.0);
    double sum = 0.0;
    std::size_t count = 0;
    for (double block : blocks) {
        if (block > absoluteGate) {
            sum += block;
            ++count;
        }
    }
    if (count == 0) {
        return kNoBlocks;
    }
    // One tenth of the mean energy of the blocks that passed the absolute gate, which is 10 dB
    // below their loudness.
    const double relativeGate = sum / static_cast<double>(count) * std::pow(10.0, -10.0 / 10.0);
    sum = 0.0;
    count = 0;
    for (double block : blocks) {
        if (block > absoluteGate && block > relativeGate) {
            sum += block;
            ++count;
        }
    }
    // count is at least one here, because the largest passing block is at least their mean, and so
    // above the relative gate.
    return ToLufs(sum / static_cast<double>(count));
}

double UngatedLoudness(const float* left, const float* right, std::size_t frames, int sampleRate) {
    if (left == nullptr || right == nullptr || sampleRate <= 0 || frames == 0) {
        return -std::numeric_limits<double>::infinity();
    }
    KWeighting weightLeft(sampleRate);
    KWeighting weightRight(sampleRate);
    double energy = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double l = weightLeft.Process(left[i]);
        const double r = weightRight.Process(right[i]);
        energy += l * l + r * r;
    }
    // The mean over every frame with no gating, so silence and quiet passages pull the result
    // down.
    return ToLufs(energy / static_cast<double>(frames));
}

}  // namespace forge
