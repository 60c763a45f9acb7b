// The Cg-style layer on glslang and SPIRV-Cross.
//
// Compiling: glslang's HLSL front end reads the Cg-style source (its DirectX 9
// mode gives sampler2D and tex2D their combined-sampler meaning) and makes
// Vulkan-flavoured SPIR-V, the only kind it makes from HLSL; SPIRV-Cross turns
// that into GLSL 1.20, which every GL 2.0 driver takes. Loading: the GLSL is
// compiled and linked into a GL program object of the current context.

// glslang was built with its HLSL front end; its headers hide the HLSL-only
// members unless told so.
#ifndef ENABLE_HLSL
#define ENABLE_HLSL 1
#endif

#include <SDL2/SDL.h>
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_cross_c.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/cg.h"
#include "platform/gl.h"

struct CgProgramRecord {
    CgContextRecord* context = nullptr;
    CGprofile profile = 0;
    std::string entry;
    std::string glsl;
    unsigned glProgram = 0;
    SDL_GLContext glContext = nullptr;  // the context glProgram belongs to
};

struct CgContextRecord {
    std::vector<std::unique_ptr<CgProgramRecord>> programs;
    std::string listing;
};

namespace {

// Larger sources are refused rather than handed to the compiler.
constexpr long kMaxSourceBytes = 16L * 1024 * 1024;

// The layer's state: the last error, the callback, and every live context.
// Records are only freed by cgDestroyContext or at exit, so handles can be
// checked before use.
struct CgState {
    CGerror lastError = CG_NO_ERROR;
    CGerrorCallbackFunc errorCallback = nullptr;
    std::vector<std::unique_ptr<CgContextRecord>> contexts;
};

CgState& State() {
    static CgState state;
    return state;
}

std::vector<std::unique_ptr<CgContextRecord>>& Contexts() { return State().contexts; }

CgContextRecord* FindContext(CGcontext context) {
    for (const auto& record : Contexts()) {
        if (record.get() == context) {
            return record.get();
        }
    }
    return nullptr;
}

CgProgramRecord* FindProgram(CGprogram program) {
    for (const auto& context : Contexts()) {
        for (const auto& record : context->programs) {
            if (record.get() == program) {
                return record.get();
            }
        }
    }
    return nullptr;
}

// Records the error and lets the callback see it inside the failing call.
void Raise(CGerror error) {
    State().lastError = error;
    if (State().errorCallback != nullptr) {
        State().errorCallback();
    }
}

void InitializeCompiler() {
    static std::once_flag once;
    std::call_once(once, [] { glslang::InitializeProcess(); });
}

bool ReadSource(const char* file, std::string& text, std::string& why) {
    std::FILE* stream = std::fopen(file, "rb");
    if (stream == nullptr) {
        why = std::strerror(errno);
        return false;
    }
    text.clear();
    char chunk[16384];
    bool ok = true;
    for (;;) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, stream);
        text.append(chunk, got);
        if (static_cast<long>(text.size()) > kMaxSourceBytes) {
            why = "the file is larger than " + std::to_string(kMaxSourceBytes) + " bytes";
            ok = false;
            break;
        }
        if (got < sizeof chunk) {
            if (std::ferror(stream) != 0) {
                why = std::strerror(errno);
                ok = false;
            }
            break;
        }
    }
    std::fclose(stream);
    return ok;
}

struct CompileResult {
    bool ok = false;
    std::string listing;
    std::string glsl;
};

// glslang leaves a vertex program's POSITION output as an ordinary varying
// unless it is an out parameter; in Cg it is always the clip-space position.
void BindPositionOutputs(spvc_compiler compiler) {
    spvc_resources resources = nullptr;
    if (spvc_compiler_create_shader_resources(compiler, &resources) != SPVC_SUCCESS) {
        return;
    }
    const spvc_reflected_resource* outputs = nullptr;
    std::size_t count = 0;
    if (spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_STAGE_OUTPUT, &outputs,
                                                  &count) != SPVC_SUCCESS) {
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const SpvId id = outputs[i].id;
        const char* semantic =
            spvc_compiler_get_decoration_string(compiler, id, SpvDecorationHlslSemanticGOOGLE);
        if (semantic == nullptr || spvc_compiler_has_decoration(compiler, id, SpvDecorationBuiltIn)) {
            continue;
        }
        const bool position = strcasecmp(semantic, "POSITION") == 0 ||
                              strcasecmp(semantic, "POSITION0") == 0 || strcasecmp(semantic, "HPOS") == 0;
        const spvc_type type = spvc_compiler_get_type_handle(compiler, outputs[i].type_id);
        const bool float4 = spvc_type_get_basetype(type) == SPVC_BASETYPE_FP32 &&
                            spvc_type_get_vector_size(type) == 4 && spvc_type_get_columns(type) == 1 &&
                            spvc_type_get_num_array_dimensions(type) == 0;
        if (position && float4) {
            spvc_compiler_unset_decoration(compiler, id, SpvDecorationLocation);
            spvc_compiler_set_decoration(compiler, id, SpvDecorationBuiltIn, SpvBuiltInPosition);
        }
    }
}

bool TranslateToGlsl(const std::vector<unsigned>& spirv, bool vertex, std::string& glsl, std::string& why) {
    spvc_context context = nullptr;
    if (spvc_context_create(&context) != SPVC_SUCCESS) {
        why = "the translator could not start";
        return false;
    }
    spvc_parsed_ir ir = nullptr;
    spvc_compiler compiler = nullptr;
    spvc_compiler_options options = nullptr;
    const char* source = nullptr;
    bool ok = spvc_context_parse_spirv(context, spirv.data(), spirv.size(), &ir) == SPVC_SUCCESS &&
              spvc_context_create_compiler(context, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP,
                                           &compiler) == SPVC_SUCCESS;
    if (ok) {
        // Separate texture and sampler objects have no GLSL 1.20 form.
        ok = spvc_compiler_build_combined_image_samplers(compiler) == SPVC_SUCCESS;
    }
    if (ok && vertex) {
        BindPositionOutputs(compiler);
    }
    ok = ok && spvc_compiler_create_compiler_options(compiler, &options) == SPVC_SUCCESS &&
         spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 120) == SPVC_SUCCESS &&
         spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE) == SPVC_SUCCESS &&
         spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_VULKAN_SEMANTICS, SPVC_FALSE) ==
             SPVC_SUCCESS &&
         spvc_compiler_install_compiler_options(compiler, options) == SPVC_SUCCESS &&
         spvc_compiler_compile(compiler, &source) == SPVC_SUCCESS && source != nullptr;
    if (ok) {
        glsl = source;
    } else {
        const char* error = spvc_context_get_last_error_string(context);
        why = error != nullptr && *error != '\0' ? error : "unknown translator failure";
    }
    spvc_context_destroy(context);
    return ok;
}

CompileResult Compile(const std::string& source, const char* file, EShLanguage stage, const char* entry) {
    InitializeCompiler();
    CompileResult result;
    const auto messages = static_cast<EShMessages>(EShMsgReadHlsl | EShMsgSpvRules | EShMsgVulkanRules |
                                                   EShMsgHlslDX9Compatible);
    glslang::TShader shader(stage);
    const char* const strings[] = {source.data()};
    const int lengths[] = {static_cast<int>(source.size())};
    const char* const names[] = {file};
    shader.setStringsWithLengthsAndNames(strings, lengths, names, 1);
    shader.setEntryPoint(entry);
    shader.setEnvInput(glslang::EShSourceHlsl, stage, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    shader.setEnvTargetHlslFunctionality1();  // keeps the semantics' names in the SPIR-V
    shader.setAutoMapBindings(true);
    shader.setAutoMapLocations(true);
    const bool parsed = shader.parse(GetDefaultResources(), 100, false, messages);
    result.listing = shader.getInfoLog();
    if (!parsed) {
        return result;
    }
    glslang::TProgram program;
    program.addShader(&shader);
    const bool linked = program.link(messages) && program.mapIO();
    result.listing += program.getInfoLog();
    const glslang::TIntermediate* intermediate = program.getIntermediate(stage);
    if (!linked || intermediate == nullptr) {
        return result;
    }
    std::vector<unsigned> spirv;
    spv::SpvBuildLogger logger;
    glslang::SpvOptions options;
    glslang::GlslangToSpv(*intermediate, spirv, &logger, &options);
    result.listing += logger.getAllMessages();
    std::string why;
    if (spirv.empty() || !TranslateToGlsl(spirv, stage == EShLangVertex, result.glsl, why)) {
        result.listing += std::string("ERROR: ") + file + ": " + entry + " has no GLSL form: " + why + "\n";
        return result;
    }
    result.ok = true;
    return result;
}

// The GL 2.0 entry points loading needs, fetched from the current context.
struct GlslFunctions {
    PFNGLCREATESHADERPROC createShader = nullptr;
    PFNGLSHADERSOURCEPROC shaderSource = nullptr;
    PFNGLCOMPILESHADERPROC compileShader = nullptr;
    PFNGLGETSHADERIVPROC getShaderiv = nullptr;
    PFNGLGETSHADERINFOLOGPROC getShaderInfoLog = nullptr;
    PFNGLDELETESHADERPROC deleteShader = nullptr;
    PFNGLCREATEPROGRAMPROC createProgram = nullptr;
    PFNGLATTACHSHADERPROC attachShader = nullptr;
    PFNGLLINKPROGRAMPROC linkProgram = nullptr;
    PFNGLGETPROGRAMIVPROC getProgramiv = nullptr;
    PFNGLGETPROGRAMINFOLOGPROC getProgramInfoLog = nullptr;
    PFNGLDELETEPROGRAMPROC deleteProgram = nullptr;

    bool Fetch() {
        Get(createShader, "glCreateShader");
        Get(shaderSource, "glShaderSource");
        Get(compileShader, "glCompileShader");
        Get(getShaderiv, "glGetShaderiv");
        Get(getShaderInfoLog, "glGetShaderInfoLog");
        Get(deleteShader, "glDeleteShader");
        Get(createProgram, "glCreateProgram");
        Get(attachShader, "glAttachShader");
        Get(linkProgram, "glLinkProgram");
        Get(getProgramiv, "glGetProgramiv");
        Get(getProgramInfoLog, "glGetProgramInfoLog");
        Get(deleteProgram, "glDeleteProgram");
        return createShader && shaderSource && compileShader && getShaderiv && getShaderInfoLog &&
               deleteShader && createProgram && attachShader && linkProgram && getProgramiv &&
               getProgramInfoLog && deleteProgram;
    }

private:
    template <typename F>
    static void Get(F& function, const char* name) {
        function = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
    }
};

std::string ShaderLog(const GlslFunctions& gl, GLuint shader) {
    GLint length = 0;
    gl.getShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0) {
        return {};
    }
    std::string log(static_cast<std::size_t>(length), '\0');
    GLsizei written = 0;
    gl.getShaderInfoLog(shader, length, &written, log.data());
    log.resize(static_cast<std::size_t>(std::clamp<GLsizei>(written, 0, length)));
    return log;
}

std::string ProgramLog(const GlslFunctions& gl, GLuint program) {
    GLint length = 0;
    gl.getProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0) {
        return {};
    }
    std::string log(static_cast<std::size_t>(length), '\0');
    GLsizei written = 0;
    gl.getProgramInfoLog(program, length, &written, log.data());
    log.resize(static_cast<std::size_t>(std::clamp<GLsizei>(written, 0, length)));
    return log;
}

// Compiles and links the GLSL into a program object; 0 and the GL's log when
// the GL refuses it.
GLuint LoadIntoGl(const GlslFunctions& gl, const std::string& glsl, bool vertex, std::string& log) {
    const GLuint shader = gl.createShader(vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    if (shader == 0) {
        log = "ERROR: the GL made no shader object\n";
        return 0;
    }
    const GLchar* text = glsl.c_str();
    gl.shaderSource(shader, 1, &text, nullptr);
    gl.compileShader(shader);
    GLint compiled = GL_FALSE;
    gl.getShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    log = ShaderLog(gl, shader);
    if (compiled != GL_TRUE) {
        gl.deleteShader(shader);
        return 0;
    }
    const GLuint program = gl.createProgram();
    if (program == 0) {
        gl.deleteShader(shader);
        log += "ERROR: the GL made no program object\n";
        return 0;
    }
    gl.attachShader(program, shader);
    gl.linkProgram(program);
    gl.deleteShader(shader);  // goes with the program
    GLint linked = GL_FALSE;
    gl.getProgramiv(program, GL_LINK_STATUS, &linked);
    log += ProgramLog(gl, program);
    if (linked != GL_TRUE) {
        gl.deleteProgram(program);
        return 0;
    }
    return program;
}

// Deletes the program's GL object if its GL context is the current one; in
// any other context the name would mean something else.
void ReleaseGlProgram(CgProgramRecord& program) {
    if (program.glProgram == 0 || program.glContext == nullptr ||
        program.glContext != SDL_GL_GetCurrentContext()) {
        return;
    }
    GlslFunctions gl;
    if (gl.Fetch()) {
        gl.deleteProgram(program.glProgram);
    }
    program.glProgram = 0;
    program.glContext = nullptr;
}

}  // namespace

CGcontext cgCreateContext() {
    Contexts().push_back(std::make_unique<CgContextRecord>());
    return Contexts().back().get();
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
    auto& contexts = Contexts();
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
    EShLanguage stage = EShLangVertex;
    if (profile == CG_PROFILE_ARBVP1) {
        stage = EShLangVertex;
    } else if (profile == CG_PROFILE_ARBFP1) {
        stage = EShLangFragment;
    } else {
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

    std::string source;
    std::string why;
    if (!ReadSource(file, source, why)) {
        record->listing = std::string("ERROR: ") + file + ": " + why + "\n";
        Raise(CG_FILE_READ_ERROR);
        return nullptr;
    }
    CompileResult result = Compile(source, file, stage, entryName);
    record->listing = std::move(result.listing);
    if (!result.ok) {
        Raise(CG_COMPILER_ERROR);
        return nullptr;
    }
    auto program = std::make_unique<CgProgramRecord>();
    program->context = record;
    program->profile = profile;
    program->entry = entryName;
    program->glsl = std::move(result.glsl);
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
    // Without a window there is no context: like every other GL call, loading
    // then has no effect, and the show runs its course without a picture.
    const SDL_GLContext current = SDL_GL_GetCurrentContext();
    if (current == nullptr) {
        return;
    }
    GlslFunctions gl;
    if (!gl.Fetch()) {
        context.listing = "ERROR: the GL context offers no GLSL programs\n";
        Raise(CG_NO_GL_CONTEXT_ERROR);
        return;
    }
    std::string log;
    const GLuint name = LoadIntoGl(gl, record->glsl, record->profile == CG_PROFILE_ARBVP1, log);
    if (name == 0) {
        context.listing =
            log.empty() ? "ERROR: the GL refused " + record->entry + " without a message\n" : log;
        Raise(CG_PROGRAM_LOAD_ERROR);
        return;
    }
    ReleaseGlProgram(*record);
    record->glProgram = name;
    record->glContext = current;
    context.listing = log;  // the GL's warnings, if any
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
    // Never raises: the error callback asks for the listing.
    const CgContextRecord* record = FindContext(context);
    if (record == nullptr || record->listing.empty()) {
        return nullptr;
    }
    return record->listing.c_str();
}
