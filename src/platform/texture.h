// A mip-mapped GL texture made from a JPEG or PNG picture file.
#pragma once

#include <cstdint>

namespace GLWrapper {

class Texture final {  // nothing derives from it: its destructor need not be virtual
public:
    // Decodes the picture and uploads it; needs a current GL context. A missing
    // or undecodable file gives width and height 0 and a texture without image.
    explicit Texture(const char* path);
    Texture(const Texture& other) = default;  // shares the GL texture name
    Texture& operator=(const Texture& other) = default;

    // Slot order matters to nothing outside, but is kept as designed:
    // SetWrapClamp, SetWrapRepeat, Bind, Unbind. No virtual destructor: nothing
    // is ever deleted through a base pointer, and GL names are never deleted.
    virtual void SetWrapClamp();
    virtual void SetWrapRepeat();
    virtual void Bind();
    virtual void Unbind();

    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t textureId = 0;
};

}  // namespace GLWrapper
