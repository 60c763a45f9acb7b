// forge OUTDIR: makes every data file of the show under OUTDIR (pictures,
// models, shader and music in OUTDIR/data, the font beside it), running the
// makers side by side. It leaves a stamp file behind and will not write into
// a data folder it did not make, so nobody's own files are overwritten.
// forge --icons DIR: the program's icon at every size, under DIR/hicolor.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "forge/forge.h"
#include "forge/icon.h"
#include "forge/write_file.h"
#include "platform/show_files.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kStampName = ".forge";
constexpr char kStampText[] =
    "The forge made data/ and demofont.glf in this folder and remakes them on every run.\n";

struct Maker {
    const char* name;
    std::function<bool()> run;
    bool ok = false;
    double seconds = 0.0;
};

// Refuses a data folder (or font) that is there without the forge's stamp:
// it may hold files someone keeps there. Otherwise makes the folders and
// stamps them.
bool PrepareOutput(const fs::path& outDir) {
    const fs::path dataDir = outDir / kDataFolder;
    const fs::path fontPath = outDir / kFontFile;
    const fs::path stampPath = outDir / kStampName;
    std::error_code error;
    const bool stamped = fs::is_regular_file(stampPath, error);
    if (!stamped) {
        if (fs::exists(dataDir, error) &&
            !(fs::is_directory(dataDir, error) && fs::is_empty(dataDir, error))) {
            std::fprintf(stderr,
                         "forge: %s already holds files the forge did not make (there is no %s); "
                         "refusing to overwrite them\n",
                         dataDir.c_str(), stampPath.c_str());
            return false;
        }
        if (fs::exists(fontPath, error)) {
            std::fprintf(stderr,
                         "forge: %s was not made by the forge (there is no %s); refusing to overwrite it\n",
                         fontPath.c_str(), stampPath.c_str());
            return false;
        }
    }
    fs::create_directories(dataDir, error);
    if (error || !fs::is_directory(dataDir)) {
        std::fprintf(stderr, "forge: cannot make the folder %s: %s\n", dataDir.c_str(),
                     error ? error.message().c_str() : "a file of that name is in the way");
        return false;
    }
    return stamped || forge::WriteFile(stampPath, kStampText, sizeof kStampText - 1);
}

// Runs the makers on up to `threads` threads, the first listed first, so the
// longest one should come first.
void RunAll(std::vector<Maker>& makers, unsigned threads) {
    std::atomic<std::size_t> next{0};
    std::mutex reportLock;
    auto worker = [&] {
        for (std::size_t i = next++; i < makers.size(); i = next++) {
            Maker& maker = makers[i];
            const auto start = std::chrono::steady_clock::now();
            try {
                maker.ok = maker.run();
            } catch (const std::exception& e) {
                const std::lock_guard<std::mutex> lock(reportLock);
                std::fprintf(stderr, "forge: %s: %s\n", maker.name, e.what());
                maker.ok = false;
            } catch (...) {
                const std::lock_guard<std::mutex> lock(reportLock);
                std::fprintf(stderr, "forge: %s: unexpected error\n", maker.name);
                maker.ok = false;
            }
            maker.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) {
        pool.emplace_back(worker);
    }
    worker();
    for (std::thread& thread : pool) {
        thread.join();
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--icons") == 0 && argv[2][0] != '\0') {
        return forge::MakeIcons(argv[2]) ? 0 : 1;
    }
    if (argc != 2 || argv[1][0] == '\0' || argv[1][0] == '-') {
        std::fprintf(
            stderr,
            "usage: forge OUTDIR\n  makes the show's data files in OUTDIR/data and OUTDIR/demofont.glf\n"
            "       forge --icons DIR\n  makes the program's icon under DIR/hicolor\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const fs::path outDir = argv[1];
    if (!PrepareOutput(outDir)) {
        return 1;
    }
    const fs::path dataDir = outDir / kDataFolder;
    // The music takes longest, so it starts first and the rest share the other core.
    std::vector<Maker> makers = {
        {"music", [&] { return forge::MakeMusic(dataDir); }},
        {"pictures", [&] { return forge::MakePictures(dataDir); }},
        {"font", [&] { return forge::MakeFont(outDir / kFontFile); }},
        {"meshes", [&] { return forge::MakeMeshes(dataDir); }},
        {"shader", [&] { return forge::MakeShader(dataDir); }},
    };
    const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    RunAll(makers, std::min(cores, static_cast<unsigned>(makers.size())));

    bool ok = true;
    std::string timings;
    for (const Maker& maker : makers) {
        if (!maker.ok) {
            std::fprintf(stderr, "forge: making the %s failed\n", maker.name);
            ok = false;
        }
        char part[64];
        std::snprintf(part, sizeof part, "%s%s %.1f s", timings.empty() ? "" : ", ", maker.name,
                      maker.seconds);
        timings += part;
    }
    if (!ok) {
        std::fprintf(stderr, "forge: the show's data in %s is incomplete\n", outDir.c_str());
        return 1;
    }
    const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("forge: made the show's data in %s in %.1f s (%s)\n", outDir.c_str(), total, timings.c_str());
    return 0;
}
