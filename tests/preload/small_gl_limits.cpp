// Preloaded into the capture tool by its tests: GL as a smaller GPU has it,
// whose textures and viewports are at most SMALL_GL_LIMIT pixels a side. The
// software driver the tests run on takes any size the tool asks for, so this
// is how the tool's refusal of a size beyond GL's limits is seen at all.
#include <GL/gl.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>

extern "C" void glGetIntegerv(GLenum name, GLint* values) {
    using Real = void (*)(GLenum, GLint*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "glGetIntegerv"));
    real(name, values);
    const char* text = std::getenv("SMALL_GL_LIMIT");
    const GLint limit = text != nullptr ? std::atoi(text) : 0;
    if (limit <= 0) {
        return;
    }
    if (name == GL_MAX_TEXTURE_SIZE) {
        values[0] = std::min(values[0], limit);
    } else if (name == GL_MAX_VIEWPORT_DIMS) {
        values[0] = std::min(values[0], limit);
        values[1] = std::min(values[1], limit);
    }
}
