#include "platform/shaders.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/shaders_testing.h"
#include "platform/show_files.h"
#include "platform/system.h"

namespace {

constexpr std::size_t kReportSize = 65536;

// The module's state: the run's context and the report being built.
struct ShaderModule {
    CGcontext context = nullptr;
    char report[kReportSize] = {};
    std::size_t reportLength = 0;
};

ShaderModule& Module() {
    static ShaderModule module;
    return module;
}

// Appends as much of `text` as fits, keeping the terminating zero; the text is
// copied, never used as a format.
void Append(const char* text) {
    ShaderModule& m = Module();
    const std::size_t room = kReportSize - 1 - m.reportLength;
    const std::size_t length = std::min(std::strlen(text), room);
    std::memcpy(m.report + m.reportLength, text, length);
    m.reportLength += length;
    m.report[m.reportLength] = '\0';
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

CGcontext ShaderContext() { return Module().context; }

void DestroyShaderContextForTesting() {
    if (Module().context != nullptr) {
        cgDestroyContext(Module().context);
        Module().context = nullptr;
    }
}

void SetUpShaders() {
    Module().context = cgCreateContext();
    cgSetErrorCallback(OnShaderError);
    for (const ShaderProgram& shader : kPrograms) {
        CGprogram program = cgCreateProgramFromFile(Module().context, CG_SOURCE, kShaderFile, shader.profile,
                                                    shader.entry, nullptr);
        cgGLLoadProgram(program);
    }
}

void OnShaderError() {
    ShaderModule& m = Module();
    m.reportLength = 0;
    m.report[0] = '\0';
    Append(cgGetErrorString(cgGetError()));
    Append("\n");
    const CGerror second = cgGetError();
    if (second != CG_NO_ERROR) {
        Append(cgGetErrorString(second));
    }
    Append("\n");
    if (const char* listing = cgGetLastListing(m.context)) {
        Append(listing);
    }
    Append("\n\n");
    platform::MessageBoxA(nullptr, m.report, "CG-Error", platform::MB_OK);
    // Not 0: the show did not run, and callers of the process should know.
    platform::ExitProcess(1);
}
