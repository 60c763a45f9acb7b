// A video file: pictures at a fixed rate and the show's music, both on one
// time line from the first frame. An MP4 holds H.264 (yuv420p, BT.709) and
// AAC; a Matroska master holds FFV1 (lossless RGB) and FLAC (the show's
// samples exactly). The file is written under a temporary name and takes its
// own name only when finished, so an existing file is never left half-written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct AVCodecParameters;
struct AVPacket;

namespace capture {

struct VideoLayout {
    int width = 0;
    int height = 0;
    int fps = 60;
    std::int64_t leadInFrames = 0;    // frames before the show's clock starts (loading screens): silent
    std::int64_t firstShowFrame = 0;  // the show's frame number of the first frame after the lead-in
    std::int64_t showFrames = 0;      // frames of the show that follow
};

// How the pictures are encoded, and the container's tags.
struct VideoSettings {
    bool lossless = false;  // Matroska with FFV1 and FLAC; otherwise MP4 with H.264 and AAC
    int crf = 18;           // H.264's constant rate factor, 0 … 51
    std::string preset = "superfast";
    std::vector<std::pair<std::string, std::string>> tags;  // name and value, in the container's metadata
};

class VideoWriter {
public:
    VideoWriter();
    ~VideoWriter();
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // Creates the file (under its temporary name) and its streams. With
    // `music` (not null, not empty: interleaved 16-bit stereo at 44.1 kHz, as
    // LoadMusic gives it) the sound follows the pictures: the music's first
    // sample plays with the show's frame 0. false with a reason when the file
    // cannot be made.
    bool Open(const std::string& path, const VideoLayout& layout, const VideoSettings& settings,
              const std::vector<std::int16_t>* music, std::string& error);

    // As Open, but the pictures are packets encoded elsewhere with these
    // parameters, copied as they are (WritePacket); `settings` chooses the
    // container and the sound's codec.
    bool OpenCopy(const std::string& path, const VideoLayout& layout, const VideoSettings& settings,
                  const AVCodecParameters* video, const std::vector<std::int16_t>* music, std::string& error);

    // The next picture: BGRA rows bottom-up, width × height.
    bool WriteFrame(const std::uint8_t* bgraBottomUp, std::string& error);

    // The next picture's packet (OpenCopy), its times counted in frames from
    // the file's first. The packet is left empty.
    bool WritePacket(AVPacket* packet, std::string& error);

    // Flushes the encoders, finishes the file, its sound as long as the
    // pictures written, and gives it its name.
    bool Close(std::string& error);

    // The encoders, the file and the sound's progress; opaque outside the
    // writer's own source.
    struct State;

private:
    std::unique_ptr<State> state_;
};

// The name a file is written under until it is finished: beside it, with the
// process's id, so that parts run at once never share one.
std::string TemporaryPathFor(const std::string& path);

}  // namespace capture
