// What each fuzz target does with one input: the loaders of the show fed
// arbitrary bytes, with the promises their callers rely on checked after
// each load. Shared by the libFuzzer targets and by the gtest that replays
// the kept regression inputs, so a kept input is replayed exactly as found.
//
// A broken promise aborts: the fuzzer reports it as a crash like any
// sanitizer finding. Each returns whether the loader accepted the input.
#pragma once

#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "assets/glf_font.h"
#include "assets/mesh.h"
#include "platform/bass.h"
#include "platform/bass_testing.h"
#include "platform/picture_decoder.h"
#include "platform/system.h"
#include "platform/system_testing.h"

namespace fuzzinputs {

// The replaying test sets this, so a broken promise fails that input's check
// instead of ending the test program.
inline bool throwWhenBroken = false;

struct BrokenPromise : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] inline void Broken(const char* what) {
    if (throwWhenBroken) {
        throw BrokenPromise(what);
    }
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

inline void Require(bool holds, const char* what) {
    if (!holds) {
        Broken(what);
    }
}

// The loaders of meshes and fonts read files by name, as the show does; the
// input goes into one file per process and kind, removed afterwards.
class ScratchFile {
public:
    ScratchFile(const char* kind, const std::uint8_t* data, std::size_t size)
        : path_((std::filesystem::temp_directory_path() /
                 ("morvendel-fuzz-" + std::to_string(getpid()) + "." + kind))
                    .string()) {
        std::FILE* file = std::fopen(path_.c_str(), "wb");
        Require(file != nullptr, "the scratch file can be written");
        const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
        std::fclose(file);
        Require(written, "the scratch file takes the input");
    }
    ~ScratchFile() { std::remove(path_.c_str()); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Message boxes are caught while alive; nothing is shown or printed.
class MessageCatcher {
public:
    MessageCatcher() {
        platform::SetMessageBoxHook([this](const std::string& caption, const std::string& text) {
            messages.emplace_back(caption, text);
        });
    }
    ~MessageCatcher() { platform::SetMessageBoxHook(nullptr); }
    MessageCatcher(const MessageCatcher&) = delete;
    MessageCatcher& operator=(const MessageCatcher&) = delete;
    std::vector<std::pair<std::string, std::string>> messages;
};

// EBR: either a complete mesh whose every index names a vertex of its own
// sub-mesh and whose normals are finite, or an empty mesh and one message.
inline bool FeedEbr(const std::uint8_t* data, std::size_t size) {
    const ScratchFile file("ebr", data, size);
    MessageCatcher catcher;
    Mesh mesh(file.Path().c_str());
    if (!catcher.messages.empty()) {
        Require(catcher.messages.size() == 1, "one message per failed mesh");
        Require(catcher.messages[0].first == file.Path(), "the mesh message's caption is the path");
        Require(catcher.messages[0].second == "Error: .ebr file is damaged", "a damaged mesh says so");
        Require(mesh.subMeshCount == 0 && mesh.subMeshes == nullptr, "a refused mesh is empty");
    }
    Require(mesh.subMeshCount >= 0, "no negative sub-mesh count");
    for (std::int32_t s = 0; s < mesh.subMeshCount; ++s) {
        const SubMesh* sub = mesh.subMeshes[s];
        Require(sub != nullptr && sub->vertexCount >= 0 && sub->triangleCount >= 0, "sane sub-mesh counts");
        for (std::int64_t i = 0; i < std::int64_t{sub->triangleCount} * 3; ++i) {
            Require(sub->indices[i] >= 0 && sub->indices[i] < sub->vertexCount,
                    "indices inside the sub-mesh");
        }
    }
    // What the blob does every frame after moving the positions.
    mesh.RecomputeNormals();
    for (std::int32_t s = 0; s < mesh.subMeshCount; ++s) {
        const SubMesh* sub = mesh.subMeshes[s];
        for (std::int32_t j = 0; j < sub->vertexCount; ++j) {
            const Float3 n = sub->normals[j];
            Require(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z), "finite normals");
        }
    }
    return catcher.messages.empty();
}

// GLF: a font that reads fully agrees with its header, and drawing every
// byte value with it stays inside the glyph table. No GL context is current
// here, so the GL calls do nothing, as in a show whose window failed.
inline bool FeedGlf(const std::uint8_t* data, std::size_t size) {
    const ScratchFile file("glf", data, size);
    GlfFont font;
    std::vector<std::uint8_t> texels;
    const bool read = ReadGlfFont(font, file.Path().c_str(), texels);
    if (read) {
        Require(font.glyphs != nullptr && font.lastChar >= font.firstChar, "a read font has its glyphs");
        Require(font.textureWidth > 0 && font.textureHeight > 0, "a read font has an image");
        Require(texels.size() == static_cast<std::size_t>(font.textureWidth) *
                                     static_cast<std::size_t>(font.textureHeight) * 2,
                "the texels fill the image");
    } else {
        Require(font.glyphs == nullptr, "a refused font has no glyphs");
    }
    GlfFont drawn;
    if (LoadGlfFont(drawn, file.Path().c_str(), 0)) {
        char every[256];
        for (int b = 1; b < 256; ++b) {
            every[b - 1] = static_cast<char>(b);
        }
        every[255] = '\0';
        SelectGlfFont(drawn);
        DrawGlfString(every, 0.0f, 0.0f, 0.0f);
        DeselectGlfFont();
    }
    return read;
}

// Pictures: a decoded picture's rows all lie inside the decoder's store, as
// the texture's repacking reads them; every byte is touched so the address
// checker sees any shortfall.
inline bool FeedPicture(const std::uint8_t* data, std::size_t size) {
    platform::PictureDecoder picture;
    const bool decoded = picture.DecodeMemory(data, size);
    if (!decoded) {
        Require(picture.Width() == 0 && picture.Height() == 0 && picture.BitsPerPixel() == 0 &&
                    picture.TopRow() == nullptr,
                "a failed picture is empty");
        return false;
    }
    Require(picture.Width() > 0 && picture.Height() > 0, "a decoded picture has pixels");
    Require(picture.BitsPerPixel() == 24 || picture.BitsPerPixel() == 32, "24 or 32 bits a pixel");
    const std::size_t rowBytes =
        static_cast<std::size_t>(picture.Width()) * static_cast<std::size_t>(picture.BitsPerPixel() / 8);
    Require(picture.RowDistance() >= static_cast<std::ptrdiff_t>(rowBytes), "rows do not overlap");
    unsigned sum = 0;
    for (int i = 0; i < picture.Height(); ++i) {
        const std::uint8_t* row = picture.TopRow() + static_cast<std::ptrdiff_t>(i) * picture.RowDistance();
        for (std::size_t j = 0; j < rowBytes; ++j) {
            sum += row[j];
        }
    }
    volatile unsigned keep = sum;
    (void)keep;
    return true;
}

// MP3: stream creation from memory, on the dummy output. A created stream
// must take positions from its start. Streams are never freed, so the library
// is started afresh before its slots run out (starting it costs more than
// most inputs).
inline bool FeedMp3(const std::uint8_t* data, std::size_t size) {
    static int streams = 0;
    static const bool started = [] {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        return platform::BASS_Init(1, 44100, 0, nullptr, nullptr) != 0;
    }();
    Require(started, "the dummy output starts");
    const platform::HSTREAM stream = platform::BASS_StreamCreateFile(
        1, data, 0, static_cast<platform::DWORD>(size), platform::BASS_MP3_SETPOS);
    if (stream == 0) {
        return false;
    }
    Require(platform::BASS_ChannelSetPosition(stream, 0) != 0, "a stream starts at position 0");
    Require(platform::BASS_ChannelSetPosition(stream, 4) != 0, "a stream holds at least one frame");
    if (++streams == 32) {
        streams = 0;
        platform::ShutdownAudioForTesting();
        Require(platform::BASS_Init(1, 44100, 0, nullptr, nullptr) != 0, "the dummy output starts again");
    }
    return true;
}

}  // namespace fuzzinputs
