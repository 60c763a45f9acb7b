// The Cg-style layer's back end in a page (platform/cg_backend.h): the source
// is compiled when the page is built (precompiled_shaders.h), and here each
// program's GLSL ES is looked up by the source's hash, entry and stage, then
// loaded into the WebGL context. Listings are the Linux back end's: the
// compiler's own for a program that did not compile, WebGL's log for one
// WebGL refuses.
//
// WebGL links only complete programs, so a program of one stage is linked
// with a stand-in for the other: an empty fragment stage, or a vertex stage
// that declares the fragment stage's varyings.
#include <GLES2/gl2.h>
#include <emscripten/html5_webgl.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/cg_backend.h"
#include "platform/files.h"
#include "platform/web/precompiled_shaders.h"

namespace platform::cg_backend {

namespace {

const char* StageName(Stage stage) { return stage == Stage::Vertex ? "vertex" : "fragment"; }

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
    log += InfoLog(shader, GL_INFO_LOG_LENGTH, glGetShaderiv, glGetShaderInfoLog);
    if (compiled != GL_TRUE) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

GLuint LoadIntoWebGl(const std::string& glsl, Stage stage, std::string& log) {
    const bool vertex = stage == Stage::Vertex;
    const GLuint shader = CompileShader(vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER, glsl, log);
    if (shader == 0) {
        return 0;
    }
    std::string companionLog;
    const GLuint companion = CompileShader(vertex ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER,
                                           CompanionSource(glsl, vertex), companionLog);
    if (companion == 0) {
        glDeleteShader(shader);
        log += "ERROR: the " + std::string(StageName(stage)) +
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
    log += InfoLog(program, GL_INFO_LOG_LENGTH, glGetProgramiv, glGetProgramInfoLog);
    if (linked != GL_TRUE) {
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// The precompiled record for this source, entry and stage; false with a
// listing saying why there is none.
bool FindPrecompiled(const char* file, const std::string& source, const char* entry, Stage stage,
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
    const CGprofile profile = stage == Stage::Vertex ? CG_PROFILE_ARBVP1 : CG_PROFILE_ARBFP1;
    for (const platform::web::PrecompiledProgram& program : shaders.programs) {
        if (program.entry == entry && program.profile == profile) {
            found = program;
            return true;
        }
    }
    why = std::string("ERROR: ") + file + ": " + entry + " was not compiled for the " + StageName(stage) +
          " profile when the page was built\n";
    return false;
}

}  // namespace

bool ReadSource(const char* file, std::string& text, std::string& why) {
    std::vector<std::uint8_t> bytes;
    if (!platform::ReadWholeFile(file, bytes, kMaxSourceBytes)) {
        why = "the file cannot be read";
        return false;
    }
    text.assign(bytes.begin(), bytes.end());
    return true;
}

CompiledEntry CompileEntry(const std::string& source, const char* file, const char* entry, Stage stage) {
    CompiledEntry result;
    platform::web::PrecompiledProgram compiled;
    if (!FindPrecompiled(file, source, entry, stage, compiled, result.listing)) {
        result.error = CG_COMPILER_ERROR;
        return result;
    }
    result.error = compiled.error;
    result.listing = std::move(compiled.listing);
    result.glsl = std::move(compiled.glsl);
    return result;
}

std::uintptr_t CurrentGlContext() {
    return static_cast<std::uintptr_t>(emscripten_webgl_get_current_context());
}

const char* GlName() { return "WebGL"; }

LoadedProgram LoadGlsl(const std::string& glsl, Stage stage) {
    LoadedProgram loaded;
    loaded.name = LoadIntoWebGl(glsl, stage, loaded.log);
    if (loaded.name == 0) {
        loaded.error = CG_PROGRAM_LOAD_ERROR;
    }
    return loaded;
}

void DeleteGlProgram(unsigned name) { glDeleteProgram(name); }

}  // namespace platform::cg_backend
