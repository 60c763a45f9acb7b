/*
 * Writes 8-bit RGB PNG files through libpng and turns GL's bottom-up BGRA read-backs into the
 * top-down RGB rows it needs. libpng reports errors by longjmp. OnPngError stores the message in
 * the PngErrorState given as the error pointer, then jumps back to WriteImage's setjmp, which
 * returns false. WritePngRgb then frees libpng's structures, flushes and closes the file, and
 * turns whichever step failed first into one message.
 */
#include "capture/png_file.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace capture {

namespace {

// Holds libpng's error text for WritePngRgb. It stays empty when the failure came before libpng
// reported anything, such as a struct that could not be made; that case is reported as out of
// memory.
struct PngErrorState {
    std::string message;
};

// Installed as libpng's error handler. It must not return to libpng, so it jumps to the setjmp in
// WriteImage.
void OnPngError(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
    if (state != nullptr) {
        state->message = message;
    }
    png_longjmp(png, 1);
}

// Warnings are ignored, so nothing is printed for them.
void OnPngWarning(png_structp, png_const_charp) {}

}  // namespace

// Output row y comes from input row height-1-y, and each pixel's B,G,R,A becomes R,G,B with alpha
// dropped. For height 1080, output row 0 reads input row 1079. rgb is resized to width*height*3.
void BgraBottomUpToRgb(const std::uint8_t* bgra, int width, int height, std::vector<std::uint8_t>& rgb) {
    const std::size_t w = static_cast<std::size_t>(width);
    rgb.resize(w * static_cast<std::size_t>(height) * 3);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* source = bgra + static_cast<std::size_t>(height - 1 - y) * w * 4;
        std::uint8_t* target = rgb.data() + static_cast<std::size_t>(y) * w * 3;
        for (std::size_t x = 0; x < w; ++x) {
            target[x * 3 + 0] = source[x * 4 + 2];
            target[x * 3 + 1] = source[x * 4 + 1];
            target[x * 3 + 2] = source[x * 4 + 0];
        }
    }
}

namespace {

// The part libpng may jump out of: plain values only, so that nothing is
// left half-destroyed by the jump.
bool WriteImage(png_structp png, png_infop info, std::FILE* file, int width, int height,
                const std::uint8_t* rgb, png_text* entries, int entryCount) {
    // setjmp returns nonzero only when OnPngError jumps back here, and the write is then reported
    // as failed.
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_init_io(png, file);
    // A fixed, low zlib level.
    png_set_compression_level(png, 3);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (entryCount > 0) {
        png_set_text(png, info, entries, entryCount);
    }
    png_write_info(png, info);
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    for (int y = 0; y < height; ++y) {
        png_write_row(png, rgb + static_cast<std::size_t>(y) * stride);
    }
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

bool WritePngRgb(const std::string& path, int width, int height, const std::uint8_t* rgbTopDown,
                 const PngText& text, std::string& error) {
    // The entries point into `text`'s strings, which outlive the write. The const_casts only suit
    // libpng's non-const fields.
    std::vector<png_text> entries(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        entries[i].compression = PNG_TEXT_COMPRESSION_NONE;
        entries[i].key = const_cast<char*>(text[i].first.c_str());
        entries[i].text = const_cast<char*>(text[i].second.c_str());
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    PngErrorState state;
    // &state becomes the error pointer that OnPngError reads.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnPngError, OnPngWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    const bool written = png != nullptr && info != nullptr &&
                         WriteImage(png, info, file, width, height, rgbTopDown, entries.data(),
                                    static_cast<int>(entries.size()));
    // The structures are freed on every path, before the file is flushed and closed.
    png_destroy_write_struct(&png, &info);
    const bool flushed = std::fflush(file) == 0;
    // errno is saved right after fflush, since fclose may overwrite it.
    const int flushError = errno;
    const bool closed = std::fclose(file) == 0;
    // A libpng failure is reported ahead of any flush or close error.
    if (!written) {
        error = "cannot write '" + path +
                "': " + (state.message.empty() ? std::string("out of memory") : state.message);
        return false;
    }
    if (!flushed || !closed) {
        error = "cannot write '" + path + "': " + std::strerror(flushed ? errno : flushError);
        return false;
    }
    return true;
}

}  // namespace capture
