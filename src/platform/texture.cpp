#include "platform/texture.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gl.h"
#include "platform/picture_decoder.h"

namespace GLWrapper {

Texture::Texture(const char* path) {
    textureId = 0;

    platform::PictureDecoder picture;
    picture.Decode(path);  // a failure leaves the empty picture, which uploads nothing
    width = picture.Width();
    height = picture.Height();
    const int bytesPerPixel = picture.BitsPerPixel() / 8;

    // GL wants red first and rows packed tight from the top down. Both depths
    // are reordered: 32-bit pictures too must reach GL as red, green, blue,
    // alpha, or their red and blue come out exchanged on screen.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                                     static_cast<std::size_t>(bytesPerPixel));
    for (int i = 0; i < height; ++i) {
        const std::uint8_t* source =
            picture.TopRow() + static_cast<std::ptrdiff_t>(i) * picture.RowDistance();
        std::uint8_t* target = pixels.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(width) *
                                                   static_cast<std::size_t>(bytesPerPixel);
        for (int j = 0; j < width; ++j, source += bytesPerPixel, target += bytesPerPixel) {
            target[0] = source[2];
            target[1] = source[1];
            target[2] = source[0];
            if (bytesPerPixel == 4) target[3] = source[3];
        }
    }

    GLuint name = 0;
    glGenTextures(1, &name);
    textureId = name;
    glBindTexture(GL_TEXTURE_2D, textureId);

    // An empty picture has nothing to upload; GLU would refuse it anyway and
    // leave the texture without an image.
    // Without a current context (no window could be made) GLU would read the
    // GL version as a null string and crash; every other GL call is harmless.
    const bool haveContext = glGetString(GL_VERSION) != nullptr;
    if (haveContext && width > 0 && height > 0 && (bytesPerPixel == 3 || bytesPerPixel == 4)) {
        // The buffer has no row padding; GL's default unpack alignment of 4
        // would misread every 24-bit picture whose row is not a multiple of
        // four bytes long.
        GLint previousAlignment = 4;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &previousAlignment);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gluBuild2DMipmaps(GL_TEXTURE_2D, bytesPerPixel, width, height, bytesPerPixel == 3 ? GL_RGB : GL_RGBA,
                          GL_UNSIGNED_BYTE, pixels.data());
        glPixelStorei(GL_UNPACK_ALIGNMENT, previousAlignment);
    }

    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

void Texture::SetWrapClamp() {
    glBindTexture(GL_TEXTURE_2D, textureId);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
}

void Texture::SetWrapRepeat() {
    glBindTexture(GL_TEXTURE_2D, textureId);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

void Texture::Bind() {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, textureId);
}

void Texture::Unbind() { glDisable(GL_TEXTURE_2D); }

}  // namespace GLWrapper
