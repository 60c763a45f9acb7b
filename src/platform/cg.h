// A small Cg-style shader layer: compiles Cg/HLSL-flavoured source for a
// vertex or fragment profile and loads the result into the current GL context.
// The API's bookkeeping is cg_runtime.cpp; compiling and loading come from a
// shader back end (cg_backend.h): glslang (source to SPIR-V) and SPIRV-Cross
// (SPIR-V to GLSL 1.20) in linux/cg_glslang.cpp, GLSL ES compiled when the
// page is built in web/cg_webgl.cpp. Nothing here exposes a library.
//
// Errors follow one rule: the failing call records an error code, calls the
// registered error callback before it returns, and then returns a null handle
// (or nothing). cgGetError reads and clears the recorded code.
#pragma once

struct CgContextRecord;
struct CgProgramRecord;

using CGcontext = CgContextRecord*;
using CGprogram = CgProgramRecord*;
using CGenum = int;
using CGprofile = int;
using CGerror = int;
using CGerrorCallbackFunc = void (*)();

// Program types.
constexpr CGenum CG_SOURCE = 4112;  // the file holds source text

// Profiles.
constexpr CGprofile CG_PROFILE_ARBVP1 = 6150;  // vertex program
constexpr CGprofile CG_PROFILE_ARBFP1 = 7000;  // fragment program

// Error codes; cgGetErrorString gives their texts.
enum : CGerror {
    CG_NO_ERROR = 0,
    CG_INVALID_CONTEXT_HANDLE_ERROR = 1,  // not a live context of this layer
    CG_INVALID_PROGRAM_HANDLE_ERROR = 2,  // not a live program of this layer
    CG_INVALID_ENUMERANT_ERROR = 3,       // a program type other than CG_SOURCE
    CG_UNKNOWN_PROFILE_ERROR = 4,
    CG_NULL_POINTER_ERROR = 5,        // a required argument was null
    CG_UNSUPPORTED_OPTION_ERROR = 6,  // compile options are not supported
    CG_FILE_READ_ERROR = 7,           // the source file could not be read
    CG_COMPILER_ERROR = 8,            // the source did not compile; see the listing
    CG_NO_GL_CONTEXT_ERROR = 9,       // loading needs a current GL context
    CG_PROGRAM_LOAD_ERROR = 10,       // the GL refused the program; see the listing
};

CGcontext cgCreateContext();

// Destroys the context and its programs. GL program objects are deleted only
// when the GL context they were loaded into is still current.
void cgDestroyContext(CGcontext context);

// The callback runs inside every failing call, before that call returns.
void cgSetErrorCallback(CGerrorCallbackFunc callback);
CGerrorCallbackFunc cgGetErrorCallback();

// Compiles the function `entry` ("main" when null) of the source file for the
// profile's stage. `args` (compile options) must be null or empty. The file is
// compiled as a whole, so an error anywhere in it fails every entry.
CGprogram cgCreateProgramFromFile(CGcontext context, CGenum programType, const char* file, CGprofile profile,
                                  const char* entry, const char** args);

// Makes the compiled program a linked GL program object of the current context
// (replacing one loaded before).
void cgGLLoadProgram(CGprogram program);

// The GL program object of a loaded program, 0 when it is not loaded.
unsigned cgGLGetProgramID(CGprogram program);

// The GLSL the program was translated to (empty for an invalid handle).
const char* cgGetProgramGlsl(CGprogram program);

// The last error code (CG_NO_ERROR when none); reading it clears it.
CGerror cgGetError();

// The text of an error code; never null.
const char* cgGetErrorString(CGerror error);

// The listing of the context's last compile or load: the compiler's log with
// file and line, or the GL's log when the GL refused a program. Null when the
// last operation left no messages or the handle is not a live context.
const char* cgGetLastListing(CGcontext context);
