// The capture tool's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "main/main_loop.h"
#include "main/option_table.h"

namespace capture {

// What --out makes, by the name it is given.
enum class Container {
    Folder,    // numbered PNG frames (and soundtrack.wav when asked)
    Mp4,       // ".mp4": H.264 and AAC
    Matroska,  // ".mkv": FFV1 and FLAC, lossless
};

// The H.264 encoder's speed presets, fastest first.
inline const std::vector<std::string> kPresets = {"ultrafast", "superfast", "veryfast", "faster",
                                                  "fast",      "medium",    "slow",     "slower",
                                                  "veryslow",  "placebo"};

struct CaptureOptions {
    int width = 800;
    int height = 600;
    int fps = 60;
    std::uint32_t from = 0;       // first scene clock, ms
    std::uint32_t to = kShowEnd;  // end of the range (not included), ms
    std::string out;              // what to make; its name chooses the container (ContainerOf)
    bool withLoading = false;     // the 29 loading screens before the show
    // Each frame drawn at this many times its width and height and each
    // block of supersample x supersample pixels averaged into one: 1 … 4.
    int supersample = 1;
    // Each frame the mean of this many sub-frames (1 … 64) over `shutter`
    // of the frame's time, counted in millionths of it (above 0, up to 10^6).
    int motionBlur = 1;
    std::optional<std::int64_t> shutterMillionths;  // none given: half the frame's time
    std::optional<int> crf;                         // .mp4: the H.264 quality, 0 … 51 (18 when not given)
    std::optional<std::string> preset;              // .mp4: one of kPresets (superfast when not given)
    int segment = 0;  // --segment=K/N: part K (1 … N) of N; 0: the whole range
    int segments = 0;
    bool soundtrack = false;         // a folder gets soundtrack.wav too
    bool join = false;               // --join: one file from `parts`
    std::vector<std::string> parts;  // --join's parts, in the order given
    std::string storyboard;          // the contact sheet's file
    bool bench = false;
    bool json = false;
    bool help = false;
    bool version = false;
    std::optional<std::string> dataDir;  // --data=DIR: the show's files from DIR
};

enum class Mode { Help, Version, Video, Frames, Storyboard, Bench, Join };

constexpr int kMaxSupersample = 4;
constexpr int kMaxMotionBlur = 64;
constexpr std::int64_t kDefaultShutterMillionths = 500000;
constexpr int kDefaultCrf = 18;
constexpr const char* kDefaultPreset = "superfast";  // capture faster than the show plays

struct ParseResult {
    bool ok = false;
    std::string error;  // what is wrong, for the user
    CaptureOptions options;
    Mode mode = Mode::Help;
};

// The tool's option table, setting `options`: the parser, --help and the
// shell's completions read it.
std::vector<options::Option> CaptureOptionTable(CaptureOptions& options);

// Reads the arguments after the program name. Every value is checked; the
// first problem found is reported.
ParseResult ParseCaptureOptions(const std::vector<std::string>& arguments);

// True when an output path asks for a video (it ends in ".mp4", any case).
bool IsVideoPath(const std::string& path);

// What an output path asks for: ".mp4" or ".mkv" (any case), else a folder.
Container ContainerOf(const std::string& path);

// The shutter a capture uses: the one given, else the default.
std::int64_t ShutterOf(const CaptureOptions& options);

// The text --help prints.
std::string UsageText();

// The text --version prints.
std::string VersionText();

}  // namespace capture
