#include "capture/video_writer.h"

#include "capture/av_error.h"
#include "capture/soundtrack.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

namespace capture {

std::string TemporaryPathFor(const std::string& path) {
    return path + "." + std::to_string(static_cast<long>(getpid())) + ".tmp";
}

struct VideoWriter::State {
    std::string path;       // the file's own name
    std::string writingTo;  // its temporary name while it is written; removed on failure
    VideoLayout layout;
    VideoSettings settings;
    bool copying = false;             // pictures come as packets (OpenCopy)
    std::optional<Soundtrack> music;  // none: a video without sound
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* sound = nullptr;
    AVPacket* packet = nullptr;
    bool headerWritten = false;
    bool finished = false;
    std::int64_t framesWritten = 0;
    std::int64_t audioWritten = 0;  // sample frames from the file's start

    ~State() {
        sws_freeContext(scaler);
        av_frame_free(&picture);
        av_frame_free(&sound);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (format != nullptr) {
            if (format->pb != nullptr) {
                avio_closep(&format->pb);
            }
            avformat_free_context(format);
        }
        if (!finished && !writingTo.empty()) {
            std::remove(writingTo.c_str());  // no half-written video is left behind
        }
    }

    // Hands every packet the encoder has ready to the muxer.
    bool Drain(AVCodecContext* codec, AVStream* stream, std::string& error) {
        for (;;) {
            const int status = avcodec_receive_packet(codec, packet);
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) {
                return true;
            }
            if (status < 0) {
                error = "encoding failed: " + AvError(status);
                return false;
            }
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            const int written = av_interleaved_write_frame(format, packet);
            if (written < 0) {
                error = "cannot write '" + path + "': " + AvError(written);
                return false;
            }
        }
    }

    bool Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame, std::string& error) {
        const int status = avcodec_send_frame(codec, frame);
        if (status < 0 && status != AVERROR_EOF) {
            error = "encoding failed: " + AvError(status);
            return false;
        }
        return Drain(codec, stream, error);
    }

    // Encodes the sound up to `until` sample frames; a short last frame only at the end.
    bool WriteSoundUntil(std::int64_t until, bool last, std::string& error) {
        if (audio == nullptr) {
            return true;
        }
        until = std::min(until, music->Frames());
        const std::int64_t frameSize = audio->frame_size > 0 ? audio->frame_size : 1024;
        while (audioWritten + frameSize <= until || (last && audioWritten < until)) {
            const int count = static_cast<int>(std::min(frameSize, until - audioWritten));
            if (av_frame_make_writable(sound) < 0) {
                error = "out of memory encoding the sound";
                return false;
            }
            sound->nb_samples = count;
            if (audio->sample_fmt == AV_SAMPLE_FMT_S16) {
                music->Fill(audioWritten, count, reinterpret_cast<std::int16_t*>(sound->data[0]));
            } else {
                music->Fill(audioWritten, count, reinterpret_cast<float*>(sound->data[0]),
                            reinterpret_cast<float*>(sound->data[1]));
            }
            sound->pts = audioWritten;
            audioWritten += count;
            if (!Encode(audio, audioStream, sound, error)) {
                return false;
            }
        }
        return true;
    }
};

VideoWriter::VideoWriter() = default;
VideoWriter::~VideoWriter() = default;

namespace {

// H.264 (preferably through x264) in yuv420p, tagged limited-range BT.709, a
// key frame every two seconds for seeking; or FFV1 for the lossless master.
bool OpenVideoEncoder(VideoWriter::State& s, std::string& error);
// The video stream of pictures copied from another file.
bool AddCopiedVideo(VideoWriter::State& s, const AVCodecParameters* video, std::string& error);
// AAC at 192 kbit/s, or FLAC, with a reusable frame for the sound's samples.
bool OpenAudioEncoder(VideoWriter::State& s, std::string& error);
// The picture frame the encoder takes and, for H.264, the BGRA-to-yuv420p converter.
bool MakePictureConverter(VideoWriter::State& s, std::string& error);
// Opens the file under its temporary name and writes the container's header.
bool StartFile(VideoWriter::State& s, const std::string& path, std::string& error);

// The container for the settings, with the settings' tags.
bool MakeContainer(VideoWriter::State& s, const VideoLayout& layout, const VideoSettings& settings,
                   const std::vector<std::int16_t>* music, std::string& error) {
    s.layout = layout;
    s.settings = settings;
    if (music != nullptr && !music->empty()) {
        s.music.emplace(*music, layout);
    }
    const char* container = settings.lossless ? "matroska" : "mp4";
    const int status = avformat_alloc_output_context2(&s.format, nullptr, container, nullptr);
    if (status < 0 || s.format == nullptr) {
        error = std::string("cannot make ") + (settings.lossless ? "a Matroska file" : "an MP4") + ": " +
                AvError(status);
        return false;
    }
    for (const auto& [name, value] : settings.tags) {
        av_dict_set(&s.format->metadata, name.c_str(), value.c_str(), 0);
    }
    return true;
}

}  // namespace

bool VideoWriter::Open(const std::string& path, const VideoLayout& layout, const VideoSettings& settings,
                       const std::vector<std::int16_t>* music, std::string& error) {
    state_ = std::make_unique<State>();
    State& s = *state_;
    return MakeContainer(s, layout, settings, music, error) && OpenVideoEncoder(s, error) &&
           (!s.music || OpenAudioEncoder(s, error)) && MakePictureConverter(s, error) &&
           StartFile(s, path, error);
}

bool VideoWriter::OpenCopy(const std::string& path, const VideoLayout& layout, const VideoSettings& settings,
                           const AVCodecParameters* video, const std::vector<std::int16_t>* music,
                           std::string& error) {
    state_ = std::make_unique<State>();
    State& s = *state_;
    s.copying = true;
    return MakeContainer(s, layout, settings, music, error) && AddCopiedVideo(s, video, error) &&
           (!s.music || OpenAudioEncoder(s, error)) && StartFile(s, path, error);
}

namespace {

// Encoders write their headers once into the container when it asks for that.
void UseGlobalHeaderIfAsked(const AVFormatContext* format, AVCodecContext* codec) {
    if ((format->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
}

// A stream in the file and an encoder context for `codec`, named in the
// message when this FFmpeg lacks it.
bool AddStream(VideoWriter::State& s, const AVCodec* codec, const char* name, AVStream*& stream,
               AVCodecContext*& context, std::string& error) {
    if (codec == nullptr) {
        error = std::string("this FFmpeg has no ") + name + " encoder";
        return false;
    }
    stream = avformat_new_stream(s.format, nullptr);
    context = avcodec_alloc_context3(codec);
    if (stream == nullptr || context == nullptr) {
        error = "out of memory making the video";
        return false;
    }
    return true;
}

// Starts the video encoder with `options` (freed here) and gives the stream
// its parameters and rates.
bool StartVideoEncoder(VideoWriter::State& s, const AVCodec* codec, AVDictionary*& options, const char* name,
                       std::string& error) {
    const int status = avcodec_open2(s.video, codec, &options);
    av_dict_free(&options);
    if (status < 0) {
        error = std::string("cannot start the ") + name + " encoder: " + AvError(status);
        return false;
    }
    avcodec_parameters_from_context(s.videoStream->codecpar, s.video);
    s.videoStream->time_base = s.video->time_base;
    s.videoStream->avg_frame_rate = AVRational{s.layout.fps, 1};
    s.videoStream->r_frame_rate = AVRational{s.layout.fps, 1};
    return true;
}

// FFV1 version 3 with a checksum on every slice, in slices coded on all
// cores, from the frame's BGR without its alpha.
bool OpenLosslessEncoder(VideoWriter::State& s, std::string& error) {
    const VideoLayout& layout = s.layout;
    if (!AddStream(s, avcodec_find_encoder(AV_CODEC_ID_FFV1), "FFV1", s.videoStream, s.video, error)) {
        return false;
    }
    s.video->width = layout.width;
    s.video->height = layout.height;
    s.video->pix_fmt = AV_PIX_FMT_0RGB32;  // B, G, R and an unused byte, as GL reads them
    s.video->time_base = AVRational{1, layout.fps};
    s.video->framerate = AVRational{layout.fps, 1};
    s.video->gop_size = std::max(1, layout.fps);  // every second starts afresh: a place to cut and seek
    s.video->level = 3;
    s.video->thread_count = 0;  // as many as there are cores
    UseGlobalHeaderIfAsked(s.format, s.video);
    AVDictionary* videoOptions = nullptr;
    av_dict_set(&videoOptions, "slicecrc", "1", 0);
    av_dict_set(&videoOptions, "slices", "16", 0);
    return StartVideoEncoder(s, s.video->codec, videoOptions, "FFV1", error);
}

bool OpenVideoEncoder(VideoWriter::State& s, std::string& error) {
    if (s.settings.lossless) {
        return OpenLosslessEncoder(s, error);
    }
    const VideoLayout& layout = s.layout;
    const AVCodec* libx264 = avcodec_find_encoder_by_name("libx264");
    const AVCodec* videoCodec = libx264 != nullptr ? libx264 : avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!AddStream(s, videoCodec, "H.264", s.videoStream, s.video, error)) {
        return false;
    }
    s.video->width = layout.width;
    s.video->height = layout.height;
    s.video->pix_fmt = AV_PIX_FMT_YUV420P;
    s.video->time_base = AVRational{1, layout.fps};
    s.video->framerate = AVRational{layout.fps, 1};
    s.video->gop_size = std::max(1, layout.fps * 2);
    s.video->color_range = AVCOL_RANGE_MPEG;
    s.video->colorspace = AVCOL_SPC_BT709;
    s.video->color_primaries = AVCOL_PRI_BT709;
    s.video->color_trc = AVCOL_TRC_BT709;
    UseGlobalHeaderIfAsked(s.format, s.video);
    AVDictionary* videoOptions = nullptr;
    av_dict_set(&videoOptions, "preset", s.settings.preset.c_str(), 0);
    av_dict_set(&videoOptions, "crf", std::to_string(s.settings.crf).c_str(), 0);
    return StartVideoEncoder(s, videoCodec, videoOptions, "H.264", error);
}

bool AddCopiedVideo(VideoWriter::State& s, const AVCodecParameters* video, std::string& error) {
    s.videoStream = avformat_new_stream(s.format, nullptr);
    s.packet = av_packet_alloc();
    if (s.videoStream == nullptr || s.packet == nullptr ||
        avcodec_parameters_copy(s.videoStream->codecpar, video) < 0) {
        error = "out of memory making the video";
        return false;
    }
    s.videoStream->codecpar->codec_tag = 0;  // the container chooses its own
    s.videoStream->time_base = AVRational{1, s.layout.fps};
    s.videoStream->avg_frame_rate = AVRational{s.layout.fps, 1};
    s.videoStream->r_frame_rate = AVRational{s.layout.fps, 1};
    return true;
}

bool OpenAudioEncoder(VideoWriter::State& s, std::string& error) {
    // FLAC keeps the show's 16-bit samples exactly; AAC takes them as floats.
    const bool flac = s.settings.lossless;
    const AVCodec* audioCodec = avcodec_find_encoder(flac ? AV_CODEC_ID_FLAC : AV_CODEC_ID_AAC);
    const char* name = flac ? "FLAC" : "AAC";
    if (!AddStream(s, audioCodec, name, s.audioStream, s.audio, error)) {
        return false;
    }
    const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    s.audio->sample_fmt = flac ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP;
    s.audio->sample_rate = kAudioRate;
    av_channel_layout_copy(&s.audio->ch_layout, &stereo);
    if (!flac) {
        s.audio->bit_rate = 192000;
    }
    s.audio->time_base = AVRational{1, kAudioRate};
    UseGlobalHeaderIfAsked(s.format, s.audio);
    const int status = avcodec_open2(s.audio, audioCodec, nullptr);
    if (status < 0) {
        error = std::string("cannot start the ") + name + " encoder: " + AvError(status);
        return false;
    }
    avcodec_parameters_from_context(s.audioStream->codecpar, s.audio);
    s.audioStream->time_base = s.audio->time_base;
    s.sound = av_frame_alloc();
    if (s.sound == nullptr) {
        error = "out of memory making the video";
        return false;
    }
    s.sound->format = s.audio->sample_fmt;
    av_channel_layout_copy(&s.sound->ch_layout, &stereo);
    s.sound->sample_rate = kAudioRate;
    s.sound->nb_samples = s.audio->frame_size > 0 ? s.audio->frame_size : 1024;
    if (av_frame_get_buffer(s.sound, 0) < 0) {
        error = "out of memory making the video";
        return false;
    }
    return true;
}

bool MakePictureConverter(VideoWriter::State& s, std::string& error) {
    const VideoLayout& layout = s.layout;
    s.picture = av_frame_alloc();
    s.packet = av_packet_alloc();
    if (s.picture == nullptr || s.packet == nullptr) {
        error = "out of memory making the video";
        return false;
    }
    s.picture->format = s.video->pix_fmt;
    s.picture->width = layout.width;
    s.picture->height = layout.height;
    if (av_frame_get_buffer(s.picture, 0) < 0) {
        error = "out of memory making the video";
        return false;
    }
    if (s.settings.lossless) {
        return true;  // FFV1 takes the frame's own bytes
    }
    s.scaler = sws_getContext(layout.width, layout.height, AV_PIX_FMT_BGRA, layout.width, layout.height,
                              AV_PIX_FMT_YUV420P, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    if (s.scaler == nullptr) {
        error = "cannot convert " + std::to_string(layout.width) + " x " + std::to_string(layout.height) +
                " pictures to yuv420p";
        return false;
    }
    // Full-range RGB to limited-range BT.709, as the streams are tagged.
    sws_setColorspaceDetails(s.scaler, sws_getCoefficients(SWS_CS_ITU709), 1,
                             sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);
    return true;
}

bool StartFile(VideoWriter::State& s, const std::string& path, std::string& error) {
    const std::string writingTo = TemporaryPathFor(path);
    int status = avio_open(&s.format->pb, writingTo.c_str(), AVIO_FLAG_WRITE);
    if (status < 0) {
        error = "cannot write '" + path + "': " + AvError(status);
        return false;
    }
    s.path = path;
    s.writingTo = writingTo;  // from here on a failure removes it
    // The MP4 muxer finds its file by name when it moves the index to the front.
    av_freep(&s.format->url);
    s.format->url = av_strdup(writingTo.c_str());
    AVDictionary* muxOptions = nullptr;
    if (!s.settings.lossless) {
        // Playable while it downloads; tags of its own only when there are some.
        av_dict_set(&muxOptions, "movflags",
                    s.settings.tags.empty() ? "+faststart" : "+faststart+use_metadata_tags", 0);
    }
    status = avformat_write_header(s.format, &muxOptions);
    av_dict_free(&muxOptions);
    if (status < 0) {
        error = "cannot write '" + path + "': " + AvError(status);
        return false;
    }
    s.headerWritten = true;
    return true;
}

}  // namespace

bool VideoWriter::WriteFrame(const std::uint8_t* bgraBottomUp, std::string& error) {
    State& s = *state_;
    if (av_frame_make_writable(s.picture) < 0) {
        error = "out of memory encoding the video";
        return false;
    }
    // GL's rows run bottom-up: start at the last row and step backwards.
    const int stride = s.layout.width * 4;
    const std::uint8_t* lastRow = bgraBottomUp + static_cast<std::size_t>(s.layout.height - 1) * stride;
    if (s.settings.lossless) {
        for (int y = 0; y < s.layout.height; ++y) {
            std::memcpy(s.picture->data[0] + static_cast<std::ptrdiff_t>(y) * s.picture->linesize[0],
                        lastRow - static_cast<std::ptrdiff_t>(y) * stride, static_cast<std::size_t>(stride));
        }
    } else {
        const std::uint8_t* source[1] = {lastRow};
        const int strides[1] = {-stride};
        sws_scale(s.scaler, source, strides, 0, s.layout.height, s.picture->data, s.picture->linesize);
    }
    s.picture->pts = s.framesWritten;
    ++s.framesWritten;
    if (!s.Encode(s.video, s.videoStream, s.picture, error)) {
        return false;
    }
    // The sound keeps pace: everything up to the end of this picture.
    return s.WriteSoundUntil(SoundFramesFor(s.framesWritten, s.layout.fps), false, error);
}

bool VideoWriter::WritePacket(AVPacket* packet, std::string& error) {
    State& s = *state_;
    av_packet_rescale_ts(packet, AVRational{1, s.layout.fps}, s.videoStream->time_base);
    packet->stream_index = s.videoStream->index;
    packet->pos = -1;
    const int written = av_interleaved_write_frame(s.format, packet);
    if (written < 0) {
        error = "cannot write '" + s.path + "': " + AvError(written);
        return false;
    }
    ++s.framesWritten;
    return s.WriteSoundUntil(SoundFramesFor(s.framesWritten, s.layout.fps), false, error);
}

bool VideoWriter::Close(std::string& error) {
    State& s = *state_;
    // As long as the pictures written, which is shorter than planned after an interruption.
    if (!s.WriteSoundUntil(SoundFramesFor(s.framesWritten, s.layout.fps), true, error)) {
        return false;
    }
    if (!s.copying && !s.Encode(s.video, s.videoStream, nullptr, error)) {
        return false;
    }
    if (s.audio != nullptr && !s.Encode(s.audio, s.audioStream, nullptr, error)) {
        return false;
    }
    int status = av_write_trailer(s.format);
    if (status < 0) {
        error = "cannot finish '" + s.path + "': " + AvError(status);
        return false;
    }
    status = avio_closep(&s.format->pb);
    if (status < 0) {
        error = "cannot finish '" + s.path + "': " + AvError(status);
        return false;
    }
    if (std::rename(s.writingTo.c_str(), s.path.c_str()) != 0) {
        error = "cannot name the finished video '" + s.path + "': " + std::strerror(errno);
        return false;
    }
    s.finished = true;
    return true;
}

}  // namespace capture
