/*
 * Tests DecideScene, which turns a clock in milliseconds into one frame's row, effect, picture,
 * effect time, star array, letterbox and colour. A parameterised table checks chosen clocks at the
 * edges of each window. Sweeps over every millisecond from 2000 to 104999 check that rows only
 * rise, and that the exported Timetable rows sit back to back and list each row's effects in the
 * order they first appear. The last test checks kPictures: fifteen distinct files, and exactly one
 * entry for each scene picture the timetable names.
 */
#include "main/scene_schedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using P = ScenePicture;
using E = SceneEffect;

// One expected frame. DecidesTheFrame checks a field only where the effect uses it, so values in
// unused fields are placeholders.
struct ScheduleCase {
    std::uint32_t clock;
    int row;
    E effect;
    P picture;          // picture or sphere map (ignored for blob, panels, stars)
    std::int64_t time;  // effect time (ignored for pictures)
    StarArray stars;
    bool letterbox;
    // With alpha 1, a colour is still expected in row 4, because the blob's tint is set there. The
    // row 11 blob sets none.
    float alpha;  // colour set before the effect; 1 = none set
};

// Clocks are unique within the table, so the clock alone is enough to find a failing case.
std::string Describe(const ScheduleCase& c) { return "clock " + std::to_string(c.clock); }

class ScheduleTable : public ::testing::TestWithParam<ScheduleCase> {};

// The effect is asserted rather than expected, so the picture, time and star checks below never
// run against the wrong effect. The picture is compared for Picture and Glow, the time for
// everything except Picture, and the stars only for Stars.
TEST_P(ScheduleTable, DecidesTheFrame) {
    const ScheduleCase& c = GetParam();
    const SceneCall call = DecideScene(c.clock);
    EXPECT_EQ(call.row, c.row) << Describe(c);
    ASSERT_EQ(call.effect, c.effect) << Describe(c);
    if (c.effect == E::Picture || c.effect == E::Glow) {
        EXPECT_EQ(call.picture, c.picture) << Describe(c);
    }
    if (c.effect != E::Picture) {
        EXPECT_EQ(call.time, c.time) << Describe(c);
    }
    if (c.effect == E::Stars) {
        EXPECT_EQ(call.stars, c.stars) << Describe(c);
    }
    EXPECT_EQ(call.letterbox, c.letterbox) << Describe(c);
    // For example, clock 9500 (row 4, blob, alpha 1) expects a colour with three components and
    // colour[3] = 1. Clock 10000 (a flash, alpha 0.5) expects four components. Clock 70000 (row 11
    // blob) expects no colour.
    EXPECT_EQ(call.setsColour, c.alpha != 1.0f || c.row == 4) << Describe(c);
    if (call.setsColour) {
        // The flashes' (1, 1, 1, 0.5) has four components, the blob's tint three.
        EXPECT_EQ(call.colourComponents, c.effect == E::Blob ? 3 : 4) << Describe(c);
        // Compared exactly, since 0.5 and 1 are exact in float.
        EXPECT_EQ(call.colour[3], c.alpha) << Describe(c);
    }
}

const StarArray A = StarArray::A;
const StarArray B = StarArray::B;

// Worked numbers behind the table. In row 3, 6000 mod 450 = 150 gives C64_4, 6225 gives 375 and
// C64_1, and 6300 gives 0 and C64_6. Row 5's time is 1.2 times the clock past 18000, truncated:
// 24999 gives 6999 × 1.2 = 8398.8, so 8398. Row 6's glow time is four times the clock past 25000:
// 25499 gives 1996. Star time counts from the row's start, and array B holds through 500
// inclusive.
INSTANTIATE_TEST_SUITE_P(Timetable, ScheduleTable,
                         ::testing::Values(
                             // Row 2: the first picture.
                             ScheduleCase{2000, 2, E::Picture, P::C64_1, 0, A, false, 1},
                             ScheduleCase{5999, 2, E::Picture, P::C64_1, 0, A, false, 1},
                             // Row 3: the cycle runs on the clock's own remainder modulo 450.
                             ScheduleCase{6000, 3, E::Picture, P::C64_4, 0, A, false, 1},
                             ScheduleCase{6100, 3, E::Picture, P::C64_3, 0, A, false, 1},
                             ScheduleCase{6225, 3, E::Picture, P::C64_1, 0, A, false, 1},
                             ScheduleCase{6299, 3, E::Picture, P::C64_1, 0, A, false, 1},
                             ScheduleCase{6300, 3, E::Picture, P::C64_6, 0, A, false, 1},
                             ScheduleCase{6375, 3, E::Picture, P::C64_5, 0, A, false, 1},
                             ScheduleCase{9499, 3, E::Picture, P::C64_6, 0, A, false, 1},
                             // Row 4: blob with half-strength flashes, always boxed; 500 falls to the blob.
                             ScheduleCase{9500, 4, E::Blob, P::C64_1, 9500, A, true, 1},
                             ScheduleCase{10000, 4, E::Picture, P::C64_2, 0, A, true, 0.5f},
                             ScheduleCase{10149, 4, E::Picture, P::C64_2, 0, A, true, 0.5f},
                             ScheduleCase{10150, 4, E::Blob, P::C64_1, 10150, A, true, 1},
                             ScheduleCase{10500, 4, E::Blob, P::C64_1, 10500, A, true, 1},
                             ScheduleCase{10501, 4, E::Picture, P::C64_5, 0, A, true, 0.5f},
                             ScheduleCase{10649, 4, E::Picture, P::C64_5, 0, A, true, 0.5f},
                             ScheduleCase{10650, 4, E::Blob, P::C64_1, 10650, A, true, 1},
                             ScheduleCase{17999, 4, E::Blob, P::C64_1, 17999, A, true, 1},
                             // Row 5: panels at 1.2 times the clock.
                             ScheduleCase{18000, 5, E::Panels, P::C64_1, 0, A, true, 1},
                             ScheduleCase{18005, 5, E::Panels, P::C64_1, 6, A, true, 1},
                             ScheduleCase{24999, 5, E::Panels, P::C64_1, 8398, A, true, 1},
                             // Row 6: glow at four times the window's time, with flashes.
                             ScheduleCase{25000, 6, E::Picture, P::C64_3, 0, A, true, 1},
                             ScheduleCase{25150, 6, E::Glow, P::Blue, 600, A, true, 1},
                             ScheduleCase{25499, 6, E::Glow, P::Blue, 1996, A, true, 1},
                             ScheduleCase{25500, 6, E::Glow, P::Door, 2000, A, true, 1},
                             ScheduleCase{25501, 6, E::Picture, P::C64_4, 0, A, true, 1},
                             ScheduleCase{25650, 6, E::Glow, P::Door, 2600, A, true, 1},
                             ScheduleCase{38999, 6, E::Glow, P::Door, 55996, A, true, 1},
                             // Rows 7 to 10.
                             ScheduleCase{39000, 7, E::Picture, P::Greets, 0, A, false, 1},
                             ScheduleCase{46000, 8, E::Stars, P::C64_1, 0, B, false, 1},
                             ScheduleCase{46500, 8, E::Stars, P::C64_1, 500, B, false, 1},
                             ScheduleCase{46501, 8, E::Stars, P::C64_1, 501, A, false, 1},
                             ScheduleCase{53999, 8, E::Stars, P::C64_1, 7999, A, false, 1},
                             ScheduleCase{54000, 9, E::Picture, P::History, 0, A, false, 1},
                             ScheduleCase{60000, 10, E::Stars, P::C64_1, 0, B, false, 1},
                             ScheduleCase{69999, 10, E::Stars, P::C64_1, 9999, A, false, 1},
                             // Row 11: the blob in white with the letterbox.
                             ScheduleCase{70000, 11, E::Blob, P::C64_1, 70000, A, true, 1},
                             ScheduleCase{84999, 11, E::Blob, P::C64_1, 84999, A, true, 1},
                             // Row 12: the cycle again, from c64_1 (85000 mod 450 = 400).
                             ScheduleCase{85000, 12, E::Picture, P::C64_1, 0, A, false, 1},
                             ScheduleCase{85050, 12, E::Picture, P::C64_6, 0, A, false, 1},
                             // Row 13: white flashes unboxed, the blob boxed.
                             ScheduleCase{86000, 13, E::Picture, P::C64_2, 0, A, false, 1},
                             ScheduleCase{86200, 13, E::Blob, P::C64_1, 86200, A, true, 1},
                             ScheduleCase{86500, 13, E::Blob, P::C64_1, 86500, A, true, 1},
                             ScheduleCase{86501, 13, E::Picture, P::C64_5, 0, A, false, 1},
                             // Row 14: boxed only after a glow.
                             ScheduleCase{87000, 14, E::Picture, P::C64_3, 0, A, false, 1},
                             ScheduleCase{87150, 14, E::Glow, P::Blue, 600, A, true, 1},
                             ScheduleCase{87500, 14, E::Glow, P::Door, 2000, A, true, 1},
                             ScheduleCase{87501, 14, E::Picture, P::C64_4, 0, A, false, 1},
                             // Row 15: the credits to the end.
                             ScheduleCase{88000, 15, E::Picture, P::Credits, 0, A, false, 1},
                             ScheduleCase{104999, 15, E::Picture, P::Credits, 0, A, false, 1}));

// The expected green is (clock − 9500) / 8500 and the red is twice that, with blue and alpha fixed
// at 1. At 13750, 4250 / 8500 = 0.5, which gives red 1 and green 0.5.
TEST(Schedule, BlobTintRunsFromBlueToWhite) {
    struct Case {
        std::uint32_t clock;
        float red, green;
    };
    // Worked in double and then narrowed, to match a float computed from the same ratio.
    const float fMid = static_cast<float>(4250.0 / 8500.0);
    const float fLast = static_cast<float>(8499.0 / 8500.0);
    for (const Case& c : {Case{9500, 0.0f, 0.0f}, Case{13750, 2.0f * fMid, fMid},
                          Case{17999, static_cast<float>(2.0 * fLast), fLast}}) {
        const SceneCall call = DecideScene(c.clock);
        ASSERT_EQ(call.effect, E::Blob);
        EXPECT_FLOAT_EQ(call.colour[0], c.red) << c.clock;
        EXPECT_FLOAT_EQ(call.colour[1], c.green) << c.clock;
        EXPECT_EQ(call.colour[2], 1.0f);
        EXPECT_EQ(call.colour[3], 1.0f);
    }
}

// Starting lastRow at 2 also makes the first clock fail if it decides a row below 2. The final
// check makes sure the sweep ends in row 15.
TEST(Schedule, EveryMillisecondFallsInExactlyOneRowInOrder) {
    int lastRow = 2;
    for (std::uint32_t clock = 2000; clock < 105000; ++clock) {
        const SceneCall call = DecideScene(clock);
        ASSERT_GE(call.row, lastRow) << clock;
        ASSERT_LE(call.row, 15) << clock;
        lastRow = call.row;
    }
    EXPECT_EQ(lastRow, 15);
}

// The exported rows are what DecideScene does: windows back to back from the
// fade's end to the show's end, and each row's effects in the order a frame
// by frame run first meets them.
TEST(Schedule, ExportedRowsDescribeWhatEveryMillisecondDraws) {
    // Each row must start where the previous one ended, so any gap or overlap between windows
    // fails at the next row.
    std::uint32_t expectedFrom = 2000;
    int expectedRow = 2;
    for (const TimetableRow& row : Timetable()) {
        EXPECT_EQ(row.row, expectedRow);
        EXPECT_EQ(row.from, expectedFrom) << "row " << row.row;
        ASSERT_GT(row.to, row.from) << "row " << row.row;
        std::vector<E> seen;
        // Every clock in [from, to) is decided. seen keeps each effect once, in the order it first
        // appears.
        for (std::uint32_t clock = row.from; clock < row.to; ++clock) {
            const SceneCall call = DecideScene(clock);
            ASSERT_EQ(call.row, row.row) << clock;
            if (std::find(seen.begin(), seen.end(), call.effect) == seen.end()) {
                seen.push_back(call.effect);
            }
        }
        const auto listed = row.Effects();
        // The comparison is order-sensitive, so Effects() must list the effects in the order they
        // first appear, not just contain them.
        EXPECT_EQ(seen, std::vector<E>(listed.begin(), listed.end())) << "row " << row.row;
        expectedFrom = row.to;
        ++expectedRow;
    }
    EXPECT_EQ(expectedFrom, 105000u);
    EXPECT_EQ(expectedRow, 16);
}

// Every picture the timetable names is made from exactly one file.
TEST(Schedule, EveryScenePictureHasOneEntryInThePictureTable) {
    // insert returns false in .second for a file name already in the set, so a repeated file fails
    // here.
    std::set<std::string> files;
    for (const PictureEntry& entry : kPictures) {
        EXPECT_TRUE(files.insert(entry.file).second) << entry.file;
    }
    // The loop below accounts for eleven of the fifteen entries, one per scene picture, so four
    // entries carry some other scenePicture value.
    EXPECT_EQ(files.size(), 15u);
    for (P picture : {P::C64_1, P::C64_2, P::C64_3, P::C64_4, P::C64_5, P::C64_6, P::Greets, P::History,
                      P::Credits, P::Blue, P::Door}) {
        const auto entries =
            std::count_if(std::begin(kPictures), std::end(kPictures),
                          [picture](const PictureEntry& e) { return e.scenePicture == picture; });
        // Cast to int so that a failure prints the enum's number.
        EXPECT_EQ(entries, 1) << static_cast<int>(picture);
    }
}

}  // namespace
