// The Cg-style layer's bookkeeping, the same for every back end: contexts and
// programs and the checks of their handles, the arguments' checks, the last
// error and its callback, and the listings. Compiling and loading come from
// the shader back end (cg_backend.h).
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/cg.h"
#include "platform/cg_backend.h"

namespace backend = platform::cg_backend;

struct CgProgramRecord {
    CgContextRecord* context = nullptr;
    backend::Stage stage = backend::Stage::Vertex;
    std::string entry;
    std::string glsl;
    unsigned glProgram = 0;
    std::uintptr_t glContext = 0;  // the GL context glProgram belongs to
};

struct CgContextRecord {
    std::vector<std::unique_ptr<CgProgramRecord>> programs;
    std::string listing;
};

namespace {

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

// Deletes the program's GL object if its GL context is the current one; in
// any other context the name would mean something else.
void ReleaseGlProgram(CgProgramRecord& program) {
    if (program.glProgram == 0 || program.glContext == 0 ||
        program.glContext != backend::CurrentGlContext()) {
        return;
    }
    backend::DeleteGlProgram(program.glProgram);
    program.glProgram = 0;
    program.glContext = 0;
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
    backend::Stage stage = backend::Stage::Vertex;
    if (profile == CG_PROFILE_ARBVP1) {
        stage = backend::Stage::Vertex;
    } else if (profile == CG_PROFILE_ARBFP1) {
        stage = backend::Stage::Fragment;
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
    if (!backend::ReadSource(file, source, why)) {
        record->listing = std::string("ERROR: ") + file + ": " + why + "\n";
        Raise(CG_FILE_READ_ERROR);
        return nullptr;
    }
    backend::CompiledEntry compiled = backend::CompileEntry(source, file, entryName, stage);
    record->listing = std::move(compiled.listing);
    if (compiled.error != CG_NO_ERROR) {
        Raise(compiled.error);
        return nullptr;
    }
    auto program = std::make_unique<CgProgramRecord>();
    program->context = record;
    program->stage = stage;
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
    // Without a window there is no context: like every other GL call, loading
    // then has no effect, and the show runs its course without a picture.
    const std::uintptr_t current = backend::CurrentGlContext();
    if (current == 0) {
        return;
    }
    backend::LoadedProgram loaded = backend::LoadGlsl(record->glsl, record->stage);
    if (loaded.error != CG_NO_ERROR) {
        context.listing = loaded.log.empty() ? std::string("ERROR: ") + backend::GlName() + " refused " +
                                                   record->entry + " without a message\n"
                                             : std::move(loaded.log);
        Raise(loaded.error);
        return;
    }
    ReleaseGlProgram(*record);
    record->glProgram = loaded.name;
    record->glContext = current;
    context.listing = std::move(loaded.log);  // the GL's warnings, if any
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
