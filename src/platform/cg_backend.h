// What a shader back end provides to the Cg-style layer. The layer's handles,
// errors, callback and listings are written once (cg_runtime.cpp); a back end
// (glslang and SPIRV-Cross with desktop GL in platform/linux, GLSL ES compiled
// when the page is built with WebGL in platform/web) supplies only these: how
// a source file is read, how one entry of it becomes GLSL, and how GLSL
// becomes, and stops being, a program object of the current GL context.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/cg.h"

namespace platform::cg_backend {

enum class Stage { Vertex, Fragment };

// Larger source files are refused rather than handed to the compiler.
inline constexpr std::size_t kMaxSourceBytes = std::size_t{16} * 1024 * 1024;

// The whole source file in `text`; false with why it could not be read in
// `why` (a few words, no newline), which the layer puts into the listing.
bool ReadSource(const char* file, std::string& text, std::string& why);

struct CompiledEntry {
    CGerror error = CG_NO_ERROR;  // what the layer raises; CG_NO_ERROR when `glsl` holds the program
    std::string listing;          // the compiler's messages, whole lines; empty when there were none
    std::string glsl;
};

// Compiles the function `entry` of `source` (the text of `file`, which the
// messages name) for `stage`.
CompiledEntry CompileEntry(const std::string& source, const char* file, const char* entry, Stage stage);

// The GL context current on this thread, as a token that is only compared;
// 0 when no context is current.
std::uintptr_t CurrentGlContext();

// What the listings call the GL that refuses a program ("the GL", "WebGL").
const char* GlName();

struct LoadedProgram {
    CGerror error = CG_NO_ERROR;  // CG_NO_ERROR, CG_NO_GL_CONTEXT_ERROR or CG_PROGRAM_LOAD_ERROR
    unsigned name = 0;            // the linked program object; 0 on any error
    std::string log;              // the GL's messages: its warnings, or why it refused
};

// Compiles and links `glsl` for `stage` into a program object of the current
// GL context; the layer calls it only when one is current.
LoadedProgram LoadGlsl(const std::string& glsl, Stage stage);

// Deletes a program object of the current GL context.
void DeleteGlProgram(unsigned name);

// The info log of a GL shader or program object, for the back ends' loading:
// `getParameter` and `getLog` are the pair of its kind (glGetShaderiv and
// glGetShaderInfoLog, or glGetProgramiv and glGetProgramInfoLog) and
// `logLength` is GL_INFO_LOG_LENGTH. The text the GL wrote, without its
// terminating null; empty when there is none.
template <typename GetParameter, typename GetLog>
std::string InfoLog(unsigned object, unsigned logLength, GetParameter getParameter, GetLog getLog) {
    int length = 0;
    getParameter(object, logLength, &length);
    if (length <= 0) {
        return {};
    }
    std::string log(static_cast<std::size_t>(length), '\0');
    int written = 0;
    getLog(object, length, &written, log.data());
    log.resize(static_cast<std::size_t>(std::clamp(written, 0, length)));
    return log;
}

}  // namespace platform::cg_backend
