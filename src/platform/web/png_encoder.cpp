// The PNG writer in the page, on stb_image_write: the same pictures as libpng
// writes, not the same bytes. It stores no text entries.
#include "platform/png_encoder.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

namespace platform {
namespace {

void Append(void* context, void* data, int size) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* first = static_cast<const std::uint8_t*>(data);
    bytes->insert(bytes->end(), first, first + size);
}

}  // namespace

bool EncodePng(const PngPixels& pixels, const PngSettings& settings, std::vector<std::uint8_t>& bytes,
               std::string& error) {
    bytes.clear();
    if (!pixels.Encodable()) {
        error = kNotEncodable;
        return false;
    }
    if (!settings.text.empty()) {
        error = "the page's PNG writer stores no text entries";
        return false;
    }
    // Its filter is a setting of the library's own (the page has one thread).
    stbi_write_force_png_filter = settings.filter == PngFilter::Sub ? 1 : -1;
    const int written = stbi_write_png_to_func(Append, &bytes, pixels.width, pixels.height, pixels.channels,
                                               pixels.data, pixels.width * pixels.channels);
    if (written == 0) {
        error = "stb_image_write could not encode the picture";
        bytes.clear();
        return false;
    }
    return true;
}

}  // namespace platform
