// What each part of a capture split with --segment records about itself in
// its container's tags, so that --join can tell the parts of one capture, in
// order and complete, from anything else.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "main/frame_clock.h"

namespace capture {

struct PartStamp {
    std::string tool;                // "morvendel8-capture <version>"
    std::uint32_t from = 0, to = 0;  // the show's range asked for, ms
    int width = 0, height = 0;       // the frame's size
    int fps = 0;
    std::string pixels;       // the options that change pixels: "supersample=2 motion-blur=8 shutter=0.5"
    std::string encoding;     // how the pictures were encoded: "h264 crf=18 preset=superfast", "ffv1"
    int part = 0, parts = 0;  // part K of N
    FrameRange frames;        // the range's frames, all parts together
    FrameRange partFrames;    // this part's

    bool operator==(const PartStamp&) const = default;
};

// The stamp as tags: (name, value) pairs, values plain text.
std::vector<std::pair<std::string, std::string>> StampTags(const PartStamp& stamp);

// The stamp read back through `tag` (a tag's value by name, none when the
// container lacks it). None when a tag is missing or does not read as a
// stamp's: the file is no part.
std::optional<PartStamp> ReadStamp(const std::function<std::optional<std::string>(const char*)>& tag);

// The tags as one line, "name=value; name=value", for a WAV file's comment,
// and read back from it.
std::string StampComment(const PartStamp& stamp);
std::optional<PartStamp> ReadStampComment(const std::string& comment);

}  // namespace capture
