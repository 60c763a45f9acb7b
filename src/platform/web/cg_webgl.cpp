// The Cg-style layer in a page: the source is compiled when the page is built
// (precompiled_shaders.h), and here each program's GLSL ES is looked up by the
// source's hash, entry and profile, then loaded into the WebGL context.
// Errors follow the Linux layer's rule and listings: the compiler's own for a
// program that did not compile, WebGL's log for one WebGL refuses.
//
// WebGL links only complete programs, so a program of one stage is linked
// with a stand-in for the other: an empty fragment stage, or a vertex stage
// that declares the fragment stage's varyings.
#include <GLES2/gl2.h>
#include <emscripten/html5_webgl.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cg.h"
#include "platform/files.h"
#include "platform/web/precompiled_shaders.h"

struct CgProgramRecord {
    CgContextRecord* context = nullptr;
    CGprofile profile = 0;
    std::string entry;
    std::string glsl;
    unsigned glProgram = 0;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE glContext = 0;  // the context glProgram belongs to
};

struct CgContextRecord {
    std::vector<std::unique_ptr<CgProgramRecord>> programs;
    std::string listing;
};

namespace {

constexpr std::size_t kMaxSourceBytes = 16u * 1024 * 1024;

struct CgState {
    CGerror lastError = CG_NO_ERROR;
    CGerrorCallbackFunc errorCallback = nullptr;
    std::vector<std::unique_ptr<CgContextRecord>> contexts;
};

CgState& State() {
    static CgState state;
    return state;
}

CgContextRecord* FindContext(CGcontext context) {
    for (const auto& record : State().contexts) {
        if (record.get() == context) {
            return record.get();
        }
    }
    return nullptr;
}

CgProgramRecord* FindProgram(CGprogram program) {
    for (const auto& context : State().contexts) {
        for (const auto& record : context->programs) {
            if (record.get() == program) {
                return record.get();
            }
        }
    }
    return nullptr;
}

void Raise(CGerror error) {
    State().lastError = error;
    if (State().errorCallback != nullptr) {
        State().errorCallback();
    }
}

const char* StageName(CGprofile profile) { return profile == CG_PROFILE_ARBVP1 ? "vertex" : "fragment"; }

// The stand-in stage a program is linked with.
std::string CompanionSource(const std::string& glsl, bool programIsVertex) {
    if (programIsVertex) {
        return "precision mediump float;\nvoid main() { gl_FragColor = vec4(0.0); }\n";
    }
    std::string companion;
    std::istringstream lines(glsl);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t start = line.find_first_not_of(" \t");
        if (start != std::string::npos && line.compare(start, 8, "varying ") == 0) {
            companion += line.substr(start) + "\n";
        }
    }
    return companion + "void main() { gl_Position = vec4(0.0); }\n";
}

std::string ShaderLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0) {
        return {};
    }
    std::string log(static_cast<std::size_t>(length), '\0');
    GLsizei written = 0;
    glGetShaderInfoLog(shader, length, &written, log.data());
    log.resize(static_cast<std::size_t>(std::clamp<GLsizei>(written, 0, length)));
    return log;
}

std::string ProgramLog(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0) {
        return {};
    }
    std::string log(static_cast<std::size_t>(length), '\0');
    GLsizei written = 0;
    glGetProgramInfoLog(program, length, &written, log.data());
    log.resize(static_cast<std::size_t>(std::clamp<GLsizei>(written, 0, length)));
    return log;
}

// A compiled shader, or 0 with WebGL's log.
GLuint CompileShader(GLenum stage, const std::string& source, std::string& log) {
    const GLuint shader = glCreateShader(stage);
    if (shader == 0) {
        log += "ERROR: WebGL made no shader object\n";
        return 0;
    }
    const GLchar* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    log += ShaderLog(shader);
    if (compiled != GL_TRUE) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

GLuint LoadIntoWebGl(const CgProgramRecord& record, std::string& log) {
    const bool vertex = record.profile == CG_PROFILE_ARBVP1;
    const GLuint shader = CompileShader(vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER, record.glsl, log);
    if (shader == 0) {
        return 0;
    }
    std::string companionLog;
    const GLuint companion = CompileShader(vertex ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER,
                                           CompanionSource(record.glsl, vertex), companionLog);
    if (companion == 0) {
        glDeleteShader(shader);
        log += "ERROR: the " + std::string(StageName(record.profile)) +
               " program's stand-in partner did not compile:\n" + companionLog;
        return 0;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, shader);
    glAttachShader(program, companion);
    glLinkProgram(program);
    glDeleteShader(shader);  // they go with the program
    glDeleteShader(companion);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    log += ProgramLog(program);
    if (linked != GL_TRUE) {
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

void ReleaseGlProgram(CgProgramRecord& program) {
    if (program.glProgram == 0 || program.glContext == 0 ||
        program.glContext != emscripten_webgl_get_current_context()) {
        return;
    }
    glDeleteProgram(program.glProgram);
    program.glProgram = 0;
    program.glContext = 0;
}

// The precompiled record for this source, entry and profile; false with a
// listing saying why there is none.
bool FindPrecompiled(const char* file, const std::string& source, const char* entry, CGprofile profile,
                     platform::web::PrecompiledProgram& found, std::string& why) {
    const std::string path = platform::web::PrecompiledPath(file);
    std::vector<std::uint8_t> bytes;
    platform::web::PrecompiledShaders shaders;
    if (!platform::ReadWholeFile(path.c_str(), bytes, kMaxSourceBytes) ||
        !platform::web::ReadPrecompiled(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), shaders)) {
        why = std::string("ERROR: ") + file + ": no GLSL ES was made from it when the page was built (" +
              path + " is missing or damaged)\n";
        return false;
    }
    if (shaders.sourceHash != platform::web::SourceHash(source)) {
        why = std::string("ERROR: ") + file + ": it changed after the page was built; its GLSL ES in " +
              path + " is for another text\n";
        return false;
    }
    for (const platform::web::PrecompiledProgram& program : shaders.programs) {
        if (program.entry == entry && program.profile == profile) {
            found = program;
            return true;
        }
    }
    why = std::string("ERROR: ") + file + ": " + entry + " was not compiled for the " + StageName(profile) +
          " profile when the page was built\n";
    return false;
}

}  // namespace

CGcontext cgCreateContext() {
    State().contexts.push_back(std::make_unique<CgContextRecord>());
    return State().contexts.back().get();
}

void cgDestroyContext(CGcontext context) {
    CgContextRecord* record = FindContext(context);
    if (record == nullptr) {
        Raise(CG_INVALID_CONTEXT_HANDLE_ERROR);
        return;
    }
    for (const auto& program : record->programs) {
        ReleaseGlProgram(*program);
    }
    auto& contexts = State().contexts;
    contexts.erase(std::find_if(contexts.begin(), contexts.end(),
                                [record](const auto& candidate) { return candidate.get() == record; }));
}

void cgSetErrorCallback(CGerrorCallbackFunc callback) { State().errorCallback = callback; }

CGerrorCallbackFunc cgGetErrorCallback() { return State().errorCallback; }

CGprogram cgCreateProgramFromFile(CGcontext context, CGenum programType, const char* file, CGprofile profile,
                                  const char* entry, const char** args) {
    CgContextRecord* record = FindContext(context);
    if (record == nullptr) {
        Raise(CG_INVALID_CONTEXT_HANDLE_ERROR);
        return nullptr;
    }
    record->listing.clear();
    if (programType != CG_SOURCE) {
        Raise(CG_INVALID_ENUMERANT_ERROR);
        return nullptr;
    }
    if (profile != CG_PROFILE_ARBVP1 && profile != CG_PROFILE_ARBFP1) {
        Raise(CG_UNKNOWN_PROFILE_ERROR);
        return nullptr;
    }
    if (file == nullptr) {
        Raise(CG_NULL_POINTER_ERROR);
        return nullptr;
    }
    if (args != nullptr && args[0] != nullptr) {
        record->listing = std::string("ERROR: unsupported compiler option \"") + args[0] + "\"\n";
        Raise(CG_UNSUPPORTED_OPTION_ERROR);
        return nullptr;
    }
    const char* entryName = entry != nullptr ? entry : "main";

    std::vector<std::uint8_t> bytes;
    if (!platform::ReadWholeFile(file, bytes, kMaxSourceBytes)) {
        record->listing = std::string("ERROR: ") + file + ": the file cannot be read\n";
        Raise(CG_FILE_READ_ERROR);
        return nullptr;
    }
    const std::string source(bytes.begin(), bytes.end());
    platform::web::PrecompiledProgram compiled;
    std::string why;
    if (!FindPrecompiled(file, source, entryName, profile, compiled, why)) {
        record->listing = why;
        Raise(CG_COMPILER_ERROR);
        return nullptr;
    }
    record->listing = compiled.listing;
    if (compiled.error != CG_NO_ERROR) {
        Raise(compiled.error);
        return nullptr;
    }
    auto program = std::make_unique<CgProgramRecord>();
    program->context = record;
    program->profile = profile;
    program->entry = entryName;
    program->glsl = std::move(compiled.glsl);
    record->programs.push_back(std::move(program));
    return record->programs.back().get();
}

void cgGLLoadProgram(CGprogram program) {
    CgProgramRecord* record = FindProgram(program);
    if (record == nullptr) {
        Raise(CG_INVALID_PROGRAM_HANDLE_ERROR);
        return;
    }
    CgContextRecord& context = *record->context;
    context.listing.clear();
    // Without a canvas context loading has no effect, like every other GL call.
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE current = emscripten_webgl_get_current_context();
    if (current == 0) {
        return;
    }
    std::string log;
    const GLuint name = LoadIntoWebGl(*record, log);
    if (name == 0) {
        context.listing =
            log.empty() ? "ERROR: WebGL refused " + record->entry + " without a message\n" : log;
        Raise(CG_PROGRAM_LOAD_ERROR);
        return;
    }
    ReleaseGlProgram(*record);
    record->glProgram = name;
    record->glContext = current;
    context.listing = log;  // WebGL's warnings, if any
}

unsigned cgGLGetProgramID(CGprogram program) {
    const CgProgramRecord* record = FindProgram(program);
    if (record == nullptr) {
        Raise(CG_INVALID_PROGRAM_HANDLE_ERROR);
        return 0;
    }
    return record->glProgram;
}

const char* cgGetProgramGlsl(CGprogram program) {
    const CgProgramRecord* record = FindProgram(program);
    if (record == nullptr) {
        Raise(CG_INVALID_PROGRAM_HANDLE_ERROR);
        return "";
    }
    return record->glsl.c_str();
}

CGerror cgGetError() {
    const CGerror error = State().lastError;
    State().lastError = CG_NO_ERROR;
    return error;
}

const char* cgGetErrorString(CGerror error) {
    switch (error) {
        case CG_NO_ERROR:
            return "No error.";
        case CG_INVALID_CONTEXT_HANDLE_ERROR:
            return "The context handle is not valid.";
        case CG_INVALID_PROGRAM_HANDLE_ERROR:
            return "The program handle is not valid.";
        case CG_INVALID_ENUMERANT_ERROR:
            return "The program type is not supported: only source text can be compiled.";
        case CG_UNKNOWN_PROFILE_ERROR:
            return "The profile is not known.";
        case CG_NULL_POINTER_ERROR:
            return "A required argument is null.";
        case CG_UNSUPPORTED_OPTION_ERROR:
            return "Compiler options are not supported.";
        case CG_FILE_READ_ERROR:
            return "The program file could not be read.";
        case CG_COMPILER_ERROR:
            return "The compile returned an error.";
        case CG_NO_GL_CONTEXT_ERROR:
            return "No GL context is current to load the program into.";
        case CG_PROGRAM_LOAD_ERROR:
            return "The GL refused to load the program.";
        default:
            return "Unknown error.";
    }
}

const char* cgGetLastListing(CGcontext context) {
    const CgContextRecord* record = FindContext(context);
    if (record == nullptr || record->listing.empty()) {
        return nullptr;
    }
    return record->listing.c_str();
}
