/*
 * Turns a PartStamp into named text tags and reads them back, either from a container's tags
 * through a lookup function or from one "name=value; name=value" comment line. StampTags and
 * StampComment write. ReadStampComment splits the line into a map and passes a lookup over that
 * map to ReadStamp, so both read paths share one parser. ReadStamp needs every tag present and
 * checks each number it parses, so a file that is not a part reads as no stamp.
 */
#include "capture/part_stamp.h"

#include <cstdio>
#include <map>

#include "main/option_table.h"

namespace capture {

namespace {

// The tag names: StampTags writes under them and ReadStamp looks up the same ones, so renaming one
// stops files written before the change from reading as parts.
constexpr const char* kTool = "morvendel8_capture";
constexpr const char* kRange = "show_range_ms";
constexpr const char* kSize = "frame_size";
constexpr const char* kRate = "frame_rate";
constexpr const char* kPixels = "pixel_options";
constexpr const char* kEncoding = "encoding";
constexpr const char* kSegment = "segment";
constexpr const char* kFrames = "show_frames";
constexpr const char* kPartFrames = "segment_frames";

// E.g. Pair(1920, 'x', 1080) gives "1920x1080", and Pair(3, '/', 4) gives "3/4".
std::string Pair(std::int64_t a, char between, std::int64_t b) {
    return std::to_string(a) + between + std::to_string(b);
}

// "A<between>B" of two whole numbers.
bool ReadPair(const std::string& text, char between, std::int64_t& a, std::int64_t& b) {
    // Splits at the first `between`, so "1920x1080" gives 1920 and 1080. Text without the
    // separator fails, and options::ReadWholeNumber decides whether each side is a number.
    const std::size_t at = text.find(between);
    return at != std::string::npos && options::ReadWholeNumber(text.substr(0, at), a) &&
           options::ReadWholeNumber(text.substr(at + 1), b);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> StampTags(const PartStamp& s) {
    return {
        {kTool, s.tool},
        {kRange, Pair(s.from, '-', s.to)},
        {kSize, Pair(s.width, 'x', s.height)},
        {kRate, std::to_string(s.fps)},
        {kPixels, s.pixels},
        {kEncoding, s.encoding},
        {kSegment, Pair(s.part, '/', s.parts)},
        {kFrames, Pair(s.frames.first, '-', s.frames.end)},
        {kPartFrames, Pair(s.partFrames.first, '-', s.partFrames.end)},
    };
}

std::optional<PartStamp> ReadStamp(const std::function<std::optional<std::string>(const char*)>& tag) {
    // All nine tags are fetched before any is parsed, because a single missing one means the file
    // is not a part.
    const auto tool = tag(kTool), range = tag(kRange), size = tag(kSize), rate = tag(kRate),
               pixels = tag(kPixels), encoding = tag(kEncoding), segment = tag(kSegment),
               frames = tag(kFrames), partFrames = tag(kPartFrames);
    if (!tool || !range || !size || !rate || !pixels || !encoding || !segment || !frames || !partFrames) {
        return std::nullopt;
    }
    PartStamp s;
    s.tool = *tool;
    s.pixels = *pixels;
    s.encoding = *encoding;
    std::int64_t a = 0, b = 0, fps = 0;
    // The cap of 10^9 sits below INT_MAX (about 2.1 × 10^9), so a value under it keeps its size
    // when cast to int or uint32_t below.
    const auto fits = [](std::int64_t value) { return value <= 1000000000; };
    if (!ReadPair(*range, '-', a, b) || !fits(a) || !fits(b)) {
        return std::nullopt;
    }
    s.from = static_cast<std::uint32_t>(a);
    s.to = static_cast<std::uint32_t>(b);
    if (!ReadPair(*size, 'x', a, b) || !fits(a) || !fits(b) || !options::ReadWholeNumber(*rate, fps) ||
        !fits(fps)) {
        return std::nullopt;
    }
    s.width = static_cast<int>(a);
    s.height = static_cast<int>(b);
    s.fps = static_cast<int>(fps);
    // The part must lie from 1 to parts: "3/4" passes, while "0/4" and "5/4" fail. Since a ≤ b,
    // capping b also caps a.
    if (!ReadPair(*segment, '/', a, b) || a < 1 || a > b || !fits(b)) {
        return std::nullopt;
    }
    s.part = static_cast<int>(a);
    s.parts = static_cast<int>(b);
    // The frame ranges are read straight into the stamp's 64-bit fields, with no cap.
    if (!ReadPair(*frames, '-', s.frames.first, s.frames.end) ||
        !ReadPair(*partFrames, '-', s.partFrames.first, s.partFrames.end)) {
        return std::nullopt;
    }
    return s;
}

std::string StampComment(const PartStamp& stamp) {
    std::string text;
    for (const auto& [name, value] : StampTags(stamp)) {
        // The "; " goes only between pairs, e.g. "morvendel8_capture=…; show_range_ms=0-5000". A
        // value holding "; " would be split apart when read back.
        text += (text.empty() ? "" : "; ") + name + "=" + value;
    }
    return text;
}

std::optional<PartStamp> ReadStampComment(const std::string& comment) {
    std::map<std::string, std::string> tags;
    std::size_t at = 0;
    while (at < comment.size()) {
        std::size_t end = comment.find("; ", at);
        if (end == std::string::npos) {
            end = comment.size();
        }
        const std::string item = comment.substr(at, end - at);
        const std::size_t equals = item.find('=');
        if (equals != std::string::npos) {
            // An item without '=' is skipped, and a repeated name keeps its last value.
            tags[item.substr(0, equals)] = item.substr(equals + 1);
        }
        // Steps over the two-character separator. After the last item, end + 2 passes size() and
        // the loop ends.
        at = end + 2;
    }
    return ReadStamp([&tags](const char* name) -> std::optional<std::string> {
        const auto found = tags.find(name);
        return found == tags.end() ? std::nullopt : std::optional<std::string>(found->second);
    });
}

}  // namespace capture
