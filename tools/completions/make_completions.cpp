// make_completions OUTDIR: writes the bash completions of morvendel8 and
// morvendel8-capture into OUTDIR, from the programs' own option tables. The
// build runs it; packaging installs what it writes.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/options.h"
#include "common/atomic_file.h"
#include "completions/bash_completion.h"
#include "main/player_options.h"

// Exits 2 on wrong usage and 1 at the first program whose script cannot be made or written,
// leaving scripts already written in place.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_completions OUTDIR\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code code;
    // create_directories also succeeds when the folder already exists.
    std::filesystem::create_directories(folder, code);
    if (code) {
        std::fprintf(stderr, "make_completions: cannot make '%s': %s\n", folder.c_str(),
                     code.message().c_str());
        return 1;
    }
    // Each table is built against a default-constructed options object that lives until main
    // returns.
    PlayerOptions player;
    capture::CaptureOptions capture;
    const struct {
        const char* program;
        std::vector<options::Option> table;
    } programs[] = {{"morvendel8", PlayerOptionTable(player)},
                    {"morvendel8-capture", capture::CaptureOptionTable(capture)}};
    for (const auto& [program, table] : programs) {
        std::string script;
        std::string error;
        if (!completions::BashCompletion(program, table, script, error) ||
            !tools::WriteFileAtomically(folder / program, script.data(), script.size(), error)) {
            std::fprintf(stderr, "make_completions: %s: %s\n", program, error.c_str());
            return 1;
        }
    }
    return 0;
}
