// Damaged data files, one kind of damage at a time, in a copy of the forged
// show folder. Each case is loaded twice: in this process, to count the
// loading screens and see each message as it is shown, and by the real
// executable (headless, under faketime), which must print the same messages
// on standard error, end as expected and report nothing from the sanitizers.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "assets/glf_font.h"
#include "main/demo_resources.h"
#include "main/settings.h"
#include "platform/bass.h"
#include "platform/bass_testing.h"
#include "platform/music.h"
#include "platform/show_files.h"
#include "support/headless_gl.h"
#include "support/process.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Messages = std::vector<std::pair<std::string, std::string>>;

// The show runs at forty times speed: 105 s take a little over 2.6 s.
constexpr int kSpeed = 40;
// 105000 / 40 divides exactly to 2625 ms, the least time the real executable may take when the
// show plays to its end under the sped-up clock.
constexpr long kShowMs = 105000 / kSpeed;

// Copies four bytes in host order into an int; memcpy sidesteps alignment and aliasing rules. The
// caller must keep at + 4 within the bytes.
std::int32_t GetI32(const Bytes& bytes, std::size_t at) {
    std::int32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);  // little-endian, as the files are
    return value;
}

// Writes the value's four bytes in host order at the offset, overwriting what was there; at + 4
// must not pass the end.
void PutI32(Bytes& bytes, std::size_t at, std::int32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

// EBR: the first block's header follows the 4-byte sub-mesh count.
constexpr std::size_t kFirstBlock = 4;
// A block header holds the vertex count at +0, the triangle count at +4, the name length at +8 and
// the name at +12, and each vertex takes 20 bytes. So the triangles start at 4 + 12 + nameLength +
// 20 * vertexCount. With a 6-byte name and 100 vertices that is 4 + 12 + 6 + 2000 = 2022.
std::size_t FirstTriangle(const Bytes& ebr) {
    return kFirstBlock + 12 + static_cast<std::size_t>(GetI32(ebr, kFirstBlock + 8)) +
           20 * static_cast<std::size_t>(GetI32(ebr, kFirstBlock));
}

// GLF header fields.
constexpr std::size_t kGlfWidth = 4;
constexpr std::size_t kGlfHeight = 8;
// FontLastBelowFirst and FontHugeCodeRange damage these two code fields against each other.
constexpr std::size_t kGlfFirst = 12;
constexpr std::size_t kGlfLast = 16;

// PNG chunks end in a CRC-32 of their type and data.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the constant
        // is XORed in only for a set bit, without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Puts the most significant byte first, as PNG and the track header store them: 0x7FFFFFFF becomes
// 7F FF FF FF.
void PutU32BigEndian(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// The header chunk follows the 8-byte signature: length, "IHDR", 13 bytes, CRC.
void PngHugeSides(Bytes& png) {
    // Width sits at 16 and height at 20, after the 4-byte length at 8 and "IHDR" at 12.
    PutU32BigEndian(png, 16, 0x7FFFFFFF);
    PutU32BigEndian(png, 20, 0x7FFFFFFF);
    // The CRC covers the type and data (4 + 13 bytes from offset 12) and sits at 16 + 13 = 29.
    // Recomputing it leaves the sides as the only damage, so the checksum check does not catch it.
    PutU32BigEndian(png, 29, Crc32(png.data() + 12, 4 + 13));
}

// The encoder's "Info" frame at the start of the track counts its frames and
// bytes (big-endian, after the four flag bytes); a damaged one claims billions.
void MusicHugeLengthInItsHeader(Bytes& mp3) {
    // Only the first 512 bytes are searched, so the track must be at least that long.
    const std::string head(mp3.begin(), mp3.begin() + 512);
    const auto info = head.find("Info");
    // A fatal assertion returns only from this helper: the file is then left undamaged, but the
    // test is already marked failed.
    ASSERT_NE(info, std::string::npos) << "the forged track carries an Info frame";
    // "Info" (4 bytes) and the four flag bytes come first, so the frame count is at +8 and the
    // byte count at +12.
    PutU32BigEndian(mp3, info + 8, 0x7FFFFFFF);
    PutU32BigEndian(mp3, info + 12, 0x7FFFFFFF);
}

// Rounds down: a 7-byte file keeps 3 bytes.
void CutInHalf(Bytes& bytes) { bytes.resize(bytes.size() / 2); }
void Empty(Bytes& bytes) { bytes.clear(); }

// Chooses which checks the test runs after the real executable ends.
enum class Ending {
    ShowRuns,     // loading goes on to its 29 screens and the show plays to its end
    ShaderError,  // the "CG-Error" report ends the process during loading
};

// One row of the table: which file to damage, how, and what both loads must show.
struct BadInput {
    const char* name;
    const char* file;                    // in the show folder
    std::function<void(Bytes&)> damage;  // null: the file is removed
    Messages messages;                   // (caption, text) in order
    // Shader cases set ShaderError and leave messages empty and check null. Their output is judged
    // only by reportStart and reportHas.
    Ending ending = Ending::ShowRuns;
    // What the damaged file leaves in the loaded resources.
    std::function<void(const DemoResources&)> check;
    // A shader error's report: how it starts, and what its listing says.
    std::string reportStart{};
    // Looked for anywhere in standard error, unlike reportStart, which must begin it.
    std::string reportHas{};
};

// As expected output it means standard error must be exactly empty.
const Messages kNone;
// The same (path, text) pair is expected twice in a row. Messages are compared in order, so three
// reports or one would fail.
Messages MeshMessages(const char* path, const char* text) { return {{path, text}, {path, text}}; }
// One message when the file is opened and one when playback is tried, in that order.
const Messages kMusicMissing = {{"BASS", "BASS error, file not found?"},
                                {"BASS", "BASS error, can not play stream?"}};
const std::string kCompileError = "CG-Error: The compile returned an error.\n";
constexpr const char* kNotFound = "Error: .ebr file not found";
constexpr const char* kDamaged = "Error: .ebr file is damaged";

// Both models read from the slimy file must come out empty. The spikeball check shows the damage
// stays with its own file.
void NoSlimy(const DemoResources& r) {
    EXPECT_EQ(r.slimyA->subMeshCount, 0);
    EXPECT_EQ(r.slimyB->subMeshCount, 0);
    EXPECT_GT(r.spikeballA->subMeshCount, 0) << "the other files load as before";
}
// distanceRoots is built from the blob's vertices, so an empty mesh must leave it empty.
void NoSpikeball(const DemoResources& r) {
    EXPECT_EQ(r.spikeballA->subMeshCount, 0);
    EXPECT_TRUE(r.distanceRoots.empty()) << "the blob has no vertices to work on";
}
// Takes a member pointer, so one factory serves every texture field. The damaged picture must
// leave a texture object with a nonzero id but zero sides. The optional is dereferenced, so the
// field must be set after loading.
std::function<void(const DemoResources&)> EmptyTexture(
    std::optional<GLWrapper::Texture> DemoResources::*texture) {
    return [texture](const DemoResources& r) {
        EXPECT_EQ((r.*texture)->width, 0);
        EXPECT_EQ((r.*texture)->height, 0);
        EXPECT_NE((r.*texture)->textureId, 0u);
        EXPECT_GT(r.blueTexture->width, 0) << "the other pictures load as before";
    };
}
// Reads the font from the current directory, which the test has switched to the damaged folder,
// and expects it to be refused.
void NoFont(const DemoResources&) {
    GlfFont font;
    std::vector<std::uint8_t> texels;
    EXPECT_FALSE(ReadGlfFont(font, kFontFile, texels)) << "the damaged font is refused: no text";
}
// A zero stream means nothing plays.
void NoMusic(const DemoResources&) { EXPECT_EQ(MusicStream(), 0u) << "the show runs silently"; }
void MusicPlays(const DemoResources&) { EXPECT_NE(MusicStream(), 0u) << "what can be decoded plays"; }

// Each name becomes a test name, so names must be unique and fit the test name rules.
std::vector<BadInput> Cases() {
    std::vector<BadInput> cases;
    // Every kind of file missing, empty and cut in half.
    cases.push_back({"JpegMissing", kC64Picture3, nullptr, kNone, Ending::ShowRuns,
                     EmptyTexture(&DemoResources::c64Texture3)});
    cases.push_back({"JpegEmpty", kC64Picture3, Empty, kNone, Ending::ShowRuns,
                     EmptyTexture(&DemoResources::c64Texture3)});
    cases.push_back({"JpegCutInHalf", kC64Picture3, CutInHalf, kNone, Ending::ShowRuns,
                     EmptyTexture(&DemoResources::c64Texture3)});
    cases.push_back({"PngMissing", kBottomPicture, nullptr, kNone, Ending::ShowRuns,
                     EmptyTexture(&DemoResources::bottomTexture)});
    cases.push_back({"PngEmpty", kBottomPicture, Empty, kNone, Ending::ShowRuns,
                     EmptyTexture(&DemoResources::bottomTexture)});
    cases.push_back({"PngCutInHalf", kBottomPicture, CutInHalf, kNone, Ending::ShowRuns,
                     EmptyTexture(&DemoResources::bottomTexture)});
    // 8 + 4 + 4 + 13 = 29 is the header CRC's first byte; flipping it leaves the chunk data valid
    // and only the checksum wrong.
    cases.push_back({"PngBadChecksum", kBottomPicture,
                     [](Bytes& png) { png[8 + 4 + 4 + 13] ^= 0xFF; },  // the header chunk's CRC
                     kNone, Ending::ShowRuns, EmptyTexture(&DemoResources::bottomTexture)});
    cases.push_back({"PngHugeSides", kBottomPicture, PngHugeSides, kNone, Ending::ShowRuns,
                     EmptyTexture(&DemoResources::bottomTexture)});
    cases.push_back({"MeshMissing", kSlimyModel, nullptr, MeshMessages(kSlimyModel, kNotFound),
                     Ending::ShowRuns, NoSlimy});
    cases.push_back(
        {"MeshEmpty", kSlimyModel, Empty, MeshMessages(kSlimyModel, kDamaged), Ending::ShowRuns, NoSlimy});
    cases.push_back({"MeshCutInHalf", kSlimyModel, CutInHalf, MeshMessages(kSlimyModel, kDamaged),
                     Ending::ShowRuns, NoSlimy});
    cases.push_back({"FontMissing", kFontFile, nullptr, kNone, Ending::ShowRuns, NoFont});
    cases.push_back({"FontEmpty", kFontFile, Empty, kNone, Ending::ShowRuns, NoFont});
    cases.push_back({"FontCutInHalf", kFontFile, CutInHalf, kNone, Ending::ShowRuns, NoFont});
    cases.push_back({"MusicMissing", kMusicFile, nullptr, kMusicMissing, Ending::ShowRuns, NoMusic});
    cases.push_back({"MusicEmpty", kMusicFile, Empty, kMusicMissing, Ending::ShowRuns, NoMusic});
    // A cut track plays what it has: no message.
    cases.push_back({"MusicCutInHalf", kMusicFile, CutInHalf, kNone, Ending::ShowRuns, MusicPlays});
    cases.push_back({"MusicHugeLengthInItsHeader", kMusicFile, MusicHugeLengthInItsHeader, kNone,
                     Ending::ShowRuns, MusicPlays});
    cases.push_back({"MusicOfRandomBytes", kMusicFile,
                     [](Bytes& mp3) {
                         // A fixed seed gives the same bytes on every run.
                         std::mt19937 random(8);
                         for (auto& byte : mp3) byte = static_cast<std::uint8_t>(random());
                         // Resizing after the fill sets the length to 256 KiB: a longer track is
                         // cut, and a shorter one gets zero bytes added.
                         mp3.resize(256 * 1024);
                     },
                     kMusicMissing, Ending::ShowRuns, NoMusic});
    // The missing shader must stop the process during loading, so no in-process check is given.
    cases.push_back({"ShaderMissing",
                     kShaderFile,
                     nullptr,
                     {},
                     Ending::ShaderError,
                     nullptr,
                     "CG-Error: The program file could not be read.\n",
                     "data/shader.cg: No such file or directory"});
    cases.push_back({"ShaderEmpty",
                     kShaderFile,
                     Empty,
                     {},
                     Ending::ShaderError,
                     nullptr,
                     kCompileError,
                     "Entry point not found"});
    cases.push_back({"ShaderCutInHalf",
                     kShaderFile,
                     CutInHalf,
                     {},
                     Ending::ShaderError,
                     nullptr,
                     kCompileError,
                     "ERROR: data/shader.cg:"});
    cases.push_back({"ShaderSyntaxError",
                     kShaderFile,
                     [](Bytes& cg) {
                         std::string text(cg.begin(), cg.end());
                         const auto at = text.find("return result;");
                         ASSERT_NE(at, std::string::npos);
                         // Drops exactly the one character after "return result", the semicolon.
                         text.erase(at + std::strlen("return result"), 1);  // the semicolon
                         cg.assign(text.begin(), text.end());
                     },
                     {},
                     Ending::ShaderError,
                     nullptr,
                     kCompileError,
                     "ERROR: data/shader.cg:18: ';' : Expected"});

    // Meshes: counts and indices that do not fit, and a long name.
    cases.push_back({"MeshHugeSubMeshCount", kSlimyModel, [](Bytes& ebr) { PutI32(ebr, 0, 0x7FFFFFFF); },
                     MeshMessages(kSlimyModel, kDamaged), Ending::ShowRuns, NoSlimy});
    // Offset 0 is the sub-mesh count, before the first block.
    cases.push_back({"MeshNegativeSubMeshCount", kSlimyModel, [](Bytes& ebr) { PutI32(ebr, 0, -1); },
                     MeshMessages(kSlimyModel, kDamaged), Ending::ShowRuns, NoSlimy});
    // 2^30 vertices at 20 bytes each would need about 21 GB, far more than the file holds.
    cases.push_back({"MeshHugeVertexCount", kSpikeballModel,
                     [](Bytes& ebr) { PutI32(ebr, kFirstBlock, 0x40000000); },
                     MeshMessages(kSpikeballModel, kDamaged), Ending::ShowRuns, NoSpikeball});
    cases.push_back({"MeshNegativeVertexCount", kSpikeballModel,
                     [](Bytes& ebr) { PutI32(ebr, kFirstBlock, -3); },
                     MeshMessages(kSpikeballModel, kDamaged), Ending::ShowRuns, NoSpikeball});
    // +4 in the block header is the triangle count.
    cases.push_back({"MeshNegativeTriangleCount", kSpikeballModel,
                     [](Bytes& ebr) { PutI32(ebr, kFirstBlock + 4, -1); },
                     MeshMessages(kSpikeballModel, kDamaged), Ending::ShowRuns, NoSpikeball});
    // +8 in the block header is the name length.
    cases.push_back({"MeshNegativeNameLength", kSpikeballModel,
                     [](Bytes& ebr) { PutI32(ebr, kFirstBlock + 8, -100); },
                     MeshMessages(kSpikeballModel, kDamaged), Ending::ShowRuns, NoSpikeball});
    // Vertices are numbered from 0, so an index equal to the vertex count is one past the last. It
    // is written into the first triangle's second index, at +4.
    cases.push_back({"MeshIndexPastTheVertices", kSpikeballModel,
                     [](Bytes& ebr) { PutI32(ebr, FirstTriangle(ebr) + 4, GetI32(ebr, kFirstBlock)); },
                     MeshMessages(kSpikeballModel, kDamaged), Ending::ShowRuns, NoSpikeball});
    // The first triangle's first index becomes -1.
    cases.push_back({"MeshNegativeIndex", kSpikeballModel,
                     [](Bytes& ebr) { PutI32(ebr, FirstTriangle(ebr), -1); },
                     MeshMessages(kSpikeballModel, kDamaged), Ending::ShowRuns, NoSpikeball});
    // The name is never used: a 1000-byte one is stepped over and the model loads.
    cases.push_back({"MeshNameOf1000Bytes", kSpikeballModel,
                     [](Bytes& ebr) {
                         // The old length is read before the erase, which still needs it.
                         const auto nameLength = static_cast<std::size_t>(GetI32(ebr, kFirstBlock + 8));
                         const auto name = ebr.begin() + static_cast<std::ptrdiff_t>(kFirstBlock + 12);
                         ebr.erase(name, name + static_cast<std::ptrdiff_t>(nameLength));
                         // The erase invalidated the name iterator, so the insert position is
                         // built afresh from begin().
                         ebr.insert(ebr.begin() + static_cast<std::ptrdiff_t>(kFirstBlock + 12), 1000, 'n');
                         // The length field now matches the new name, so the blocks after it line
                         // up again.
                         PutI32(ebr, kFirstBlock + 8, 1000);
                     },
                     kNone, Ending::ShowRuns,
                     [](const DemoResources& r) {
                         // A fatal assertion here ends only this lambda, so an empty model skips
                         // the size check.
                         ASSERT_GT(r.spikeballA->subMeshCount, 0);
                         // One distance root per vertex of the first sub-mesh shows the model
                         // loaded in full.
                         EXPECT_EQ(r.distanceRoots.size(),
                                   static_cast<std::size_t>(r.spikeballA->subMeshes[0]->vertexCount));
                     }});

    // Fonts: codes the wrong way round, sides that are not powers of two, huge sides.
    cases.push_back({"FontLastBelowFirst", kFontFile,
                     [](Bytes& glf) { PutI32(glf, kGlfLast, GetI32(glf, kGlfFirst) - 1); }, kNone,
                     Ending::ShowRuns, NoFont});
    cases.push_back({"FontHugeSides", kFontFile,
                     [](Bytes& glf) {
                         // 2^30 by 2^30 texels would be 2^60, far past any allocation.
                         PutI32(glf, kGlfWidth, 1 << 30);
                         PutI32(glf, kGlfHeight, 1 << 30);
                     },
                     kNone, Ending::ShowRuns, NoFont});
    cases.push_back({"FontNegativeHeight", kFontFile, [](Bytes& glf) { PutI32(glf, kGlfHeight, -512); },
                     kNone, Ending::ShowRuns, NoFont});
    cases.push_back({"FontHugeCodeRange", kFontFile,
                     [](Bytes& glf) {
                         // last - first + 1 is 2^32 - 1, which does not fit a 32-bit int.
                         PutI32(glf, kGlfFirst, -0x7FFFFFFF);
                         PutI32(glf, kGlfLast, 0x7FFFFFFF);
                     },
                     kNone, Ending::ShowRuns, NoFont});
    return cases;
}

Bytes ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Formats each pair the way the executable prints it: "BASS: BASS error, file not found?\n". An
// empty list gives "".
std::string AsStandardError(const Messages& messages) {
    std::string text;
    for (const auto& [caption, message] : messages) {
        text += caption + ": " + message + "\n";
    }
    return text;
}

// Lets the test framework print a case by its name in messages instead of dumping the struct's
// bytes.
void PrintTo(const BadInput& bad, std::ostream* out) { *out << bad.name; }

class CountingObserver : public LoadingObserver {
public:
    // Called once per loading screen; the total is compared with 29 after loading.
    void ScreenShown(int, const LoadingProgress&) override { ++screens; }
    int screens = 0;
};

class BadInputTest : public testsupport::HeadlessGLTest, public ::testing::WithParamInterface<BadInput> {
protected:
    // Each case gets a fresh copy of the data folder and font, so only the one file named by the
    // case differs from the forged show.
    void SetUp() override {
        HeadlessGLTest::SetUp();
        const std::filesystem::path show(MORVENDEL_SHOW_DIR);
        std::filesystem::copy(show / "data", folder / "data");
        std::filesystem::copy_file(show / kFontFile, folder / kFontFile);
        const BadInput& bad = GetParam();
        const auto target = folder / bad.file;
        // A null damage means the file is removed and not rewritten.
        if (!bad.damage) {
            std::filesystem::remove(target);
            return;
        }
        Bytes bytes = ReadBytes(target);
        bad.damage(bytes);
        testsupport::WriteFile(target, bytes);
    }
    // Audio is shut down before the GL fixture tears down, so the next case starts without a
    // stream left from this load.
    void TearDown() override {
        platform::ShutdownAudioForTesting();
        HeadlessGLTest::TearDown();
    }
    testsupport::TempDir folder;
};

TEST_P(BadInputTest, SaysWhatHappenedAndEndsAsExpected) {
    const BadInput& bad = GetParam();

    // The real executable.
    auto options = testsupport::FastShow({"--window", "--width=320", "--height=240"}, folder.Path().string());
    // rfind with position 0 is a starts-with test. It replaces the clock setting with
    // libfaketime's rate form, so the clock runs forty times faster from the real start time.
    for (auto& entry : options.environment) {
        if (entry.rfind("FAKETIME=", 0) == 0) entry = "FAKETIME=+0 x" + std::to_string(kSpeed);
    }
    // Two minutes leaves room far above the expected 2.6 s for a slow sanitized build.
    options.timeout = std::chrono::milliseconds(120000);
    const auto result = testsupport::RunProcess(options);
    ASSERT_FALSE(result.timedOut) << result.err;
    ASSERT_TRUE(result.exited) << "ended by signal " << result.termSignal << "\n" << result.err;
    // The sanitizers report on standard error, so any such text fails the case.
    EXPECT_EQ(result.err.find("Sanitizer"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("runtime error"), std::string::npos) << result.err;
    if (bad.ending == Ending::ShaderError) {
        EXPECT_EQ(result.exitStatus, 1) << "a shader error is a failure";
        // The report must begin standard error, so nothing may be printed before it.
        EXPECT_EQ(result.err.rfind(bad.reportStart, 0), 0u) << "the report is the only output:\n"
                                                            << result.err;
        EXPECT_NE(result.err.find(bad.reportHas), std::string::npos) << result.err;
        // No BASS message means the process ended before music was opened.
        EXPECT_EQ(result.err.find("BASS"), std::string::npos) << "loading ends before the music";
        return;
    }
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, AsStandardError(bad.messages));
    // Ending too early would mean the show stopped instead of playing its 2625 ms.
    EXPECT_GE(result.elapsed.count(), kShowMs) << "the show plays to its end";

    // The same folder loaded here: every screen, each message as a box.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    testsupport::MessageRecorder recorder;
    CountingObserver observer;
    DemoResources resources;
    DemoSettings settings;
    SetDefaultSettings(settings);
    settings.fullScreen = false;
    // The fixture's window is lent to the resources and taken back before DestroyResources, so the
    // fixture can still tear it down.
    resources.window = std::move(window);
    LoadResources(settings, resources, &observer);
    // Damage must never cut loading short, so every screen is still shown.
    EXPECT_EQ(observer.screens, 29);
    EXPECT_EQ(recorder.Messages(), bad.messages);
    if (bad.check) {
        bad.check(resources);
    }
    window = std::move(resources.window);
    DestroyResources(resources);
    std::filesystem::current_path(previous);
}

// The case name becomes the test name instead of an index.
INSTANTIATE_TEST_SUITE_P(DamagedFiles, BadInputTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<BadInput>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
