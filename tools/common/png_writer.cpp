/*
 * Encodes the pixels into a memory buffer with the platform encoder, prefixing any encoding error
 * with the path, then hands the bytes to WriteFileAtomically, which puts its own reason into error
 * when writing fails.
 */
#include "common/png_writer.h"

#include <cstdint>
#include <vector>

#include "common/atomic_file.h"

namespace tools {

bool WritePng(const std::filesystem::path& path, const PngPixels& pixels, const PngSettings& settings,
              std::string& error) {
    std::vector<std::uint8_t> bytes;
    if (!EncodePng(pixels, settings, bytes, error)) {
        error = path.string() + ": " + error;
        return false;
    }
    return WriteFileAtomically(path, bytes.data(), bytes.size(), error);
}

}  // namespace tools
