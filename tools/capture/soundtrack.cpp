/*
 * Decodes the show's music and maps sample frames of the video's time line onto it. SoundFramesFor
 * turns picture counts into sample-frame counts. The constructor derives the total, the lead-in
 * and the music's start from the layout. Both Fill overloads share the same index mapping and give
 * silence outside the music. music_ is a reference, so the decoded vector must outlive the
 * Soundtrack.
 */
#include "capture/soundtrack.h"

#include "platform/files.h"

namespace capture {

bool LoadMusic(const std::string& path, std::vector<std::int16_t>& samples, std::string& error) {
    samples.clear();
    std::vector<std::uint8_t> bytes;
    if (!platform::ReadWholeFile(path.c_str(), bytes)) {
        error = "cannot read the music '" + path + "'";
        return false;
    }
    samples = platform::DecodeMp3(bytes.data(), bytes.size());
    if (samples.empty()) {
        error = "no sound could be decoded from the music '" + path + "'";
        return false;
    }
    return true;
}

std::int64_t SoundFramesFor(std::int64_t videoFrames, int fps) {
    // Rounds to nearest, halves up: 1 frame at 24 fps is 1837.5 exactly, and (88200 + 24) / 48
    // gives 1838.
    return (2 * videoFrames * kAudioRate + fps) / (2 * static_cast<std::int64_t>(fps));
}

Soundtrack::Soundtrack(const std::vector<std::int16_t>& music, const VideoLayout& layout)
    : music_(music),
      total_(SoundFramesFor(layout.leadInFrames + layout.showFrames, layout.fps)),
      leadIn_(SoundFramesFor(layout.leadInFrames, layout.fps)),
      musicStart_(SoundFramesFor(layout.firstShowFrame, layout.fps)) {}

void Soundtrack::Fill(std::int64_t position, int count, std::int16_t* stereo) const {
    const std::int64_t musicFrames = static_cast<std::int64_t>(music_.size() / platform::kMp3OutputChannels);
    for (int i = 0; i < count; ++i) {
        const std::int64_t at = position + i;
        // Position leadIn_ plays music frame musicStart_, and every later position follows on from
        // it. E.g. with leadIn_ 1470 and musicStart_ 0, position 1470 plays music frame 0.
        const std::int64_t index = musicStart_ + (at - leadIn_);
        const bool playing = at >= leadIn_ && index >= 0 && index < musicFrames;
        const std::size_t sample = static_cast<std::size_t>(index) * platform::kMp3OutputChannels;
        stereo[2 * i] = playing ? music_[sample] : std::int16_t{0};
        stereo[2 * i + 1] = playing ? music_[sample + 1] : std::int16_t{0};
    }
}

void Soundtrack::Fill(std::int64_t position, int count, float* left, float* right) const {
    const std::int64_t musicFrames = static_cast<std::int64_t>(music_.size() / platform::kMp3OutputChannels);
    for (int i = 0; i < count; ++i) {
        const std::int64_t at = position + i;
        const std::int64_t index = musicStart_ + (at - leadIn_);
        // Gives silence before the lead-in ends and outside the decoded music.
        if (at < leadIn_ || index < 0 || index >= musicFrames) {
            left[i] = right[i] = 0.0f;
            continue;
        }
        const std::size_t sample = static_cast<std::size_t>(index) * platform::kMp3OutputChannels;
        // Dividing by 32768 maps -32768…32767 into [-1, 1).
        left[i] = static_cast<float>(music_[sample]) / 32768.0f;
        right[i] = static_cast<float>(music_[sample + 1]) / 32768.0f;
    }
}

}  // namespace capture
