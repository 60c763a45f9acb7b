// JPEG and PNG through stb_image, compiled into the page: the same results
// as the Linux decoders give. Colour JPEGs come out as 24 bits; PNGs as 32
// bits when they carry alpha (an alpha channel or a tRNS chunk, which libpng
// turns into alpha) and 24 otherwise; 16-bit samples are scaled to 8 bits
// with libpng's rounding rather than stb_image's truncation.
#include "platform/picture_decoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 16384
#include <stb_image.h>

namespace platform {
namespace {

static_assert(STBI_MAX_DIMENSIONS == PictureDecoder::kMaxSide, "stb_image refuses what the decoder refuses");

// stb_image takes the size as an int. Files above the decoder's limit are
// never read; larger bytes from memory are refused alike.
bool FitsStbImage(std::size_t size) {
    return size <= static_cast<std::size_t>(PictureDecoder::kMaxFileBytes);
}

std::uint32_t BigEndian32(const std::uint8_t* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | bytes[3];
}

struct StbPixels {
    void* pixels = nullptr;
    ~StbPixels() { stbi_image_free(pixels); }
    StbPixels() = default;
    StbPixels(const StbPixels&) = delete;
    StbPixels& operator=(const StbPixels&) = delete;
};

// PNG's chunk checksum: CRC-32 over the chunk's type and body.
constexpr std::array<std::uint32_t, 256> kCrcTable = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

std::uint32_t Crc(const std::uint8_t* bytes, std::size_t size) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) c = kCrcTable[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// What the PNG's chunks say: its bit depth and whether it carries alpha.
struct PngLayout {
    int bitDepth = 0;
    bool alpha = false;  // an alpha channel, or a tRNS chunk before the image data
};

// Walks every chunk as libpng would read them: a critical chunk with a bad
// checksum, or a stream without its end chunk, is a damaged file (stb_image
// checks neither); an ancillary chunk with a bad checksum is left out.
bool ReadPngLayout(const std::uint8_t* data, std::size_t size, PngLayout& layout) {
    std::size_t at = kPngSignatureSize;
    bool sawHeader = false;
    bool sawData = false;
    while (at + 12 <= size) {
        const std::uint32_t length = BigEndian32(data + at);
        if (length > size - at - 12) {
            return false;
        }
        const std::uint8_t* type = data + at + 4;
        const std::uint8_t* body = data + at + 8;
        const bool critical = (type[0] & 0x20) == 0;
        if (Crc(type, std::size_t{length} + 4) != BigEndian32(body + length)) {
            if (critical) return false;
        } else if (std::memcmp(type, "IHDR", 4) == 0) {
            if (length < 13) return false;
            layout.bitDepth = body[8];
            layout.alpha = (body[9] & 4) != 0;  // grey or colour with alpha
            sawHeader = true;
        } else if (std::memcmp(type, "tRNS", 4) == 0 && !sawData) {
            layout.alpha = true;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            sawData = true;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            return sawHeader && sawData;
        }
        at += std::size_t{length} + 12;  // length, type, body, checksum
    }
    return false;
}

// A JPEG stream ends with its end-of-image marker; one cut short has none,
// and stb_image would fill the missing part with grey rather than fail.
bool HasEndOfImage(const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = size; i >= 4; --i) {
        if (data[i - 2] == 0xFF && data[i - 1] == 0xD9) {
            return true;
        }
    }
    return false;
}

// Whether every Huffman table of the JPEG holds at most 256 codes. The image
// library trusts a table's counts and writes past its code list for more, so
// such a file (only a damaged one has it) is refused before it gets there.
// Running out of bytes is left for the library to judge.
bool HuffmanTablesFit(const std::uint8_t* data, std::size_t size) {
    std::size_t at = 2;  // past the start-of-image marker
    while (at + 1 < size) {
        if (data[at] != 0xFF) {
            ++at;  // entropy-coded bytes of a scan
            continue;
        }
        const std::uint8_t marker = data[at + 1];
        if (marker == 0x00 || marker == 0xFF || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            at += marker == 0xFF ? 1 : 2;  // stuffed byte, fill byte, restart marker
            continue;
        }
        if (marker == 0xD9 || at + 3 >= size) {
            return true;
        }
        const std::size_t length = (std::size_t{data[at + 2]} << 8) | data[at + 3];
        const std::size_t end = std::min(size, at + 2 + length);
        if (marker == 0xC4) {
            for (std::size_t table = at + 4; table + 17 <= end;) {
                std::size_t codes = 0;
                for (std::size_t i = 1; i <= 16; ++i) {
                    codes += data[table + i];
                }
                if (codes > 256) {
                    return false;
                }
                table += 17 + codes;
            }
        }
        at = std::max(end, at + 2);
    }
    return true;
}

void StoreRows(const std::uint8_t* source, int channels, DecodedPicture& picture) {
    const int outChannels = picture.bitsPerPixel / 8;
    for (int y = 0; y < picture.height; ++y) {
        const std::uint8_t* in = source + static_cast<std::size_t>(y) * picture.width * channels;
        std::uint8_t* out = picture.pixels.data() + y * picture.rowDistance;
        for (int x = 0; x < picture.width; ++x, in += channels, out += outChannels) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            if (outChannels == 4) out[3] = in[3];
        }
    }
}

}  // namespace

bool DecodeJpegBytes(const std::uint8_t* data, std::size_t size, DecodedPicture& picture) {
    if (!FitsStbImage(size)) return false;
    const int length = static_cast<int>(size);
    int width = 0;
    int height = 0;
    int channels = 0;
    if (!HasEndOfImage(data, size) || !HuffmanTablesFit(data, size) ||
        stbi_info_from_memory(data, length, &width, &height, &channels) == 0) {
        return false;
    }
    if (!picture.Allocate(width, height, 24)) return false;
    StbPixels decoded;
    decoded.pixels = stbi_load_from_memory(data, length, &width, &height, &channels, 3);
    if (decoded.pixels == nullptr || width != picture.width || height != picture.height) return false;
    StoreRows(static_cast<const std::uint8_t*>(decoded.pixels), 3, picture);
    return true;
}

bool DecodePngBytes(const std::uint8_t* data, std::size_t size, DecodedPicture& picture) {
    if (!FitsStbImage(size)) return false;
    const int length = static_cast<int>(size);
    PngLayout layout;
    int width = 0;
    int height = 0;
    int channels = 0;
    if (!ReadPngLayout(data, size, layout) ||
        stbi_info_from_memory(data, length, &width, &height, &channels) == 0) {
        return false;
    }
    const int outChannels = layout.alpha ? 4 : 3;
    if (!picture.Allocate(width, height, outChannels * 8)) return false;
    StbPixels decoded;
    const std::size_t samples =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * outChannels;
    std::unique_ptr<std::uint8_t[]> scaled;
    const std::uint8_t* rows = nullptr;
    if (layout.bitDepth == 16) {
        decoded.pixels = stbi_load_16_from_memory(data, length, &width, &height, &channels, outChannels);
        if (decoded.pixels == nullptr) return false;
        const auto* wide = static_cast<const std::uint16_t*>(decoded.pixels);
        scaled.reset(new std::uint8_t[samples]);
        for (std::size_t i = 0; i < samples; ++i) {
            scaled[i] = static_cast<std::uint8_t>((std::uint32_t{wide[i]} * 255 + 32895) >> 16);
        }
        rows = scaled.get();
    } else {
        decoded.pixels = stbi_load_from_memory(data, length, &width, &height, &channels, outChannels);
        rows = static_cast<const std::uint8_t*>(decoded.pixels);
    }
    if (rows == nullptr || width != picture.width || height != picture.height) return false;
    StoreRows(rows, outChannels, picture);
    return true;
}

}  // namespace platform
