// Small JPEG and PNG pictures made in memory by the tests themselves.
#pragma once

#include <png.h>
#include <turbojpeg.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

namespace picture_fixtures {

using Bytes = std::vector<std::uint8_t>;

// A PNG as libpng writes it. `rows` holds the image rows exactly as PNG
// stores them (packed low bit depths, big-endian 16-bit samples).
struct PngSpec {
    int width = 0;
    int height = 0;
    int colourType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<png_color> palette;
    std::vector<std::uint8_t> paletteAlpha;      // tRNS for a palette
    std::optional<png_color_16> transparentKey;  // tRNS for grey or colour
    Bytes rows;
};

inline void AppendToBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

inline void NoFlush(png_structp) {}

inline Bytes EncodePng(const PngSpec& spec) {
    Bytes out;
    std::vector<png_bytep> rowPointers;  // before setjmp: a longjmp must skip no destructor
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("PNG fixture could not be written");
    }
    png_set_write_fn(png, &out, AppendToBytes, NoFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(spec.width), static_cast<png_uint_32>(spec.height),
                 spec.bitDepth, spec.colourType, spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!spec.palette.empty()) {
        png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
    }
    if (!spec.paletteAlpha.empty()) {
        png_set_tRNS(png, info, spec.paletteAlpha.data(), static_cast<int>(spec.paletteAlpha.size()),
                     nullptr);
    } else if (spec.transparentKey) {
        png_color_16 key = *spec.transparentKey;
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    if (spec.rows.size() != rowBytes * static_cast<std::size_t>(spec.height)) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("PNG fixture rows have the wrong size");
    }
    for (int y = 0; y < spec.height; ++y) {
        rowPointers.push_back(const_cast<png_bytep>(spec.rows.data()) + y * rowBytes);
    }
    png_write_image(png, rowPointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// An 8-bit RGB or RGBA PNG from pixels given in red, green, blue(, alpha) order.
inline Bytes EncodeRgbPng(int width, int height, const Bytes& rgbPixels, bool withAlpha) {
    PngSpec spec;
    spec.width = width;
    spec.height = height;
    spec.colourType = withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    spec.rows = rgbPixels;
    return EncodePng(spec);
}

// A JPEG from pixels in TurboJPEG pixel format `pixelFormat`.
inline Bytes EncodeJpeg(const Bytes& pixels, int width, int height, int pixelFormat, int subsampling,
                        int flags = 0) {
    tjhandle tj = tjInitCompress();
    if (tj == nullptr) throw std::runtime_error("TurboJPEG compressor unavailable");
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const int rc = tjCompress2(tj, pixels.data(), width, 0, height, pixelFormat, &jpeg, &size, subsampling,
                               100, flags | TJFLAG_ACCURATEDCT);
    Bytes out;
    if (rc == 0) out.assign(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(tj);
    if (rc != 0) throw std::runtime_error("JPEG fixture could not be written");
    return out;
}

}  // namespace picture_fixtures
