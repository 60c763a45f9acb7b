// Shader programs compiled when the page is built: glslang does not run in a
// page, so the Linux shader layer compiles the Cg source beforehand
// (web/precompile_shaders.cpp) and the page's shader layer (cg_webgl.cpp)
// reads the results from "<source>.gles" beside the source. A record holds
// one entry and profile: the compiler's listing and either the program as
// GLSL ES 1.00 or the error the compile raised. The source's hash ties the
// records to the text they were made from.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace platform::web {

struct PrecompiledProgram {
    int profile = 0;
    std::string entry;
    int error = 0;  // the compile's CGerror; 0 when `glsl` holds the program
    std::string listing;
    std::string glsl;
};

struct PrecompiledShaders {
    std::uint64_t sourceHash = 0;
    std::vector<PrecompiledProgram> programs;
};

inline constexpr std::string_view kPrecompiledMagic = "morvendel-gles 1\n";

inline std::string PrecompiledPath(const char* source) { return std::string(source) + ".gles"; }

// FNV-1a, 64 bits.
inline std::uint64_t SourceHash(std::string_view source) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : source) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3u;
    }
    return hash;
}

// The magic line, "source HASH", then per program the line
// "program PROFILE ERROR ENTRY-BYTES LISTING-BYTES GLSL-BYTES" followed by
// exactly those bytes.
inline std::string WritePrecompiled(const PrecompiledShaders& shaders) {
    std::string out(kPrecompiledMagic);
    char line[128];
    std::snprintf(line, sizeof line, "source %016llx\n", static_cast<unsigned long long>(shaders.sourceHash));
    out += line;
    for (const PrecompiledProgram& p : shaders.programs) {
        std::snprintf(line, sizeof line, "program %d %d %zu %zu %zu\n", p.profile, p.error, p.entry.size(),
                      p.listing.size(), p.glsl.size());
        out += line;
        out += p.entry;
        out += p.listing;
        out += p.glsl;
    }
    return out;
}

// False for anything that is not a whole file in this format.
inline bool ReadPrecompiled(std::string_view text, PrecompiledShaders& shaders) {
    shaders = PrecompiledShaders{};
    if (text.substr(0, kPrecompiledMagic.size()) != kPrecompiledMagic) {
        return false;
    }
    std::size_t at = kPrecompiledMagic.size();
    auto takeLine = [&](std::string& line) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) return false;
        line.assign(text.substr(at, end - at));
        at = end + 1;
        return true;
    };
    std::string line;
    unsigned long long hash = 0;
    if (!takeLine(line) || std::sscanf(line.c_str(), "source %llx", &hash) != 1) {
        return false;
    }
    shaders.sourceHash = hash;
    while (at < text.size()) {
        PrecompiledProgram p;
        std::size_t entryBytes = 0;
        std::size_t listingBytes = 0;
        std::size_t glslBytes = 0;
        if (!takeLine(line) || std::sscanf(line.c_str(), "program %d %d %zu %zu %zu", &p.profile, &p.error,
                                           &entryBytes, &listingBytes, &glslBytes) != 5) {
            return false;
        }
        if (entryBytes > text.size() - at || listingBytes > text.size() - at - entryBytes ||
            glslBytes > text.size() - at - entryBytes - listingBytes) {
            return false;
        }
        p.entry.assign(text.substr(at, entryBytes));
        p.listing.assign(text.substr(at + entryBytes, listingBytes));
        p.glsl.assign(text.substr(at + entryBytes + listingBytes, glslBytes));
        at += entryBytes + listingBytes + glslBytes;
        shaders.programs.push_back(std::move(p));
    }
    return true;
}

}  // namespace platform::web
