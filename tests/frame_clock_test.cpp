// The frame clock every program counts frames with, and how a range of
// frames splits into parts.
#include "main/frame_clock.h"

#include <gtest/gtest.h>

#include "main/main_loop.h"

void PrintTo(const FrameRange& range, std::ostream* out) {
    *out << "[" << range.first << ", " << range.end << ")";
}

TEST(FrameClock, ClocksAndRanges) {
    struct Clock {
        int fps;
        std::int64_t frame;
        std::uint32_t clock;
    };
    const Clock clocks[] = {
        {60, 0, 0},         {60, 1, 17},  // 16.67 rounds up
        {60, 2, 33},                      // 33.33 rounds down
        {8, 1, 125},        {16, 1, 63},  // 62.5: halves go up
        {60, 6299, 104983}, {1000, 104999, 104999},
    };
    for (const Clock& c : clocks) {
        EXPECT_EQ(FrameClock(c.fps).ClockOf(c.frame), c.clock) << c.frame << " at " << c.fps;
    }

    struct Range {
        std::uint32_t from, to;
        int fps;
        std::int64_t first, count;
    };
    const Range ranges[] = {
        {2000, 2500, 10, 20, 5},     // 2000 … 2400; 2500 is not included
        {0, kShowEnd, 60, 0, 6300},  // the whole show: 105 s
        {2001, 2100, 10, 21, 0},     // nothing falls in between
        {17, 34, 60, 1, 2},          // 17 and 33
        {0, kShowEnd, 1000, 0, 105000},
        {104999, kShowEnd, 7, 735, 0},  // frame 735 is at 105000
    };
    for (const Range& r : ranges) {
        const FrameRange range = FrameClock(r.fps).FramesBetween(r.from, r.to);
        EXPECT_EQ(range.first, r.first) << r.from << " " << r.to << " at " << r.fps;
        EXPECT_EQ(range.Count(), r.count) << r.from << " " << r.to << " at " << r.fps;
    }
}

// The first frame at or after a clock is the one whose clock is the least
// not before it, at every rate and clock tried.
TEST(FrameClock, FirstFrameAtOrAfterIsTheLeastSuchFrame) {
    for (int fps : {1, 7, 24, 25, 30, 50, 60, 144, 999, 1000}) {
        const FrameClock frames(fps);
        for (std::uint32_t clock = 0; clock <= kShowEnd; clock += 37) {
            const std::int64_t k = frames.FirstFrameAtOrAfter(clock);
            ASSERT_GE(frames.ClockOf(k), clock) << fps << " fps, " << clock;
            ASSERT_TRUE(k == 0 || frames.ClockOf(k - 1) < clock) << fps << " fps, " << clock;
        }
    }
}

TEST(FrameRange, PartsAreContiguousNearEqualAndCoverTheRange) {
    struct Case {
        FrameRange range;
        int parts;
        std::vector<FrameRange> expected;
    };
    const Case cases[] = {
        {{0, 10}, 1, {{0, 10}}},
        {{0, 10}, 2, {{0, 5}, {5, 10}}},
        {{0, 10}, 3, {{0, 4}, {4, 7}, {7, 10}}},  // the first takes the extra frame
        {{100, 111}, 4, {{100, 103}, {103, 106}, {106, 109}, {109, 111}}},
        {{5, 7}, 3, {{5, 6}, {6, 7}, {7, 7}}},  // more parts than frames: the last is empty
        {{0, 6300},
         8,
         {{0, 788},
          {788, 1576},
          {1576, 2364},
          {2364, 3152},
          {3152, 3939},
          {3939, 4726},
          {4726, 5513},
          {5513, 6300}}},
    };
    for (const Case& c : cases) {
        for (int k = 1; k <= c.parts; ++k) {
            EXPECT_EQ(c.range.Part(k, c.parts), c.expected[static_cast<std::size_t>(k - 1)])
                << "part " << k << " of " << c.parts << " of [" << c.range.first << ", " << c.range.end
                << ")";
        }
    }
    // Parts out of range are empty, at the range's end.
    for (auto [k, n] : {std::pair{0, 2}, {3, 2}, {1, 0}, {-1, 4}}) {
        EXPECT_EQ((FrameRange{10, 20}.Part(k, n)), (FrameRange{20, 20})) << k << "/" << n;
    }
}

// Sub-frame i of frame k at F fps shows round(k * 1000 / F + i * S * 1000 /
// (F * N)) ms, rounded once; with a shutter of one they are the frames of a
// run at N * F fps, and the search for a clock finds the least sub-frame.
TEST(FrameClock, SubFramesSpreadOverTheShutter) {
    struct Clock {
        int fps, count;
        std::int64_t shutter;  // millionths
        std::int64_t subFrame;
        std::uint32_t clock;
    };
    const Clock clocks[] = {
        {10, 4, 500000, 0, 0},
        {10, 4, 500000, 1, 13},  // 12.5 rounds up
        {10, 4, 500000, 3, 38},
        {10, 4, 500000, 4, 100},             // the next frame starts on its own clock
        {60, 8, 500000, 9, 18},              // 16.667 + 1.042 = 17.708
        {60, 3, 1, 2, 0},                    // a shutter open a millionth of the frame's time
        {24, 2, 1000000, 3, 63},             // 62.5 as at 48 fps: halves up
        {7, 64, 333333, 64 * 7 + 63, 1047},  // 1000 + 63 * 0.333333 * 1000 / 448 = 1046.87
    };
    for (const Clock& c : clocks) {
        EXPECT_EQ(FrameClock(c.fps, {c.count, c.shutter}).ClockOf(c.subFrame), c.clock)
            << c.subFrame << " of " << c.count << " at " << c.fps << " fps, shutter " << c.shutter;
    }
    for (auto [fps, count] : {std::pair{10, 4}, {60, 8}, {25, 40}, {1, 64}, {7, 3}}) {
        const FrameClock sub(fps, {count, 1000000});
        const FrameClock finer(fps * count);
        for (std::int64_t j = 0; j < 2000; ++j) {
            ASSERT_EQ(sub.ClockOf(j), finer.ClockOf(j)) << j << " of " << count << " at " << fps;
        }
        EXPECT_EQ(sub.SubFramesOf({3, 7}), (FrameRange{3 * count, 7 * count}));
    }
    for (std::int64_t shutter : {1, 250000, 500000, 999999, 1000000}) {
        const FrameClock frames(24, {5, shutter});
        for (std::uint32_t clock = 0; clock <= 3000; clock += 7) {
            const std::int64_t j = frames.FirstFrameAtOrAfter(clock);
            ASSERT_GE(frames.ClockOf(j), clock) << shutter << ", " << clock;
            ASSERT_TRUE(j == 0 || frames.ClockOf(j - 1) < clock) << shutter << ", " << clock;
        }
    }
}
