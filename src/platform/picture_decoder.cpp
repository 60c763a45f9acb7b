// JPEG through TurboJPEG, PNG through libpng. Both decode from a copy of the
// whole file in memory, which keeps short reads and format sniffing simple.
#include "platform/picture_decoder.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>

namespace platform {

namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

bool IsPng(const std::uint8_t* data, std::size_t size) {
    return size >= sizeof kPngSignature && std::memcmp(data, kPngSignature, sizeof kPngSignature) == 0;
}

// Start-of-image followed by the first marker's lead byte.
bool IsJpeg(const std::uint8_t* data, std::size_t size) {
    return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

bool ReadWholeFile(const char* path, std::vector<std::uint8_t>& out) {
    if (path == nullptr) return false;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = false;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= PictureDecoder::kMaxFileBytes) {
        out.resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        ok = true;
        while (done < out.size()) {
            const ssize_t got = ::read(fd, out.data() + done, out.size() - done);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {  // error, or the file shrank under us
                ok = false;
                break;
            }
            done += static_cast<std::size_t>(got);
        }
    }
    ::close(fd);
    return ok;
}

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

bool PictureDecoder::Decode(const char* path) {
    Release();
    std::vector<std::uint8_t> file;
    if (!ReadWholeFile(path, file)) return false;
    return DecodeMemory(file.data(), file.size());
}

bool PictureDecoder::DecodeMemory(const std::uint8_t* data, std::size_t size) {
    Release();
    if (data == nullptr) return false;
    bool ok = false;
    if (IsJpeg(data, size)) {
        ok = DecodeJpeg(data, size);
    } else if (IsPng(data, size)) {
        ok = DecodePng(data, size);
    }
    if (!ok) Release();
    return ok;
}

void PictureDecoder::Release() {
    std::vector<std::uint8_t>().swap(pixels_);
    width_ = 0;
    height_ = 0;
    bitsPerPixel_ = 0;
    rowDistance_ = 0;
}

bool PictureDecoder::Allocate(int width, int height, int bitsPerPixel) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
    if (std::int64_t{width} * height > kMaxPixels) return false;
    const std::ptrdiff_t rowBytes = std::ptrdiff_t{width} * (bitsPerPixel / 8);
    rowDistance_ = (rowBytes + 3) & ~std::ptrdiff_t{3};
    pixels_.assign(static_cast<std::size_t>(rowDistance_) * static_cast<std::size_t>(height), 0);
    width_ = width;
    height_ = height;
    bitsPerPixel_ = bitsPerPixel;
    return true;
}

bool PictureDecoder::DecodeJpeg(const std::uint8_t* data, std::size_t size) {
    TurboJpegHandle tj;
    if (tj.handle == nullptr) return false;
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colourspace = 0;
    if (tjDecompressHeader3(tj.handle, data, size, &width, &height, &subsampling, &colourspace) != 0) {
        return false;
    }
    if (!Allocate(width, height, 24)) return false;
    // Stopping on warnings turns a truncated or damaged stream into a failure
    // instead of a picture padded with grey; the scan limit keeps a hostile
    // progressive file from spinning for minutes.
    const int flags = TJFLAG_ACCURATEDCT | TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;
    return tjDecompress2(tj.handle, data, size, pixels_.data(), width, static_cast<int>(rowDistance_), height,
                         TJPF_BGR, flags) == 0;
}

// libpng reports errors by longjmp back to the setjmp below. Nothing with a
// destructor may be created between the two in this frame, and nothing set
// after setjmp is read after the jump: on failure the caller simply releases.
bool PictureDecoder::DecodePng(const std::uint8_t* data, std::size_t size) {
    PngHandles handles;
    if (handles.png == nullptr || handles.info == nullptr) return false;
    png_structp png = handles.png;
    png_infop info = handles.info;
    PngInput input{data, size, 0};

    if (setjmp(png_jmpbuf(png))) return false;

    png_set_user_limits(png, kMaxSide, kMaxSide);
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
    if (width > static_cast<png_uint_32>(kMaxSide) || height > static_cast<png_uint_32>(kMaxSide))
        return false;
    if (!Allocate(static_cast<int>(width), static_cast<int>(height), channels * 8)) return false;
    if (png_get_rowbytes(png, info) > static_cast<std::size_t>(rowDistance_)) return false;

    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < height_; ++y) {
            png_read_row(png, pixels_.data() + y * rowDistance_, nullptr);
        }
    }
    // Reads the rest of the stream so that a damaged tail (bad checksum,
    // missing end) counts as a damaged file.
    png_read_end(png, nullptr);
    return true;
}

}  // namespace platform
