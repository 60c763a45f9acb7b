// The PNG writer on libpng.
#include "platform/png_encoder.h"

#include <png.h>

#include <csetjmp>

namespace platform {

namespace {

// Shared by the error callback and the write callback: libpng hands it back as its error pointer
// and as its I/O pointer, so one object carries both the output vector and any error text.
struct Output {
    std::vector<std::uint8_t>* bytes;
    std::string message;
};

// Keeps libpng's message and jumps back to the setjmp in WriteImage, which then returns false.
void OnPngError(png_structp png, png_const_charp message) {
    static_cast<Output*>(png_get_error_ptr(png))->message = message;
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Write callback: every chunk libpng emits is appended to the caller's vector, so the output grows
// in order.
void Append(png_structp png, png_bytep data, png_size_t length) {
    std::vector<std::uint8_t>* bytes = static_cast<Output*>(png_get_io_ptr(png))->bytes;
    bytes->insert(bytes->end(), data, data + length);
}

void Flush(png_structp) {}

// The part libpng may jump out of: plain values only, so that nothing is
// left half-destroyed by the jump.
bool WriteImage(png_structp png, png_infop info, Output* output, const PngPixels& pixels, PngFilter filter,
                png_text* entries, int entryCount) {
    // Returns nonzero only when OnPngError jumps back here.
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_set_write_fn(png, output, Append, Flush);
    // Eight bits per channel; four channels gives RGBA, any other count gives RGB.
    png_set_IHDR(png, info, static_cast<png_uint_32>(pixels.width), static_cast<png_uint_32>(pixels.height),
                 8, pixels.channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (filter == PngFilter::Sub) {
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    }
    png_set_compression_level(png, 3);
    if (entryCount > 0) {
        png_set_text(png, info, entries, entryCount);
    }
    png_write_info(png, info);
    // Rows are packed with no padding, e.g. width 100 with 3 channels gives 300 bytes per row.
    const std::size_t stride =
        static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.channels);
    for (int y = 0; y < pixels.height; ++y) {
        png_write_row(png, pixels.data + static_cast<std::size_t>(y) * stride);
    }
    png_write_end(png, info);
    return true;
}

}  // namespace

bool EncodePng(const PngPixels& pixels, const PngSettings& settings, std::vector<std::uint8_t>& bytes,
               std::string& error) {
    bytes.clear();
    if (!pixels.Encodable()) {
        error = kNotEncodable;
        return false;
    }
    std::vector<png_text> entries(settings.text.size());
    for (std::size_t i = 0; i < settings.text.size(); ++i) {
        entries[i].compression = PNG_TEXT_COMPRESSION_NONE;
        // The entries point into the settings' strings, so those strings must stay unchanged until
        // writing ends.
        entries[i].key = const_cast<char*>(settings.text[i].first.c_str());
        entries[i].text = const_cast<char*>(settings.text[i].second.c_str());
    }
    bytes.clear();
    Output output{&bytes, {}};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &output, OnPngError, OnPngWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    const bool written = png != nullptr && info != nullptr &&
                         WriteImage(png, info, &output, pixels, settings.filter, entries.data(),
                                    static_cast<int>(entries.size()));
    // Runs on success and failure alike, after WriteImage has returned, so no jump can cut across
    // the teardown.
    png_destroy_write_struct(&png, &info);
    if (!written) {
        // An empty message means no error callback ran, as when the structs could not be created.
        error = "libpng could not encode the picture: " +
                (output.message.empty() ? std::string("out of memory") : output.message);
        // Any partial output from a failed write is dropped.
        bytes.clear();
    }
    return written;
}

}  // namespace platform
