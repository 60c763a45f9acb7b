// The Cg-style layer's Linux back end (platform/cg_backend.h), on glslang and
// SPIRV-Cross with desktop GL.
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

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/cg_backend.h"
#include "platform/gl.h"

namespace platform::cg_backend {

namespace {

// Each compile calls this first. call_once runs glslang's process setup exactly once, and a thread
// that arrives while another is running it waits until it finishes.
void InitializeCompiler() {
    static std::once_flag once;
    std::call_once(once, [] { glslang::InitializeProcess(); });
}

// glslang leaves a vertex program's POSITION output as an ordinary varying
// unless it is an out parameter; in Cg it is always the clip-space position.
void BindPositionOutputs(spvc_compiler compiler) {
    spvc_resources resources = nullptr;
    // When reflection fails, the outputs keep their locations and translation goes on without the
    // position binding.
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
        // An output with no semantic string gives nothing to match, and one already marked BuiltIn
        // is already the position or another built-in, so both are skipped.
        if (semantic == nullptr || spvc_compiler_has_decoration(compiler, id, SpvDecorationBuiltIn)) {
            continue;
        }
        // The match ignores case, so "position", "POSITION0" and "hpos" all count.
        const bool position = strcasecmp(semantic, "POSITION") == 0 ||
                              strcasecmp(semantic, "POSITION0") == 0 || strcasecmp(semantic, "HPOS") == 0;
        const spvc_type type = spvc_compiler_get_type_handle(compiler, outputs[i].type_id);
        // Only a single float4 can become gl_Position. A float3 or float4[2] output with a
        // POSITION semantic stays an ordinary varying.
        const bool float4 = spvc_type_get_basetype(type) == SPVC_BASETYPE_FP32 &&
                            spvc_type_get_vector_size(type) == 4 && spvc_type_get_columns(type) == 1 &&
                            spvc_type_get_num_array_dimensions(type) == 0;
        if (position && float4) {
            // The location goes first because a built-in output has no location.
            spvc_compiler_unset_decoration(compiler, id, SpvDecorationLocation);
            spvc_compiler_set_decoration(compiler, id, SpvDecorationBuiltIn, SpvBuiltInPosition);
        }
    }
}

// All SPIRV-Cross objects belong to `context`, so the single destroy at the end frees the parsed
// IR, the compiler and its options on every path. On failure `why` holds the context's last error
// and `glsl` is untouched.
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
    // Take-ownership mode hands the parsed IR to the compiler, so `ir` is not used after this.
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
    // The chain stops at the first failing step, and `ok` then reports the failure. The targets
    // are desktop GLSL 1.20 and plain GL semantics, so Vulkan-only constructs are not emitted.
    ok = ok && spvc_compiler_create_compiler_options(compiler, &options) == SPVC_SUCCESS &&
         spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 120) == SPVC_SUCCESS &&
         spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE) == SPVC_SUCCESS &&
         spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_VULKAN_SEMANTICS, SPVC_FALSE) ==
             SPVC_SUCCESS &&
         spvc_compiler_install_compiler_options(compiler, options) == SPVC_SUCCESS &&
         spvc_compiler_compile(compiler, &source) == SPVC_SUCCESS && source != nullptr;
    if (ok) {
        // `source` points into memory owned by the context, so it is copied here before the
        // destroy below.
        glsl = source;
    } else {
        const char* error = spvc_context_get_last_error_string(context);
        // When the translator leaves no message, or an empty one, a fixed text still tells the
        // caller something.
        why = error != nullptr && *error != '\0' ? error : "unknown translator failure";
    }
    spvc_context_destroy(context);
    return ok;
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

    // All twelve names are looked up even after one is missing. The result is true only when every
    // pointer is non-null, which needs a current context that offers GL 2.0 shaders.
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

// Compiles and links the GLSL into a program object; 0 and the GL's log when
// the GL refuses it.
GLuint LoadIntoGl(const GlslFunctions& gl, const std::string& glsl, bool vertex, std::string& log) {
    // A program here holds only one stage, vertex or fragment, built from one shader object.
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
    // The log is read whether or not compiling succeeded, so warnings reach the caller along with
    // errors.
    log = InfoLog(shader, GL_INFO_LOG_LENGTH, gl.getShaderiv, gl.getShaderInfoLog);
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
    // Deleting an attached shader only flags it, and the GL frees it when the program goes. On a
    // failed link, deleting the program below therefore frees both.
    gl.deleteShader(shader);  // goes with the program
    GLint linked = GL_FALSE;
    gl.getProgramiv(program, GL_LINK_STATUS, &linked);
    // The link log is appended after the compile log, so the caller sees both stages in one text.
    log += InfoLog(program, GL_INFO_LOG_LENGTH, gl.getProgramiv, gl.getProgramInfoLog);
    if (linked != GL_TRUE) {
        gl.deleteProgram(program);
        return 0;
    }
    return program;
}

}  // namespace

// The file is read in 16 KiB chunks until a short read. For example, a 20000-byte file gives reads
// of 16384 and then 3616, and the second ends the loop with success. `text` is cleared only after
// the open succeeds, so a failed open leaves it as it was. Other failures leave what was read so
// far.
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
        // The limit is checked after appending. A file over `kMaxSourceBytes` can therefore be
        // read up to one chunk past the limit before it is refused.
        if (text.size() > kMaxSourceBytes) {
            why = "the file is larger than " + std::to_string(kMaxSourceBytes) + " bytes";
            ok = false;
            break;
        }
        // A short read means end of file or an error, and `ferror` tells which.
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

// `listing` collects, in order, the parse log, the link log, the SPIR-V builder's messages and any
// translation error. `error` becomes CG_NO_ERROR only when GLSL has been made. On an earlier
// failure `glsl` stays empty.
CompiledEntry CompileEntry(const std::string& source, const char* file, const char* entry, Stage stage) {
    InitializeCompiler();
    CompiledEntry result;
    result.error = CG_COMPILER_ERROR;  // until the GLSL is made
    const EShLanguage language = stage == Stage::Vertex ? EShLangVertex : EShLangFragment;
    // The DX9 compatibility flag is what lets sampler2D and tex2D keep their combined meaning in
    // HLSL input.
    const auto messages = static_cast<EShMessages>(EShMsgReadHlsl | EShMsgSpvRules | EShMsgVulkanRules |
                                                   EShMsgHlslDX9Compatible);
    glslang::TShader shader(language);
    const char* const strings[] = {source.data()};
    const int lengths[] = {static_cast<int>(source.size())};
    const char* const names[] = {file};
    // Passing explicit lengths means the source needs no terminating zero and may contain embedded
    // zeros. The file name labels the messages in the log.
    shader.setStringsWithLengthsAndNames(strings, lengths, names, 1);
    shader.setEntryPoint(entry);
    shader.setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    shader.setEnvTargetHlslFunctionality1();  // keeps the semantics' names in the SPIR-V
    // Automatic mapping gives uniforms and varyings bindings and locations without any explicit
    // register or layout in the source.
    shader.setAutoMapBindings(true);
    shader.setAutoMapLocations(true);
    const bool parsed = shader.parse(GetDefaultResources(), 100, false, messages);
    result.listing = shader.getInfoLog();
    if (!parsed) {
        return result;
    }
    glslang::TProgram program;
    program.addShader(&shader);
    // mapIO runs only after a successful link, because `&&` short-circuits.
    const bool linked = program.link(messages) && program.mapIO();
    result.listing += program.getInfoLog();
    const glslang::TIntermediate* intermediate = program.getIntermediate(language);
    if (!linked || intermediate == nullptr) {
        return result;
    }
    std::vector<unsigned> spirv;
    spv::SpvBuildLogger logger;
    glslang::SpvOptions options;
    glslang::GlslangToSpv(*intermediate, spirv, &logger, &options);
    result.listing += logger.getAllMessages();
    std::string why;
    // An empty SPIR-V result counts as a failure in the same way as a failed translation.
    if (spirv.empty() || !TranslateToGlsl(spirv, stage == Stage::Vertex, result.glsl, why)) {
        result.listing += std::string("ERROR: ") + file + ": " + entry + " has no GLSL form: " + why + "\n";
        return result;
    }
    result.error = CG_NO_ERROR;
    return result;
}

// This is the current SDL GL context as an integer, and 0 when no context is current on this
// thread.
std::uintptr_t CurrentGlContext() { return reinterpret_cast<std::uintptr_t>(SDL_GL_GetCurrentContext()); }

const char* GlName() { return "the GL"; }

// The entry points are fetched again on each load, so they always come from whatever context is
// current now. With no usable context the result carries CG_NO_GL_CONTEXT_ERROR and a name of 0.
LoadedProgram LoadGlsl(const std::string& glsl, Stage stage) {
    LoadedProgram loaded;
    GlslFunctions gl;
    if (!gl.Fetch()) {
        loaded.error = CG_NO_GL_CONTEXT_ERROR;
        loaded.log = "ERROR: the GL context offers no GLSL programs\n";
        return loaded;
    }
    // A name of 0 means the GL refused the shader or the program, and `log` then says why.
    loaded.name = LoadIntoGl(gl, glsl, stage == Stage::Vertex, loaded.log);
    if (loaded.name == 0) {
        loaded.error = CG_PROGRAM_LOAD_ERROR;
    }
    return loaded;
}

// When the entry points cannot be fetched, for example with no current context, nothing is
// deleted.
void DeleteGlProgram(unsigned name) {
    GlslFunctions gl;
    if (gl.Fetch()) {
        gl.deleteProgram(name);
    }
}

}  // namespace platform::cg_backend
