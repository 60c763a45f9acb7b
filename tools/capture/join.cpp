/*
 * Joins the video parts of one segmented capture into a single file by copying their encoded
 * packets without re-encoding. OpenPart opens each path and reads its stamp. CheckParts then
 * requires the codec the output container takes, stamps and encoder set-up matching the first
 * part, no duplicates, each part's frames as its number assigns, ascending order and no gaps.
 * RunJoin opens a writer with the first part's codec parameters and a stamp rewritten as a
 * one-part capture, and CopyPart shifts each part's packet times by its start within the range.
 * Refusals exit 2, write failures 1 and an interruption 130.
 */
#include "capture/join.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/av_error.h"
#include "capture/part_stamp.h"
#include "capture/progress.h"
#include "capture/soundtrack.h"
#include "capture/video_writer.h"
#include "platform/show_files.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace capture {

namespace {

constexpr const char* kProgram = "morvendel8-capture";

// One part, opened for reading, with its stamp.
struct Part {
    std::string path;
    AVFormatContext* format = nullptr;
    // Stays negative when av_find_best_stream finds no video stream, which OpenPart refuses.
    int video = -1;  // the video stream's index
    PartStamp stamp;

    // Not copyable, so each Part's format context is closed once, by its own destructor.
    Part() = default;
    Part(const Part&) = delete;
    Part& operator=(const Part&) = delete;
    ~Part() { avformat_close_input(&format); }

    // Valid only after OpenPart succeeded, which guarantees a non-negative video index.
    const AVCodecParameters& Video() const { return *format->streams[video]->codecpar; }
};

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// Reads a part's header and stamp; false with a message naming it.
bool OpenPart(const std::string& path, Part& part, std::string& error) {
    part.path = path;
    const int status = avformat_open_input(&part.format, path.c_str(), nullptr, nullptr);
    if (status < 0) {
        error = Quoted(path) + " is not a part of a capture: " + AvError(status);
        return false;
    }
    part.video = av_find_best_stream(part.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVDictionary* tags = part.format->metadata;
    // ReadStamp looks tags up by name through this lambda; an absent tag gives nullopt.
    const std::optional<PartStamp> stamp = ReadStamp([tags](const char* name) -> std::optional<std::string> {
        const AVDictionaryEntry* entry = av_dict_get(tags, name, nullptr, 0);
        return entry == nullptr ? std::nullopt : std::optional<std::string>(entry->value);
    });
    // A file lacking either a video stream or a readable stamp is refused as not a part.
    if (part.video < 0 || !stamp) {
        error = Quoted(path) + " is not a part made by " + kProgram + " --segment: it lacks a part's tags";
        return false;
    }
    part.stamp = *stamp;
    return true;
}

std::string CodecName(AVCodecID id) { return avcodec_get_name(id); }

std::string Size(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

// What differs between `part` and the first part that makes them parts of
// different captures; empty when nothing does.
std::string Difference(const Part& part, const Part& first) {
    const PartStamp& a = part.stamp;
    const PartStamp& b = first.stamp;
    const auto differs = [&](const char* what, const std::string& mine, const std::string& theirs) {
        return Quoted(part.path) + " differs from " + Quoted(first.path) + " in its " + what + ": " + mine +
               ", not " + theirs;
    };
    // Checks run in a fixed order and only the first difference is reported: maker, size, rate,
    // codec, encoding, pixel options, capture, then encoder set-up.
    if (a.tool != b.tool) {
        return differs("maker", a.tool, b.tool);
    }
    // The stamp's size and the stream's size must both agree, but the message shows the streams'.
    if (a.width != b.width || a.height != b.height || part.Video().width != first.Video().width ||
        part.Video().height != first.Video().height) {
        return differs("frame size", Size(part.Video().width, part.Video().height),
                       Size(first.Video().width, first.Video().height));
    }
    if (a.fps != b.fps) {
        return differs("frame rate", std::to_string(a.fps) + " fps", std::to_string(b.fps) + " fps");
    }
    if (part.Video().codec_id != first.Video().codec_id) {
        return differs("codec", CodecName(part.Video().codec_id), CodecName(first.Video().codec_id));
    }
    if (a.encoding != b.encoding) {
        return differs("encoding", a.encoding, b.encoding);
    }
    if (a.pixels != b.pixels) {
        return differs("pixel options", a.pixels, b.pixels);
    }
    // Parts of two captures over different ranges or split into different counts are refused even
    // when otherwise alike.
    if (a.from != b.from || a.to != b.to || a.frames != b.frames || a.parts != b.parts) {
        return differs("capture",
                       "part of " + std::to_string(a.parts) + " of " + std::to_string(a.from) + "-" +
                           std::to_string(a.to) + " ms",
                       "part of " + std::to_string(b.parts) + " of " + std::to_string(b.from) + "-" +
                           std::to_string(b.to) + " ms");
    }
    const AVCodecParameters& mine = part.Video();
    const AVCodecParameters& theirs = first.Video();
    // Extradata must match byte for byte, because the joined file is opened with only the first
    // part's codec parameters.
    if (mine.extradata_size != theirs.extradata_size ||
        (mine.extradata_size > 0 &&
         std::memcmp(mine.extradata, theirs.extradata, static_cast<std::size_t>(mine.extradata_size)) != 0)) {
        return differs("encoder's set-up", "its own", "the first part's");
    }
    return {};
}

std::string PartName(int part, int parts) {
    return "part " + std::to_string(part) + "/" + std::to_string(parts);
}

// The parts must be parts 1 … N of one capture, in that order, each once, and
// made into the container --out asks for.
bool CheckParts(const std::vector<std::unique_ptr<Part>>& parts, bool lossless, std::string& error) {
    const Part& first = *parts.front();
    // A Matroska --out takes FFV1 parts; any other container takes H.264.
    const AVCodecID wanted = lossless ? AV_CODEC_ID_FFV1 : AV_CODEC_ID_H264;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const Part& part = *parts[i];
        const PartStamp& stamp = part.stamp;
        if (part.Video().codec_id != wanted) {
            error = Quoted(part.path) + " holds " + CodecName(part.Video().codec_id) + " video, but an " +
                    (lossless ? ".mkv" : ".mp4") + " --out is joined from parts in " + CodecName(wanted);
            return false;
        }
        // The first part compared with itself gives an empty string and passes.
        error = Difference(part, first);
        if (!error.empty()) {
            return false;
        }
        const std::string name = Quoted(part.path) + " (" + PartName(stamp.part, stamp.parts) + ")";
        // The order check below uses <, which lets equal numbers through, so duplicates are caught
        // here.
        for (std::size_t j = 0; j < i; ++j) {
            if (parts[j]->stamp.part == stamp.part) {
                error = name + " overlaps " + Quoted(parts[j]->path) + ": both are " +
                        PartName(stamp.part, stamp.parts);
                return false;
            }
        }
        // A part must hold exactly the frames frames.Part assigns to its number out of parts.
        if (stamp.partFrames != stamp.frames.Part(stamp.part, stamp.parts)) {
            error = name + " holds frames " + std::to_string(stamp.partFrames.first) + "-" +
                    std::to_string(stamp.partFrames.end) + ", which are not its part's";
            return false;
        }
    }
    // Each part once: now in order, and none left out.
    for (std::size_t i = 1; i < parts.size(); ++i) {
        if (parts[i]->stamp.part < parts[i - 1]->stamp.part) {
            error = Quoted(parts[i]->path) + " (" + PartName(parts[i]->stamp.part, first.stamp.parts) +
                    ") is out of order: it comes after " + Quoted(parts[i - 1]->path) + " (" +
                    PartName(parts[i - 1]->stamp.part, first.stamp.parts) + ")";
            return false;
        }
    }
    // With numbers unique and ascending, index i must hold part i+1. Parts 1, 2, 4 of 4 fail at
    // index 2 with part 3/4 missing before the third path; parts 1, 2 of 3 fail at index 2 with
    // part 3/3 missing after the last path.
    for (std::size_t i = 0; i < static_cast<std::size_t>(first.stamp.parts); ++i) {
        const int expected = static_cast<int>(i) + 1;
        if (i >= parts.size() || parts[i]->stamp.part != expected) {
            error = PartName(expected, first.stamp.parts) + " is missing" +
                    (i < parts.size() ? " before " + Quoted(parts[i]->path)
                                      : " after " + Quoted(parts.back()->path));
            return false;
        }
    }
    return true;
}

// Copies a part's video packets into the writer, their times moved to where
// the part starts in the range. The count of frames copied goes to `copied`.
bool CopyPart(Part& part, VideoWriter& writer, std::int64_t offset, std::int64_t& copied,
              ProgressBar& progress, std::int64_t& done, const std::function<bool()>& interrupted,
              std::string& error) {
    AVPacket* packet = av_packet_alloc();
    if (packet == nullptr) {
        error = "out of memory joining the parts";
        return false;
    }
    const AVRational from = part.format->streams[part.video]->time_base;
    // Output time counts frames: in a base of 1/fps one tick is one frame, hence a duration of 1.
    const AVRational to{1, part.stamp.fps};
    bool ok = true;
    int status = 0;
    // After an interruption status keeps the previous read's result, so the end-of-file check
    // below also tests interrupted().
    while (ok && !interrupted() && (status = av_read_frame(part.format, packet)) >= 0) {
        if (packet->stream_index == part.video) {
            // A packet without a time keeps AV_NOPTS_VALUE instead of being shifted.
            if (packet->pts != AV_NOPTS_VALUE) {
                // At 50 fps with a stream base of 1/1000, pts 40 rescales to 2, and an offset of
                // 500 makes it 502.
                packet->pts = av_rescale_q(packet->pts, from, to) + offset;
            }
            if (packet->dts != AV_NOPTS_VALUE) {
                packet->dts = av_rescale_q(packet->dts, from, to) + offset;
            }
            packet->duration = 1;
            ok = writer.WritePacket(packet, error);
            ++copied;
            progress.Update(++done);
        }
        // Packets of other streams are dropped; the writer gets its sound from the music passed to
        // OpenCopy.
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    // A complete read ends with AVERROR_EOF; any other negative status is a read error.
    if (ok && !interrupted() && status != AVERROR_EOF) {
        error = "cannot read " + Quoted(part.path) + ": " + AvError(status);
        ok = false;
    }
    return ok;
}

int Refuse(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
    // Exit code 2 marks a refusal, apart from 1 for a failed write and 130 for an interruption.
    return 2;
}

}  // namespace

int RunJoin(const CaptureOptions& o, const std::function<bool()>& interrupted) {
    const bool lossless = ContainerOf(o.out) == Container::Matroska;
    std::vector<std::unique_ptr<Part>> parts;
    std::string error;
    for (const std::string& path : o.parts) {
        if (path == o.out) {
            return Refuse("--out " + Quoted(o.out) + " is one of the parts");
        }
        parts.push_back(std::make_unique<Part>());
        if (!OpenPart(path, *parts.back(), error)) {
            return Refuse(error);
        }
    }
    if (!CheckParts(parts, lossless, error)) {
        return Refuse(error);
    }

    const PartStamp& first = parts.front()->stamp;
    std::vector<std::int16_t> music;
    // A missing or unreadable music file only warns, and the join goes on without sound.
    if (!LoadMusic(kMusicFile, music, error)) {
        std::fprintf(stderr, "%s: warning: %s; the video will have no sound\n", kProgram, error.c_str());
    }
    // The joined file is stamped as part 1 of 1 spanning the whole range, so it reads as one whole
    // capture.
    PartStamp joined = first;
    joined.part = 1;
    joined.parts = 1;
    joined.partFrames = first.frames;
    VideoSettings settings;
    settings.lossless = lossless;
    settings.tags = StampTags(joined);
    const VideoLayout layout{first.width, first.height,       first.fps,
                             0,           first.frames.first, first.frames.Count()};
    VideoWriter writer;
    if (!writer.OpenCopy(o.out, layout, settings, &parts.front()->Video(), &music, error)) {
        std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
        return 1;
    }
    // One bar over the whole range, advanced through done, which every part's copy shares.
    ProgressBar progress("join", first.frames.Count(), "frames");
    std::int64_t done = 0;
    for (const auto& part : parts) {
        std::int64_t copied = 0;
        // Offset in frames from the range's start: a part whose frames start at 1500 in a range
        // from 1000 is placed 500 frames into the joined file.
        const std::int64_t offset = part->stamp.partFrames.first - first.frames.first;
        if (!CopyPart(*part, writer, offset, copied, progress, done, interrupted, error)) {
            progress.Finish();
            std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
            return 1;
        }
        // CopyPart returns true when interrupted, so the interruption is caught here, after each
        // part.
        if (interrupted()) {
            progress.Finish();
            std::fprintf(stderr, "%s: interrupted: %s was not written\n", kProgram, o.out.c_str());
            return 130;
        }
        // A part with fewer packets than its stamped frame count is refused, naming both counts.
        if (copied != part->stamp.partFrames.Count()) {
            progress.Finish();
            return Refuse(Quoted(part->path) + " holds " + std::to_string(copied) + " frames, not the " +
                          std::to_string(part->stamp.partFrames.Count()) + " of its part: it was cut short");
        }
    }
    progress.Finish();
    // Close finishes the file; its failure still exits 1, although every packet was copied.
    if (!writer.Close(error)) {
        std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
        return 1;
    }
    std::printf("Joined %zu parts (%lld frames at %d fps, %d x %d) into %s\n", parts.size(),
                static_cast<long long>(first.frames.Count()), first.fps, first.width, first.height,
                o.out.c_str());
    return 0;
}

}  // namespace capture
