// Compiles the programs of a Cg source file with the Linux shader layer when
// the page is built, and writes them for the page's shader layer as GLSL ES
// (platform/web/precompiled_shaders.h). A program that does not compile is
// written as its error and listing: the page then shows the same CG-Error
// report the Linux show would.
//
//   precompile_shaders SOURCE OUTPUT ENTRY:vp|fp...
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/cg.h"
#include "platform/web/precompiled_shaders.h"

namespace {

// The layer's GLSL 1.20 as GLSL ES 1.00, which WebGL 1 takes: the two share
// everything this translation uses (attribute, varying, texture2D,
// gl_FragColor) but the version line and the fragment stage's precision.
// Without a version line a WebGL shader is ES 1.00.
std::string GlslEsFrom120(const std::string& glsl, bool fragment) {
    // ES fragment shaders have no default float precision: it goes after the
    // opening directives, before the first declaration.
    const char* precision =
        "#ifdef GL_FRAGMENT_PRECISION_HIGH\nprecision highp float;\n#else\nprecision mediump "
        "float;\n#endif\n";
    bool precisionDue = fragment;
    std::istringstream lines(glsl);
    std::string out;
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("#version", 0) == 0) {
            continue;
        }
        const bool opening = line.empty() || line[0] == '#';
        if (precisionDue && !opening) {
            out += precision;
            precisionDue = false;
        }
        out += line;
        out += '\n';
    }
    if (precisionDue) {
        out += precision;
    }
    return out;
}

bool ReadText(const char* path, std::string& text) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    std::ostringstream bytes;
    bytes << file.rdbuf();
    text = bytes.str();
    return !file.bad();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s SOURCE OUTPUT ENTRY:vp|fp...\n", argv[0]);
        return 2;
    }
    const char* source = argv[1];
    const char* output = argv[2];
    std::string text;
    if (!ReadText(source, text)) {
        std::fprintf(stderr, "%s: cannot read %s: %s\n", argv[0], source, std::strerror(errno));
        return 1;
    }

    platform::web::PrecompiledShaders shaders;
    shaders.sourceHash = platform::web::SourceHash(text);
    CGcontext context = cgCreateContext();
    for (int i = 3; i < argc; ++i) {
        const std::string program = argv[i];
        const std::size_t colon = program.find(':');
        const std::string stage = colon == std::string::npos ? "" : program.substr(colon + 1);
        if (stage != "vp" && stage != "fp") {
            std::fprintf(stderr, "%s: '%s' is not ENTRY:vp or ENTRY:fp\n", argv[0], argv[i]);
            return 2;
        }
        platform::web::PrecompiledProgram record;
        record.entry = program.substr(0, colon);
        record.profile = stage == "vp" ? CG_PROFILE_ARBVP1 : CG_PROFILE_ARBFP1;
        CGprogram compiled = cgCreateProgramFromFile(context, CG_SOURCE, source, record.profile,
                                                     record.entry.c_str(), nullptr);
        record.error = cgGetError();
        if (const char* listing = cgGetLastListing(context)) {
            record.listing = listing;
        }
        if (compiled != nullptr && record.error == CG_NO_ERROR) {
            record.glsl = GlslEsFrom120(cgGetProgramGlsl(compiled), stage == "fp");
        } else {
            std::fprintf(stderr, "%s: warning: %s (%s) does not compile; the page will report it:\n%s\n",
                         argv[0], record.entry.c_str(), cgGetErrorString(record.error),
                         record.listing.c_str());
        }
        shaders.programs.push_back(std::move(record));
    }
    cgDestroyContext(context);

    const std::string bytes = platform::web::WritePrecompiled(shaders);
    const std::string temporary = std::string(output) + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!file) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], temporary.c_str());
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), output) != 0) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], output, std::strerror(errno));
        return 1;
    }
    return 0;
}
