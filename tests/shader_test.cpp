// The Cg-style layer (compile, load, errors and listings), SetUpShaders with
// its error report, and the forge's shader.cg.
#define GL_GLEXT_PROTOTYPES 1
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "forge/forge.h"
#include "platform/cg.h"
#include "platform/gl.h"
#include "platform/shaders.h"
#include "platform/shaders_testing.h"
#include "platform/show_files.h"
#include "platform/system.h"
#include "platform/system_testing.h"
#include "support/gl_state.h"
#include "support/headless_gl.h"

namespace {

using ::testing::HasSubstr;

// A Cg program pair in the show's style.
constexpr const char* kValidSource = R"(float4x4 modelViewProj;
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

// A syntax error on line 5, inside vsMain.
constexpr const char* kSyntaxErrorInVsMain = R"(float4x4 modelViewProj;
sampler2D picture;
float4 vsMain(float4 position : POSITION) : POSITION
{
    return mul(modelViewProj, position) +;
}
float4 psMain(float2 texCoord : TEXCOORD0) : COLOR
{
    return tex2D(picture, texCoord);
}
)";

// Only a vertex program meets this error: the compiler accepts ddx in any
// function, but a GL vertex shader has no derivatives.
constexpr const char* kVertexOnlyError = R"(float4x4 modelViewProj;
sampler2D picture;
float4 vsMain(float4 position : POSITION) : POSITION
{
    return mul(modelViewProj, position) + ddx(position);
}
float4 psMain(float2 texCoord : TEXCOORD0) : COLOR
{
    return tex2D(picture, texCoord);
}
)";

// The compiler quotes the header name in its listing.
constexpr const char* kPercentInListing = R"(#include "%s%n%d.h"
float4 psMain() : COLOR { return 1; }
float4 vsMain(float4 p : POSITION) : POSITION { return p; }
)";

// A #error line the compiler repeats in its listing: well over 64 KiB.
std::string LongListingSource() {
    // The #error line holds 12000 words: 60000 characters of ' word' plus 48890 digits, about
    // 108900 characters in all, which the compiler repeats in its listing and which takes the
    // report past its 65535-character buffer.
    std::string source = "#error";
    for (int i = 0; i < 12000; ++i) {
        source += " word" + std::to_string(i);
    }
    source += "\nfloat4 psMain() : COLOR { return 1; }\n";
    return source;
}

// What the error callback saw, inside the failing call.
struct Seen {
    CGerror error;
    // True when the callback ran while Call was running, that is inside the Cg call under test
    // rather than later.
    bool duringCall;
    std::string listing;
    // Tells a null listing from an empty one, since listing holds "" in both cases.
    bool hasListing;
};

// Shared with RecordError, which the layer calls with no arguments, so it finds the context and
// the list through globals; CgRecording sets and clears them.
std::vector<Seen> seen;
bool inCall = false;
CGcontext watchedContext = nullptr;

void RecordError() {
    // cgGetError is read here, which also clears it: the failure tests check that it reads
    // CG_NO_ERROR afterwards.
    const char* listing = cgGetLastListing(watchedContext);
    seen.push_back({cgGetError(), inCall, listing != nullptr ? listing : "", listing != nullptr});
}

template <typename F>
auto Call(F&& call) {
    // Returns whatever the call returns, so void calls are wrapped in lambdas that return 0, as
    // Load does.
    inCall = true;
    auto result = call();
    inCall = false;
    return result;
}

// A context watched by the recording callback; the previous callback comes back afterwards.
class CgRecording {
public:
    // The old callback is saved before ours replaces it and restored in the destructor, and seen
    // is emptied at both ends so cases do not see each other's errors.
    CgRecording() : previous_(cgGetErrorCallback()) {
        seen.clear();
        context = cgCreateContext();
        watchedContext = context;
        cgSetErrorCallback(RecordError);
    }
    ~CgRecording() {
        cgSetErrorCallback(previous_);
        cgDestroyContext(context);
        watchedContext = nullptr;
        seen.clear();
    }
    CgRecording(const CgRecording&) = delete;
    CgRecording& operator=(const CgRecording&) = delete;

    CGprogram Compile(const char* entry, CGprofile profile, const char* file = kShaderFile) {
        // Compiles the whole of kShaderFile, unless another file is given, for one entry and
        // profile, with no compile options.
        return Call(
            [&] { return cgCreateProgramFromFile(context, CG_SOURCE, file, profile, entry, nullptr); });
    }
    void Load(CGprogram program) {
        Call([&] {
            cgGLLoadProgram(program);
            return 0;
        });
    }

    CGcontext context = nullptr;

private:
    CGerrorCallbackFunc previous_;
};

// ---------------------------------------------------------------------------
// Compiling (no GL needed).

class CgCompileTest : public ::testing::Test {
protected:
    // Members are built in order, so the folder exists before the Cg context and outlives it.
    testsupport::TempDir dir{true};
    CgRecording cg;
};

TEST_F(CgCompileTest, ValidSourceCompilesForBothStages) {
    testsupport::WriteFile(kShaderFile, kValidSource);

    CGprogram fragment = cg.Compile("psMain", CG_PROFILE_ARBFP1);
    CGprogram vertex = cg.Compile("vsMain", CG_PROFILE_ARBVP1);

    ASSERT_NE(fragment, nullptr);
    ASSERT_NE(vertex, nullptr);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(cgGetError(), CG_NO_ERROR);
    const std::string fragmentGlsl = cgGetProgramGlsl(fragment);
    const std::string vertexGlsl = cgGetProgramGlsl(vertex);
    EXPECT_THAT(fragmentGlsl, HasSubstr("#version 120"));
    // sampler2D stays a combined sampler and tex2D a lookup through it.
    EXPECT_THAT(fragmentGlsl, HasSubstr("uniform sampler2D picture;"));
    EXPECT_THAT(fragmentGlsl, HasSubstr("texture2D(picture"));
    EXPECT_THAT(vertexGlsl, HasSubstr("#version 120"));
    // The POSITION member of the returned struct is the clip-space position.
    EXPECT_THAT(vertexGlsl, HasSubstr("gl_Position = "));
    // Only texCoord, a float2, should travel as a varying; position goes to gl_Position, not into
    // a vec4 varying.
    EXPECT_THAT(vertexGlsl, ::testing::Not(HasSubstr("varying vec4")));
    // cgGLGetProgramID stays 0 until cgGLLoadProgram makes the GL program.
    EXPECT_EQ(cgGLGetProgramID(fragment), 0u) << "not loaded yet";
}

struct CompileFailure {
    const char* name;
    const char* source;  // written to data/shader.cg; null: no file
    CGenum programType;
    CGprofile profile;
    const char* file;
    const char* entry;
    const char* option;  // one compile option, or null
    CGerror expected;
    const char* listingPart;  // expected in the listing; null: no listing
};

// FileIsAFolder writes a file but passes the folder 'data' as the name, and EmptyFile shows that
// an empty source fails for lack of the entry, not as a read error.
const CompileFailure kCompileFailures[] = {
    {"MissingFile", nullptr, CG_SOURCE, CG_PROFILE_ARBFP1, kShaderFile, "psMain", nullptr, CG_FILE_READ_ERROR,
     "ERROR: data/shader.cg: No such file or directory"},
    {"FileIsAFolder", "", CG_SOURCE, CG_PROFILE_ARBFP1, "data", "psMain", nullptr, CG_FILE_READ_ERROR,
     "ERROR: data: Is a directory"},
    {"SyntaxError", kSyntaxErrorInVsMain, CG_SOURCE, CG_PROFILE_ARBVP1, kShaderFile, "vsMain", nullptr,
     CG_COMPILER_ERROR, "ERROR: data/shader.cg:5:"},
    // The whole file is compiled for every entry, so the other entry fails too.
    {"SyntaxErrorElsewhere", kSyntaxErrorInVsMain, CG_SOURCE, CG_PROFILE_ARBFP1, kShaderFile, "psMain",
     nullptr, CG_COMPILER_ERROR, "ERROR: data/shader.cg:5:"},
    {"UnknownIdentifier", "float4 psMain() : COLOR\n{\n    return undefinedThing;\n}\n", CG_SOURCE,
     CG_PROFILE_ARBFP1, kShaderFile, "psMain", nullptr, CG_COMPILER_ERROR,
     "data/shader.cg:3: 'undefinedThing' : unknown variable"},
    {"MissingEntry", kValidSource, CG_SOURCE, CG_PROFILE_ARBVP1, kShaderFile, "noSuchMain", nullptr,
     CG_COMPILER_ERROR, "Entry point not found"},
    {"EmptyFile", "", CG_SOURCE, CG_PROFILE_ARBFP1, kShaderFile, "psMain", nullptr, CG_COMPILER_ERROR,
     "Entry point not found"},
    {"UnknownProfile", kValidSource, CG_SOURCE, 6151, kShaderFile, "psMain", nullptr,
     CG_UNKNOWN_PROFILE_ERROR, nullptr},
    {"ObjectCode", kValidSource, 4113, CG_PROFILE_ARBFP1, kShaderFile, "psMain", nullptr,
     CG_INVALID_ENUMERANT_ERROR, nullptr},
    {"NullFileName", kValidSource, CG_SOURCE, CG_PROFILE_ARBFP1, nullptr, "psMain", nullptr,
     CG_NULL_POINTER_ERROR, nullptr},
    {"CompileOption", kValidSource, CG_SOURCE, CG_PROFILE_ARBFP1, kShaderFile, "psMain", "-DTINT=1",
     CG_UNSUPPORTED_OPTION_ERROR, "unsupported compiler option \"-DTINT=1\""},
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const CompileFailure& c, std::ostream* out) { *out << c.name; }

class CgCompileFailureTest : public CgCompileTest, public ::testing::WithParamInterface<CompileFailure> {};

TEST_P(CgCompileFailureTest, CallbackSeesTheErrorInsideTheCall) {
    const CompileFailure& c = GetParam();
    if (c.source != nullptr) {
        testsupport::WriteFile(kShaderFile, c.source);
    }
    // With c.option null the list begins with its terminator and so holds no options.
    const char* options[] = {c.option, nullptr};

    CGprogram program = Call([&] {
        return cgCreateProgramFromFile(cg.context, c.programType, c.file, c.profile, c.entry, options);
    });

    EXPECT_EQ(program, nullptr);
    // Exactly one callback per failure: a second report of the same error would fail here.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].error, c.expected) << cgGetErrorString(seen[0].error);
    EXPECT_TRUE(seen[0].duringCall);
    if (c.listingPart != nullptr) {
        EXPECT_TRUE(seen[0].hasListing);
        EXPECT_THAT(seen[0].listing, HasSubstr(c.listingPart));
    } else {
        EXPECT_FALSE(seen[0].hasListing) << seen[0].listing;
    }
    EXPECT_EQ(cgGetError(), CG_NO_ERROR) << "the callback's read clears the error";
}

// Test names become MissingFile and so on; gtest needs each to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CgCompileFailureTest, ::testing::ValuesIn(kCompileFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CgCompileTest, ErrorStaysUntilReadWithoutCallback) {
    // Without a callback nothing reads the error, so it stays in place for exactly one cgGetError;
    // no file was written in this fresh folder, hence the read error.
    cgSetErrorCallback(nullptr);

    EXPECT_EQ(
        cgCreateProgramFromFile(cg.context, CG_SOURCE, kShaderFile, CG_PROFILE_ARBFP1, "psMain", nullptr),
        nullptr);

    EXPECT_EQ(cgGetError(), CG_FILE_READ_ERROR);
    EXPECT_EQ(cgGetError(), CG_NO_ERROR);
}

TEST_F(CgCompileTest, ListingFollowsTheLastCompile) {
    testsupport::WriteFile(kShaderFile, kSyntaxErrorInVsMain);
    cg.Compile("vsMain", CG_PROFILE_ARBVP1);
    // The failed compile leaves its messages as the context's last listing.
    ASSERT_NE(cgGetLastListing(cg.context), nullptr);

    testsupport::WriteFile(kShaderFile, kValidSource);
    ASSERT_NE(cg.Compile("vsMain", CG_PROFILE_ARBVP1), nullptr);

    EXPECT_EQ(cgGetLastListing(cg.context), nullptr) << "a clean compile leaves no messages";
}

// Each handle is dead or never was one: a destroyed context, the address of an int passed as a
// program, null, and the same context destroyed a second time. Each is reported through the
// callback in call order, and none crashes.
TEST_F(CgCompileTest, DeadHandlesAreErrorsNotCrashes) {
    CGcontext stale = cgCreateContext();
    cgDestroyContext(stale);
    int notAProgram = 0;

    EXPECT_EQ(Call([&] {
                  return cgCreateProgramFromFile(stale, CG_SOURCE, kShaderFile, CG_PROFILE_ARBFP1, "psMain",
                                                 nullptr);
              }),
              nullptr);
    Call([&] {
        cgGLLoadProgram(reinterpret_cast<CGprogram>(&notAProgram));
        return 0;
    });
    Call([&] {
        cgGLLoadProgram(nullptr);
        return 0;
    });
    Call([&] {
        cgDestroyContext(stale);
        return 0;
    });

    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].error, CG_INVALID_CONTEXT_HANDLE_ERROR);
    EXPECT_EQ(seen[1].error, CG_INVALID_PROGRAM_HANDLE_ERROR);
    EXPECT_EQ(seen[2].error, CG_INVALID_PROGRAM_HANDLE_ERROR);
    EXPECT_EQ(seen[3].error, CG_INVALID_CONTEXT_HANDLE_ERROR);
    EXPECT_EQ(cgGetLastListing(stale), nullptr);
}

TEST_F(CgCompileTest, LoadingWithoutAGlContextHasNoEffect) {
    // No window could be made: loading, like every GL call, does nothing and
    // is no error, so the show can run its course without a picture.
    testsupport::WriteFile(kShaderFile, kValidSource);
    CGprogram program = cg.Compile("psMain", CG_PROFILE_ARBFP1);
    ASSERT_NE(program, nullptr);

    cg.Load(program);

    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(cgGetError(), CG_NO_ERROR);
    EXPECT_EQ(cgGLGetProgramID(program), 0u);
}

// ---------------------------------------------------------------------------
// Loading into a real GL context.

class CgLoadTest : public testsupport::HeadlessGLTest {
protected:
    void SetUp() override {
        // The GL context comes first and the folder and Cg recording after it, so TearDown can
        // take them down in reverse while GL is still current.
        HeadlessGLTest::SetUp();
        dir = std::make_unique<testsupport::TempDir>(true);
        cg = std::make_unique<CgRecording>();
    }
    void TearDown() override {
        // No program of ours is left in use when the recording context deletes them.
        glUseProgram(0);
        cg.reset();  // deletes the GL programs while their context is current
        dir.reset();
        HeadlessGLTest::TearDown();
    }

    // Compiles and loads; the GL program name, 0 on any error.
    GLuint LoadStage(const char* entry, CGprofile profile) {
        CGprogram program = cg->Compile(entry, profile);
        if (program == nullptr) {
            return 0;
        }
        cg->Load(program);
        // A load the GL driver refused leaves the ID at 0, so 0 here covers both a failed compile
        // and a failed load.
        return cgGLGetProgramID(program);
    }

    static bool Linked(GLuint program) {
        // status starts at GL_FALSE, and a name that is no program object leaves it there, so such
        // names read as not linked.
        GLint status = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &status);
        return glIsProgram(program) == GL_TRUE && status == GL_TRUE;
    }

    // The location of the active uniform whose name ends in `suffix`
    // (globals live in a struct whose name the translator picks).
    static GLint UniformEndingIn(GLuint program, const std::string& suffix) {
        GLint count = 0;
        glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
        for (GLint i = 0; i < count; ++i) {
            // Names up to 255 characters fit with their terminator; length is the count actually
            // written, which the comparison uses.
            char name[256];
            GLsizei length = 0;
            GLint size = 0;
            GLenum type = 0;
            glGetActiveUniform(program, static_cast<GLuint>(i), sizeof name, &length, &size, &type, name);
            const std::string text(name, static_cast<std::size_t>(length));
            if (text.size() >= suffix.size() &&
                text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0) {
                // The location is asked for by the full name found, prefix and all, not by the
                // suffix.
                return glGetUniformLocation(program, name);
            }
        }
        // -1 is also what GL returns for a name it does not know, so callers test with >= 0 either
        // way.
        return -1;
    }

    std::unique_ptr<testsupport::TempDir> dir;
    std::unique_ptr<CgRecording> cg;
};

TEST_F(CgLoadTest, ValidProgramsBecomeLinkedGlPrograms) {
    testsupport::WriteFile(kShaderFile, kValidSource);

    const GLuint fragment = LoadStage("psMain", CG_PROFILE_ARBFP1);
    const GLuint vertex = LoadStage("vsMain", CG_PROFILE_ARBVP1);

    EXPECT_TRUE(seen.empty()) << (seen.empty() ? "" : seen[0].listing);
    ASSERT_NE(fragment, 0u);
    ASSERT_NE(vertex, 0u);
    EXPECT_NE(fragment, vertex);
    EXPECT_TRUE(Linked(fragment));
    EXPECT_TRUE(Linked(vertex));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(CgLoadTest, FragmentProgramSamplesThePictureAndTints) {
    testsupport::WriteFile(kShaderFile, kValidSource);
    const GLuint fragment = LoadStage("psMain", CG_PROFILE_ARBFP1);
    ASSERT_NE(fragment, 0u);
    // The tint (1, 0.5, 0, 1) times this texel gives 200, 100 x 0.5 = 50 and 40 x 0 = 0, the
    // values checked below; the blue clear colour would show if nothing were drawn.
    const unsigned char texel[4] = {200, 100, 40, 255};
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Only level 0 is uploaded, and the default minifying filter wants mipmaps, which would leave
    // the texture incomplete; nearest filtering avoids that.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    glUseProgram(fragment);
    const GLint tint = UniformEndingIn(fragment, "tint");
    ASSERT_GE(tint, 0);
    glUniform4f(tint, 1.0f, 0.5f, 0.0f, 1.0f);
    glUniform1i(glGetUniformLocation(fragment, "picture"), 0);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    glBegin(GL_QUADS);  // counter-clockwise, whole screen
    glVertex2f(-1.0f, -1.0f);
    glVertex2f(1.0f, -1.0f);
    glVertex2f(1.0f, 1.0f);
    glVertex2f(-1.0f, 1.0f);
    glEnd();

    const auto pixel = testsupport::PixelAt(400, 300);
    EXPECT_NEAR(pixel.r, 200, 2);
    EXPECT_NEAR(pixel.g, 50, 2);
    EXPECT_NEAR(pixel.b, 0, 2);
    glDeleteTextures(1, &texture);
}

TEST_F(CgLoadTest, VertexProgramPlacesVerticesByTheMatrix) {
    testsupport::WriteFile(kShaderFile, kValidSource);
    const GLuint vertex = LoadStage("vsMain", CG_PROFILE_ARBVP1);
    ASSERT_NE(vertex, 0u);
    glUseProgram(vertex);
    const GLint matrix = UniformEndingIn(vertex, "modelViewProj");
    const GLint position = glGetAttribLocation(vertex, "position");
    ASSERT_GE(matrix, 0);
    ASSERT_GE(position, 0);
    // Column-major, but only the diagonal is set, so it scales x and y by 0.5 either way: the quad
    // at plus or minus 1 lands at plus or minus 0.5, pixels 200 to 600 across and 150 to 450 down.
    const GLfloat halfSize[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    glUniformMatrix4fv(matrix, 1, GL_FALSE, halfSize);
    const GLfloat quad[] = {-1, -1, 0, 1, 1, -1, 0, 1, 1, 1, 0, 1, -1, 1, 0, 1};
    glEnable(GL_DEPTH_TEST);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    glEnableVertexAttribArray(static_cast<GLuint>(position));
    glVertexAttribPointer(static_cast<GLuint>(position), 4, GL_FLOAT, GL_FALSE, 0, quad);
    glDrawArrays(GL_QUADS, 0, 4);
    glDisableVertexAttribArray(static_cast<GLuint>(position));

    // Depth shows where the quad landed whatever colour it got: the middle
    // half of the screen at z = 0, nothing outside it.
    EXPECT_NEAR(testsupport::DepthAt(400, 300), 0.5f, 0.01f);
    EXPECT_FLOAT_EQ(testsupport::DepthAt(100, 75), 1.0f);
}

TEST_F(CgLoadTest, GlRefusalFailsOnlyThatStageWithTheGlLog) {
    testsupport::WriteFile(kShaderFile, kVertexOnlyError);

    const GLuint fragment = LoadStage("psMain", CG_PROFILE_ARBFP1);
    // The listing is only read when the assertion fails, that is when seen has an entry.
    ASSERT_TRUE(seen.empty()) << seen[0].listing;
    CGprogram vertex = cg->Compile("vsMain", CG_PROFILE_ARBVP1);
    ASSERT_NE(vertex, nullptr) << "the compiler takes ddx anywhere";
    // The load is where the refusal is reported, with the GL log naming dFdx as its listing; the
    // fragment program loaded before it stays linked.
    cg->Load(vertex);

    EXPECT_TRUE(Linked(fragment));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].error, CG_PROGRAM_LOAD_ERROR);
    EXPECT_TRUE(seen[0].duringCall);
    EXPECT_THAT(seen[0].listing, HasSubstr("dFdx"));
    EXPECT_EQ(cgGLGetProgramID(vertex), 0u);
}

TEST_F(CgLoadTest, ReloadingReplacesTheGlProgram) {
    testsupport::WriteFile(kShaderFile, kValidSource);
    CGprogram program = cg->Compile("psMain", CG_PROFILE_ARBFP1);
    ASSERT_NE(program, nullptr);
    cg->Load(program);
    const GLuint first = cgGLGetProgramID(program);

    cg->Load(program);

    const GLuint second = cgGLGetProgramID(program);
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(Linked(second));
    EXPECT_NE(first, second);
    EXPECT_EQ(glIsProgram(first), GL_FALSE) << "the old program object is deleted, not leaked";
}

TEST_F(CgLoadTest, ForgeShaderCompilesAndLoadsInBothStages) {
    // The forge writes the file that exists(kShaderFile) then checks and LoadStage compiles.
    ASSERT_TRUE(forge::MakeShader("data"));
    ASSERT_TRUE(std::filesystem::exists(kShaderFile));

    const GLuint fragment = LoadStage("psMain", CG_PROFILE_ARBFP1);
    const GLuint vertex = LoadStage("vsMain", CG_PROFILE_ARBVP1);

    EXPECT_TRUE(seen.empty()) << (seen.empty() ? "" : seen[0].listing);
    EXPECT_TRUE(Linked(fragment));
    EXPECT_TRUE(Linked(vertex));
}

// ---------------------------------------------------------------------------
// SetUpShaders and its error report.

class SetUpShadersTest : public CgLoadTest {
protected:
    void TearDown() override {
        // SetUpShaders leaves its own callback and shader context behind; both go before the base
        // TearDown, so the context is destroyed while GL is still current.
        cgSetErrorCallback(nullptr);
        DestroyShaderContextForTesting();
        platform::SetMessageBoxHook(nullptr);
        CgLoadTest::TearDown();
    }
};

TEST_F(SetUpShadersTest, ValidSourceLoadsWithoutABox) {
    ASSERT_TRUE(forge::MakeShader("data"));
    testsupport::MessageRecorder boxes;

    // SetUpShaders is expected to install OnShaderError as the callback and to keep the shader
    // context it made.
    SetUpShaders();

    EXPECT_TRUE(boxes.Messages().empty());
    EXPECT_NE(ShaderContext(), nullptr);
    EXPECT_EQ(cgGetErrorCallback(), &OnShaderError);
    EXPECT_EQ(cgGetError(), CG_NO_ERROR);
}

struct ReportCase {
    const char* name;
    std::string source;      // empty: no file
    const char* failing;     // the entry whose compile or load fails
    const char* reportPart;  // found in the report as written
    // Whether the whole report exceeds 65535 characters, so that the case exercises the cut.
    bool longerThanBuffer;
};

// PercentSignsInListing puts %s, %n and %d into the listing, which must come out in the report as
// those characters.
const ReportCase kReportCases[] = {
    {"MissingFile", "", "psMain", "ERROR: data/shader.cg: No such file or directory\n", false},
    // The whole file is compiled for each entry, so psMain already meets it.
    {"SyntaxErrorInVsMain", kSyntaxErrorInVsMain, "psMain", "ERROR: data/shader.cg:5:", false},
    // The fragment program compiles and loads; the vertex program is refused.
    {"VertexOnlyError", kVertexOnlyError, "vsMain", "dFdx", false},
    {"PercentSignsInListing", kPercentInListing, "psMain", "header name: %s%n%d.h", false},
    {"ListingLongerThanTheBuffer", LongListingSource(), "psMain", "#error' : word0 word1 word2", true},
};

void PrintTo(const ReportCase& c, std::ostream* out) { *out << c.name; }

class ShaderReportTest : public SetUpShadersTest, public ::testing::WithParamInterface<ReportCase> {
protected:
    // The whole report SetUpShaders should build (before any cut), from the
    // same steps done here with a recording callback; `failing` names the
    // entry that failed.
    std::string ExpectedReport(std::string& failing) {
        // Runs psMain then vsMain and stops at the first entry for which the callback fired,
        // whether in compile or load; for VertexOnlyError psMain passes and vsMain's load fails.
        // The report is the error string, a blank line, the listing and two newlines; it is empty
        // if both entries pass.
        for (const char* entry : {"psMain", "vsMain"}) {
            const CGprofile profile = std::string(entry) == "psMain" ? CG_PROFILE_ARBFP1 : CG_PROFILE_ARBVP1;
            CGprogram program = cg->Compile(entry, profile);
            if (program != nullptr) {
                cg->Load(program);
            }
            if (!seen.empty()) {
                failing = entry;
                return std::string(cgGetErrorString(seen[0].error)) + "\n" + "\n" + seen[0].listing + "\n\n";
            }
        }
        return {};
    }
};

// The box's caption and text, framed, on standard error for the parent to match.
void ShowBoxesOnStandardError() {
    // The text goes out with fwrite, so it is copied byte for byte and never read as a format; the
    // flush gets it out before the child exits.
    platform::SetMessageBoxHook([](const std::string& caption, const std::string& text) {
        std::fprintf(stderr, "[[%s]]", caption.c_str());
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fputs("[[end]]", stderr);
        std::fflush(stderr);
    });
}

// The death test's child runs the fixture again, with a folder of its own,
// and ends in exit() past every destructor: it removes that folder as it exits.
std::filesystem::path childFolder;
void RemoveChildFolder() {
    std::error_code error;
    // The error_code overload reports failure instead of throwing, which matters inside an atexit
    // handler.
    std::filesystem::remove_all(childFolder, error);
}

TEST_P(ShaderReportTest, ReportShowsListingAsWrittenAndExitsWithOne) {
    // In the threadsafe style the child starts the test binary afresh and runs this test from the
    // top, so the file is written again in its own folder before EXPECT_EXIT is reached.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ReportCase& c = GetParam();
    if (!c.source.empty()) {
        testsupport::WriteFile(kShaderFile, c.source);
    }
    std::string failing;
    // The report is rebuilt here with the recording callback; the asserts below make sure the case
    // really fails, at the stated entry, and does or does not reach the cut as it claims.
    const std::string whole = ExpectedReport(failing);
    ASSERT_FALSE(whole.empty()) << "the source should fail";
    ASSERT_EQ(failing, c.failing);
    ASSERT_THAT(whole, HasSubstr(c.reportPart));
    ASSERT_EQ(whole.size() > 65535, c.longerThanBuffer) << whole.size();
    // The report buffer holds 65535 characters and the terminating zero.
    const std::string expected = whole.substr(0, 65535);
    ShowBoxesOnStandardError();

    // The child's SetUpShaders is expected to show the box, which the hook prints framed, and end
    // with exit(1); the parent looks for caption CG-Error, the report cut to 65535 characters and
    // the closing frame in the child's standard error.
    EXPECT_EXIT(
        {
            childFolder = dir->Path();
            std::atexit(RemoveChildFolder);
            SetUpShaders();
        },
        ::testing::ExitedWithCode(1), HasSubstr("[[CG-Error]]" + expected + "[[end]]"));
}

INSTANTIATE_TEST_SUITE_P(Cases, ShaderReportTest, ::testing::ValuesIn(kReportCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
