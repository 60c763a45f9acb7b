#include "platform/shaders.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/system.h"

CGcontext shaderContext = nullptr;

namespace {

constexpr std::size_t kReportSize = 65536;
char report[kReportSize];
std::size_t reportLength = 0;

// Appends as much of `text` as fits, keeping the terminating zero; the text is
// copied, never used as a format.
void Append(const char* text) {
    const std::size_t room = kReportSize - 1 - reportLength;
    const std::size_t length = std::min(std::strlen(text), room);
    std::memcpy(report + reportLength, text, length);
    reportLength += length;
    report[reportLength] = '\0';
}

struct ShaderProgram {
    const char* entry;
    CGprofile profile;
};

constexpr ShaderProgram kPrograms[] = {
    {"psMain", CG_PROFILE_ARBFP1},
    {"vsMain", CG_PROFILE_ARBVP1},
};

}  // namespace

void SetUpShaders() {
    shaderContext = cgCreateContext();
    cgSetErrorCallback(OnShaderError);
    for (const ShaderProgram& shader : kPrograms) {
        CGprogram program = cgCreateProgramFromFile(shaderContext, CG_SOURCE, "data/shader.cg",
                                                    shader.profile, shader.entry, nullptr);
        cgGLLoadProgram(program);
    }
}

void OnShaderError() {
    reportLength = 0;
    report[0] = '\0';
    Append(cgGetErrorString(cgGetError()));
    Append("\n");
    const CGerror second = cgGetError();
    if (second != CG_NO_ERROR) {
        Append(cgGetErrorString(second));
    }
    Append("\n");
    if (const char* listing = cgGetLastListing(shaderContext)) {
        Append(listing);
    }
    Append("\n\n");
    platform::MessageBoxA(nullptr, report, "CG-Error", platform::MB_OK);
    // Not 0: the show did not run, and callers of the process should know.
    platform::ExitProcess(1);
}
