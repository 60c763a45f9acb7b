/*
 * Writes a stereo 16-bit PCM WAV through libavformat with no encoder: Soundtrack::Fill writes raw
 * samples straight into each packet. WavFile owns the muxer, its I/O and the packet, and frees
 * them on every return. It also deletes the temporary file unless `finished` is set after the
 * final rename, so a failed write leaves nothing at the target path.
 */
#include "capture/sound_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "capture/av_error.h"
#include "capture/video_writer.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace capture {

namespace {

// The muxer, its file and the packet, freed however writing ends.
struct WavFile {
    AVFormatContext* format = nullptr;
    AVPacket* packet = nullptr;
    std::string writingTo;
    bool finished = false;
    ~WavFile() {
        // Frees the packet and closes the I/O before the context that holds it is freed.
        av_packet_free(&packet);
        if (format != nullptr) {
            if (format->pb != nullptr) {
                avio_closep(&format->pb);
            }
            avformat_free_context(format);
        }
        // writingTo is set only once the temporary name is chosen, so an earlier failure has no
        // file to remove.
        if (!finished && !writingTo.empty()) {
            std::remove(writingTo.c_str());
        }
    }
};

}  // namespace

bool WriteSoundFile(const std::string& path, const Soundtrack& track, std::int64_t frames,
                    const std::string& comment, std::string& error) {
    // 4096 frames of 4 bytes each make 16384-byte packets.
    constexpr int kChunk = 4096;  // sample frames a packet
    WavFile wav;
    int status = avformat_alloc_output_context2(&wav.format, nullptr, "wav", nullptr);
    AVStream* stream = status >= 0 ? avformat_new_stream(wav.format, nullptr) : nullptr;
    wav.packet = av_packet_alloc();
    if (stream == nullptr || wav.packet == nullptr) {
        // status may still be non-negative when only the stream or packet could not be made;
        // ENOMEM is reported then.
        error = "cannot make '" + path + "': " + AvError(status < 0 ? status : AVERROR(ENOMEM));
        return false;
    }
    // The samples go in as they are: no encoder, packets of PCM bytes.
    const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    stream->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
    stream->codecpar->sample_rate = kAudioRate;
    av_channel_layout_copy(&stream->codecpar->ch_layout, &stereo);
    stream->codecpar->bits_per_coded_sample = 16;
    // 2 channels × 2 bytes. At 44100 Hz the bit rate is 1,411,200.
    stream->codecpar->block_align = 4;
    stream->codecpar->bit_rate = std::int64_t{kAudioRate} * 4 * 8;
    // pts counts sample frames. The muxer may change the stream's time base in
    // avformat_write_header, which is why each packet is rescaled.
    stream->time_base = AVRational{1, kAudioRate};
    if (!comment.empty()) {
        av_dict_set(&wav.format->metadata, "comment", comment.c_str(), 0);
    }
    wav.writingTo = TemporaryPathFor(path);
    status = avio_open(&wav.format->pb, wav.writingTo.c_str(), AVIO_FLAG_WRITE);
    if (status >= 0) {
        status = avformat_write_header(wav.format, nullptr);
    }
    for (std::int64_t at = 0; status >= 0 && at < frames; at += kChunk) {
        // The last packet is shorter: 10000 frames give packets of 4096, 4096 and 1808.
        const int count = static_cast<int>(std::min<std::int64_t>(kChunk, frames - at));
        status = av_new_packet(wav.packet, count * 4);
        if (status < 0) {
            break;
        }
        // Fill writes count × 2 int16 values, exactly the count × 4 bytes allocated.
        track.Fill(at, count, reinterpret_cast<std::int16_t*>(wav.packet->data));
        wav.packet->pts = wav.packet->dts = at;
        wav.packet->duration = count;
        wav.packet->stream_index = stream->index;
        av_packet_rescale_ts(wav.packet, AVRational{1, kAudioRate}, stream->time_base);
        status = av_write_frame(wav.format, wav.packet);
        // Empties the packet for the next av_new_packet.
        av_packet_unref(wav.packet);
    }
    if (status >= 0) {
        status = av_write_trailer(wav.format);
    }
    if (status >= 0) {
        // Closed before the rename, so every byte is written and any close error is reported.
        status = avio_closep(&wav.format->pb);
    }
    if (status < 0) {
        error = "cannot write '" + path + "': " + AvError(status);
        return false;
    }
    // Renamed only once complete. If this fails, the destructor removes the temporary file.
    if (std::rename(wav.writingTo.c_str(), path.c_str()) != 0) {
        error = "cannot name the finished '" + path + "': " + std::strerror(errno);
        return false;
    }
    wav.finished = true;
    return true;
}

}  // namespace capture
