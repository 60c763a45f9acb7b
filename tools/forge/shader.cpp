// shader.cg: the show's Cg program pair. The vertex program transforms by the
// model-view-projection matrix and passes the texture coordinate on; the
// fragment program samples a picture and tints it.
#include <cstdio>
#include <system_error>

#include "forge/forge.h"
#include "forge/write_file.h"
#include "platform/show_files.h"

namespace forge {

namespace {

constexpr char kShaderSource[] = R"(// Morvendel 8: picture programs.

float4x4 modelViewProj;
float4 tint;
sampler2D picture;

struct VertexOut {
    float4 position : POSITION;
    float2 texCoord : TEXCOORD0;
};

VertexOut vsMain(float4 position : POSITION, float2 texCoord : TEXCOORD0)
{
    VertexOut result;
    result.position = mul(modelViewProj, position);
    result.texCoord = texCoord;
    return result;
}

float4 psMain(float2 texCoord : TEXCOORD0) : COLOR
{
    return tex2D(picture, texCoord) * tint;
}
)";

}  // namespace

bool MakeShader(const std::filesystem::path& dataDir) {
    std::error_code error;
    std::filesystem::create_directories(dataDir, error);
    if (error) {
        std::fprintf(stderr, "forge: cannot create %s: %s\n", dataDir.c_str(), error.message().c_str());
        return false;
    }
    return WriteFile(InDataDir(dataDir, kShaderFile), kShaderSource, sizeof kShaderSource - 1);
}

}  // namespace forge
