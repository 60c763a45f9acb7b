// The capture tool's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "main/main_loop.h"
#include "main/option_table.h"

namespace capture {

struct CaptureOptions {
    int width = 800;
    int height = 600;
    int fps = 60;
    std::uint32_t from = 0;       // first scene clock, ms
    std::uint32_t to = kShowEnd;  // end of the range (not included), ms
    std::string out;              // ".mp4": a video; otherwise a folder of PNG frames
    bool withLoading = false;     // the 29 loading screens before the show
    std::string storyboard;       // the contact sheet's file
    bool bench = false;
    bool json = false;
    bool help = false;
    bool version = false;
    std::optional<std::string> dataDir;  // --data=DIR: the show's files from DIR
};

enum class Mode { Help, Version, Video, Frames, Storyboard, Bench };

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

// The text --help prints.
std::string UsageText();

// The text --version prints.
std::string VersionText();

}  // namespace capture
