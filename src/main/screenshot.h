// Screenshots (F12): the frame on screen saved as a PNG of the show's frame
// size, without the overlay and without bars, named after the scene clock it
// shows (morvendel8-45210.png), in the user's pictures folder. The frame is
// read on the drawing thread; encoding and writing happen off it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The folder screenshots go to: $XDG_PICTURES_DIR, else the pictures folder
// of the user's user-dirs.dirs ($XDG_CONFIG_HOME, else ~/.config), else $HOME.
// Only absolute paths count (relative ones are ignored, as the desktop's own
// programs do). Empty when none is set.
std::string PicturesFolder();

// The same rule over given values (null or empty: not set), reading
// `configHome`/user-dirs.dirs or `home`/.config/user-dirs.dirs.
std::string PicturesFolderFrom(const char* picturesDir, const char* configHome, const char* home);

// The pictures folder a user-dirs.dirs text names: the last
// XDG_PICTURES_DIR="..." line, its value "$HOME" or "$HOME/..." (with `home`
// put in) or an absolute path, shell escapes (\" \\ \$ \`) undone. Empty when
// it names none or only in another shape.
std::string UserDirsPictures(std::string_view text, const std::string& home);

// A screenshot's file name: "morvendel8-45210.png" for the clock 45210 ms,
// then "morvendel8-45210-2.png", "-3", … for attempts 2, 3, … when the
// earlier names are taken.
std::string ScreenshotName(std::uint32_t clock, int attempt);

// Saves the lower-left width x height of the frame buffer being drawn (the
// frame showing `clock`, before it is presented) in PicturesFolder(), under
// the first of ScreenshotName's names no file has yet; never over a file. The
// frame is read here (GL's pack alignment set and put back); the rest runs in
// the background (platform::RunInBackground), which prints the file's path on
// standard output, or a message on standard error when the folder cannot be
// written or there is none.
void SaveScreenshot(std::uint32_t clock, int width, int height);
