/*
 * Decodes a music file's best audio stream and resamples it to stereo planar floats at kAudioRate,
 * collecting the samples in a MusicSamples. Steps: open and probe the file, open a decoder for the
 * stream, build a resampler from the decoder's layout, format and rate, then feed packets through
 * decoder and resampler until the file ends or enough frames are in. Each FFmpeg object is owned
 * by a unique_ptr with a small deleter, so every early return releases what was already opened.
 */
#include "capture/music_source.h"

#include "capture/av_error.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <memory>

namespace capture {

namespace {

// Deleters for unique_ptr: FFmpeg's free and close functions take the address of the pointer, so
// each one passes a local copy's address.
struct FormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ResamplerFreer {
    void operator()(SwrContext* context) const { swr_free(&context); }
};

}  // namespace

bool DecodeMusic(const std::string& path, std::size_t maxFrames, MusicSamples& samples, std::string& error) {
    // Reset first: every false return happens before anything is appended, or when nothing was, so
    // a failure always leaves `samples` empty.
    samples = MusicSamples{};
    AVFormatContext* rawFormat = nullptr;
    int status = avformat_open_input(&rawFormat, path.c_str(), nullptr, nullptr);
    if (status < 0) {
        error = "cannot open the music '" + path + "': " + AvError(status);
        return false;
    }
    std::unique_ptr<AVFormatContext, FormatCloser> format(rawFormat);
    if ((status = avformat_find_stream_info(format.get(), nullptr)) < 0) {
        error = "cannot read the music '" + path + "': " + AvError(status);
        return false;
    }
    const AVCodec* decoderCodec = nullptr;
    // Takes the stream FFmpeg ranks best among the audio streams, with its decoder; any other
    // streams' packets are ignored in the read loop.
    const int streamIndex = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &decoderCodec, 0);
    if (streamIndex < 0 || decoderCodec == nullptr) {
        error = "no sound in the music '" + path + "'";
        return false;
    }
    std::unique_ptr<AVCodecContext, CodecFreer> decoder(avcodec_alloc_context3(decoderCodec));
    if (!decoder ||
        avcodec_parameters_to_context(decoder.get(), format->streams[streamIndex]->codecpar) < 0 ||
        (status = avcodec_open2(decoder.get(), decoderCodec, nullptr)) < 0) {
        error = "cannot decode the music '" + path + "'";
        return false;
    }

    SwrContext* rawResampler = nullptr;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    AVChannelLayout inputLayout{};
    // Some files leave the channel order unspecified; the resampler then gets the default layout
    // for the channel count, or stereo when even the count is unknown.
    if (decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || decoder->ch_layout.nb_channels <= 0) {
        av_channel_layout_default(&inputLayout,
                                  decoder->ch_layout.nb_channels > 0 ? decoder->ch_layout.nb_channels : 2);
    } else {
        av_channel_layout_copy(&inputLayout, &decoder->ch_layout);
    }
    status = swr_alloc_set_opts2(&rawResampler, &stereo, AV_SAMPLE_FMT_FLTP, kAudioRate, &inputLayout,
                                 decoder->sample_fmt, decoder->sample_rate, 0, nullptr);
    // The layout is released right after the resampler is set up, whatever the status, and before
    // any return.
    av_channel_layout_uninit(&inputLayout);
    std::unique_ptr<SwrContext, ResamplerFreer> resampler(rawResampler);
    if (status < 0 || (status = swr_init(resampler.get())) < 0) {
        error = "cannot convert the music '" + path + "': " + AvError(status);
        return false;
    }

    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    if (!packet || !frame) {
        error = "out of memory decoding the music";
        return false;
    }
    // Scratch output buffers, grown in `append` when a call can yield more than they hold and
    // reused for every frame.
    std::vector<float> left(4096);
    std::vector<float> right(4096);
    auto append = [&](const std::uint8_t** input, int inputFrames) {
        // The most frames this call can give back, counting what the resampler still buffers; with
        // no input it is just that buffered amount.
        const int room = swr_get_out_samples(resampler.get(), inputFrames);
        if (room <= 0) {
            return;
        }
        if (left.size() < static_cast<std::size_t>(room)) {
            left.resize(static_cast<std::size_t>(room));
            right.resize(static_cast<std::size_t>(room));
        }
        std::uint8_t* output[2] = {reinterpret_cast<std::uint8_t*>(left.data()),
                                   reinterpret_cast<std::uint8_t*>(right.data())};
        const int made = swr_convert(resampler.get(), output, room, input, inputFrames);
        if (made > 0) {
            samples.left.insert(samples.left.end(), left.begin(), left.begin() + made);
            samples.right.insert(samples.right.end(), right.begin(), right.begin() + made);
        }
    };
    auto drain = [&]() {
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            // The cast is needed because C++ does not convert uint8_t** to const uint8_t**
            // implicitly.
            append(const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
            av_frame_unref(frame.get());
        }
    };

    bool ended = false;
    // Checked once per packet, so the last packet can push past `maxFrames`; the excess is cut off
    // further down.
    while (!ended && samples.Frames() < maxFrames) {
        status = av_read_frame(format.get(), packet.get());
        if (status < 0) {
            ended = true;
            // A null packet puts the decoder in flush mode, so the following drain returns its
            // last frames.
            avcodec_send_packet(decoder.get(), nullptr);
        } else if (packet->stream_index == streamIndex) {
            avcodec_send_packet(decoder.get(), packet.get());  // a damaged packet is skipped
        }
        av_packet_unref(packet.get());
        drain();
    }
    if (ended) {
        // Runs only when the file ran out; stopping at `maxFrames` already has enough and leaves
        // the rest unflushed.
        append(nullptr, 0);  // what the resampler still holds
    }
    // Example: maxFrames 44100 with 45000 frames decoded keeps the first 44100 in both channels.
    if (samples.Frames() > maxFrames) {
        samples.left.resize(maxFrames);
        samples.right.resize(maxFrames);
    }
    // A request for zero frames succeeds with empty samples.
    if (samples.Frames() == 0 && maxFrames > 0) {
        error = "no sound could be decoded from the music '" + path + "'";
        return false;
    }
    return true;
}

}  // namespace capture
