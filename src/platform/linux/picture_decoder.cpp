// JPEG through TurboJPEG, PNG through libpng: the Linux picture back end
// (picture_decoder.h). Both decode from a copy of the whole file in memory,
// which keeps short reads simple.
#include "platform/picture_decoder.h"

#include <png.h>
#include <turbojpeg.h>

#include <csetjmp>
#include <cstring>

namespace platform {

namespace {

struct TurboJpegHandle {
    tjhandle handle = tjInitDecompress();
    ~TurboJpegHandle() {
        if (handle != nullptr) tjDestroy(handle);
    }
    TurboJpegHandle() = default;
    TurboJpegHandle(const TurboJpegHandle&) = delete;
    TurboJpegHandle& operator=(const TurboJpegHandle&) = delete;
};

struct PngInput {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position;
};

void PngReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
    if (length > input->size - input->position) png_error(png, "truncated");
    std::memcpy(out, input->data + input->position, length);
    input->position += length;
}

// libpng's own handlers print to standard error; a bad picture must stay quiet.
[[noreturn]] void PngSilentError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngSilentWarning(png_structp, png_const_charp) {}

struct PngHandles {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngHandles() {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngSilentError, PngSilentWarning);
        if (png != nullptr) info = png_create_info_struct(png);
    }
    ~PngHandles() {
        if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    }
    PngHandles(const PngHandles&) = delete;
    PngHandles& operator=(const PngHandles&) = delete;
};

}  // namespace

bool DecodeJpegBytes(const std::uint8_t* data, std::size_t size, DecodedPicture& picture) {
    TurboJpegHandle tj;
    if (tj.handle == nullptr) return false;
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colourspace = 0;
    if (tjDecompressHeader3(tj.handle, data, size, &width, &height, &subsampling, &colourspace) != 0) {
        return false;
    }
    if (!picture.Allocate(width, height, 24)) return false;
    // Stopping on warnings turns a truncated or damaged stream into a failure
    // instead of a picture padded with grey; the scan limit keeps a hostile
    // progressive file from spinning for minutes.
    const int flags = TJFLAG_ACCURATEDCT | TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;
    return tjDecompress2(tj.handle, data, size, picture.pixels.data(), width,
                         static_cast<int>(picture.rowDistance), height, TJPF_BGR, flags) == 0;
}

// libpng reports errors by longjmp back to the setjmp below. Nothing with a
// destructor may be created between the two in this frame, and nothing set
// after setjmp is read after the jump: on failure the caller simply releases.
bool DecodePngBytes(const std::uint8_t* data, std::size_t size, DecodedPicture& picture) {
    PngHandles handles;
    if (handles.png == nullptr || handles.info == nullptr) return false;
    png_structp png = handles.png;
    png_infop info = handles.info;
    PngInput input{data, size, 0};

    if (setjmp(png_jmpbuf(png))) return false;

    png_set_user_limits(png, PictureDecoder::kMaxSide, PictureDecoder::kMaxSide);
    png_set_read_fn(png, &input, PngReadFromMemory);
    png_read_info(png, info);

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colourType = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);

    if (bitDepth == 16) png_set_scale_16(png);
    // Palette to colour, grey below 8 bits to 8, and tRNS to an alpha channel.
    png_set_expand(png);
    if ((colourType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    png_set_bgr(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const int channels = png_get_channels(png, info);
    if (channels != 3 && channels != 4) return false;
    if (width > static_cast<png_uint_32>(PictureDecoder::kMaxSide) ||
        height > static_cast<png_uint_32>(PictureDecoder::kMaxSide))
        return false;
    if (!picture.Allocate(static_cast<int>(width), static_cast<int>(height), channels * 8)) return false;
    if (png_get_rowbytes(png, info) > static_cast<std::size_t>(picture.rowDistance)) return false;

    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < picture.height; ++y) {
            png_read_row(png, picture.pixels.data() + y * picture.rowDistance, nullptr);
        }
    }
    // Reads the rest of the stream so that a damaged tail (bad checksum,
    // missing end) counts as a damaged file.
    png_read_end(png, nullptr);
    return true;
}

}  // namespace platform
