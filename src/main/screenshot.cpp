/*
 * Finds the user's pictures folder from the environment and the XDG user-dirs.dirs file, and saves
 * the current frame there as a PNG. SaveScreenshot is the entry point. On the calling thread it
 * resolves the folder through PicturesFolder, PicturesFolderFrom and UserDirsPictures, then reads
 * the frame buffer into an RGBA vector. Both are moved into a background task running
 * WriteScreenshot, which turns the rows upright, drops alpha, encodes the PNG and tries
 * ScreenshotName's names in turn until one is new.
 */
#include "main/screenshot.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/gl.h"
#include "platform/png_encoder.h"
#include "platform/system.h"

namespace {

// A value that counts: set, and an absolute path.
bool Absolute(const char* value) { return value != nullptr && value[0] == '/'; }

// A user-dirs.dirs value after its opening quote, up to the closing one, with
// the shell's escapes inside double quotes undone. False when it never closes.
bool ReadQuoted(std::string_view text, std::string& value) {
    // Starts empty; on a false return the partial text stays here, but UserDirsPictures discards
    // it.
    value.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            return true;
        }
        // Only the four characters the shell escapes inside double quotes lose their backslash;
        // any other backslash, and one at the very end, is kept as written. For example, a\$b"
        // gives a$b and true.
        if (c == '\\' && i + 1 < text.size() &&
            std::string_view("\"\\$`").find(text[i + 1]) != std::string_view::npos) {
            value += text[++i];
        } else {
            value += c;
        }
    }
    return false;
}

// The background part: RGBA rows from the bottom (as GL reads them) to a PNG
// of RGB rows from the top, written under the first free name.
void WriteScreenshot(const std::string& folder, std::uint32_t clock, int width, int height,
                     const std::vector<std::uint8_t>& rgba) {
    if (folder.empty()) {
        std::fputs("morvendel8: no folder for the screenshot: set XDG_PICTURES_DIR or HOME\n", stderr);
        return;
    }
    // GL hands back the bottom row first, so output row y takes input row height - 1 - y: with
    // height 3, output row 0 comes from input row 2. Every fourth byte, alpha, is skipped.
    const auto w = static_cast<std::size_t>(width);
    std::vector<std::uint8_t> rgb(w * static_cast<std::size_t>(height) * 3);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* from = &rgba[static_cast<std::size_t>(height - 1 - y) * w * 4];
        std::uint8_t* to = &rgb[static_cast<std::size_t>(y) * w * 3];
        for (std::size_t x = 0; x < w; ++x) {
            to[x * 3] = from[x * 4];
            to[x * 3 + 1] = from[x * 4 + 1];
            to[x * 3 + 2] = from[x * 4 + 2];
        }
    }
    std::vector<std::uint8_t> png;
    std::string error;
    if (!platform::EncodePng({width, height, 3, rgb.data()}, {}, png, error)) {
        std::fprintf(stderr, "morvendel8: the screenshot could not be made: %s\n", error.c_str());
        return;
    }
    // Past a thousand pictures of one clock, something else is wrong.
    for (int attempt = 1; attempt <= 1000; ++attempt) {
        // The slash is added only when the folder lacks a trailing one; folder.back() is reached
        // only after the empty check above.
        const std::string path = folder + (folder.back() == '/' ? "" : "/") + ScreenshotName(clock, attempt);
        switch (platform::WriteNewFile(path.c_str(), png.data(), png.size(), error)) {
            case platform::NewFile::Written:
                std::printf("%s\n", path.c_str());
                std::fflush(stdout);
                return;
            // A name already in use moves on to the next attempt's name, so an existing file is
            // never written over.
            case platform::NewFile::Exists:
                continue;
            // Any other write failure ends the task after one message, without trying further
            // names.
            case platform::NewFile::Failed:
                std::fprintf(stderr, "morvendel8: cannot save the screenshot in %s: %s\n", folder.c_str(),
                             error.c_str());
                return;
        }
    }
    std::fprintf(stderr, "morvendel8: cannot save the screenshot in %s: every name is taken\n",
                 folder.c_str());
}

}  // namespace

std::string UserDirsPictures(std::string_view text, const std::string& home) {
    constexpr std::string_view kName = "XDG_PICTURES_DIR";
    std::string found;
    // Each pass takes one line off the front of text; the last line may lack a newline. Every
    // valid line overwrites found, so the last one wins.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
        // Leading blanks are skipped and the line must then start with the exact name; blanks may
        // stand on both sides of the '='.
        if (line.substr(0, kName.size()) != kName) {
            continue;
        }
        line.remove_prefix(kName.size());
        line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
        if (line.empty() || line.front() != '=') {
            continue;
        }
        line.remove_prefix(1);
        line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
        std::string value;
        // The value must open with a double quote and close with one; anything after the closing
        // quote is ignored.
        if (line.empty() || line.front() != '"' || !ReadQuoted(line.substr(1), value)) {
            continue;
        }
        // Only "$HOME" itself or "$HOME/..." is expanded: with home /home/u, "$HOME/Pictures"
        // becomes /home/u/Pictures. With no home such a line is dropped and an earlier match
        // stands; any other value counts only when absolute.
        if (value == "$HOME" || value.rfind("$HOME/", 0) == 0) {
            if (!home.empty()) {
                found = home + value.substr(5);
            }
        } else if (!value.empty() && value.front() == '/') {
            found = value;
        }
    }
    return found;
}

std::string PicturesFolderFrom(const char* picturesDir, const char* configHome, const char* home) {
    // Precedence: the pictures variable, then the user-dirs.dirs file, then home. Each counts only
    // when absolute.
    if (Absolute(picturesDir)) {
        return picturesDir;
    }
    const std::string homeFolder = Absolute(home) ? home : "";
    // The config folder is XDG_CONFIG_HOME when absolute, else home's .config, else none, in which
    // case no file is read.
    const std::string config = Absolute(configHome)  ? std::string(configHome)
                               : !homeFolder.empty() ? homeFolder + "/.config"
                                                     : std::string();
    if (!config.empty()) {
        std::vector<std::uint8_t> bytes;
        // A user-dirs.dirs is a few lines; anything large is not one.
        if (platform::ReadWholeFile((config + "/user-dirs.dirs").c_str(), bytes, 1 << 16)) {
            const std::string folder = UserDirsPictures(
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), homeFolder);
            if (!folder.empty()) {
                return folder;
            }
        }
    }
    // Empty when home is unset or relative; WriteScreenshot then reports that there is no folder.
    return homeFolder;
}

std::string PicturesFolder() {
    return PicturesFolderFrom(std::getenv("XDG_PICTURES_DIR"), std::getenv("XDG_CONFIG_HOME"),
                              std::getenv("HOME"));
}

std::string ScreenshotName(std::uint32_t clock, int attempt) {
    // Attempt 1 has no suffix: clock 45210 gives morvendel8-45210.png, and attempt 3 gives
    // morvendel8-45210-3.png.
    std::string name = "morvendel8-" + std::to_string(clock);
    if (attempt > 1) {
        name += "-" + std::to_string(attempt);
    }
    return name + ".png";
}

void SaveScreenshot(std::uint32_t clock, int width, int height) {
    if (width <= 0 || height <= 0) {
        std::fputs("morvendel8: the frame has no size: no screenshot\n", stderr);
        return;
    }
    // The environment is read here, on the thread that owns it.
    std::string folder = PicturesFolder();
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    GLint alignment = 4;
    // Saved and put back around the read, so the rest of the program sees GL's pack alignment
    // unchanged.
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);  // RGBA rows are whole words at any width
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    // The folder and pixels are moved into the task and nothing else is shared with it, so the
    // drawing thread goes on at once.
    platform::RunInBackground([folder = std::move(folder), clock, width, height, rgba = std::move(rgba)] {
        WriteScreenshot(folder, clock, width, height, rgba);
    });
}
