// Replays the kept fuzz inputs (tests/fuzz/regressions/<target>/) through the
// same code the fuzz targets run, so every damaged file that once broke a
// loader, and every hand-made one kept beside them, stays handled. Files
// named "valid-..." are sound and must load. In the
// sanitizer build a read outside a buffer fails here as it did when found.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_inputs.h"

namespace {

struct Target {
    const char* name;
    bool (*feed)(const std::uint8_t*, std::size_t);
};

void PrintTo(const Target& target, std::ostream* out) { *out << target.name; }

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FuzzRegression : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzRegression, EveryKeptInputIsHandled) {
    const std::filesystem::path folder =
        std::filesystem::path(MORVENDEL_SOURCE_DIR) / "tests/fuzz/regressions" / GetParam().name;
    std::vector<std::filesystem::path> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            inputs.push_back(entry.path());
        }
    }
    std::sort(inputs.begin(), inputs.end());
    ASSERT_FALSE(inputs.empty()) << "no kept inputs in " << folder;

    fuzzinputs::throwWhenBroken = true;
    for (const auto& input : inputs) {
        const std::vector<std::uint8_t> bytes = ReadBytes(input);
        try {
            const bool accepted = GetParam().feed(bytes.data(), bytes.size());
            // Hand-made sound files are kept beside the damaged ones, so a
            // check that refuses everything fails here.
            if (input.filename().string().rfind("valid-", 0) == 0) {
                EXPECT_TRUE(accepted) << input.filename() << " should load";
            }
        } catch (const fuzzinputs::BrokenPromise& broken) {
            ADD_FAILURE() << input.filename() << ": " << broken.what();
        }
    }
    fuzzinputs::throwWhenBroken = false;
}

INSTANTIATE_TEST_SUITE_P(
    Loaders, FuzzRegression,
    ::testing::Values(Target{"ebr", fuzzinputs::FeedEbr}, Target{"glf", fuzzinputs::FeedGlf},
                      Target{"picture", fuzzinputs::FeedPicture}, Target{"mp3", fuzzinputs::FeedMp3}),
    [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

}  // namespace
