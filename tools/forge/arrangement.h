// The sound track's arrangement: one section per scene of the show's
// timetable, each made of whole 4/4 bars and, where the scene is not a whole
// number of bars long, a shorter last bar that is a deliberate drum fill.
// The melody is two 4-bar phrases, a call (the hook) and its answer, written
// in A minor; sections may lift the key.
#pragma once

#include <array>
#include <cstddef>

namespace forge::music {

enum class ChordName { kNone, kAm, kF, kC, kG, kE, kDm };

enum class Phrase { kNone, kCall, kAnswer };

struct MelodyNote {
    int start;   // eighth notes from the phrase's start
    int length;  // eighth notes
    int pitch;   // MIDI, in A minor
};

// The hook: the same rhythm three times, each climbing higher, then an open
// ending on the dominant that asks for the answer.
inline constexpr std::array<MelodyNote, 16> kCall = {{
    {0, 2, 69},
    {2, 1, 72},
    {3, 2, 76},
    {5, 1, 74},
    {6, 2, 72},  // Am
    {8, 2, 69},
    {10, 1, 72},
    {11, 2, 77},
    {13, 1, 76},
    {14, 2, 72},  // F
    {16, 2, 67},
    {18, 1, 72},
    {19, 2, 79},
    {21, 1, 77},
    {22, 2, 76},  // C
    {24, 8, 74},  // G, held
}};
inline constexpr std::array<ChordName, 4> kCallChords = {ChordName::kAm, ChordName::kF, ChordName::kC,
                                                         ChordName::kG};

// The answer keeps the hook's rhythm but falls, through the leading tone,
// home to the tonic on the last bar's first half: the bar's second half is
// free for a drum fill.
inline constexpr std::array<MelodyNote, 15> kAnswer = {{
    {0, 2, 81},
    {2, 1, 79},
    {3, 2, 77},
    {5, 1, 76},
    {6, 2, 77},  // F
    {8, 2, 79},
    {10, 1, 77},
    {11, 2, 74},
    {13, 1, 71},
    {14, 2, 74},  // G
    {16, 2, 76},
    {18, 1, 74},
    {19, 2, 71},
    {21, 1, 68},
    {22, 2, 71},  // E
}};
inline constexpr MelodyNote kAnswerCadence = {24, 4, 69};  // Am: the tonic, two beats
inline constexpr std::array<ChordName, 4> kAnswerChords = {ChordName::kF, ChordName::kG, ChordName::kE,
                                                           ChordName::kAm};

enum class Drums {
    kNone,
    kBuild,     // kick on every beat, sixteenth hats, a snare roll in eighths
    kFull,      // four to the floor, claps on two and four, open hats off the beat
    kHalf,      // kick on one and three, the clap on three
    kHit,       // a kick on every beat and nothing else
    kDownbeat,  // one kick on the first beat
    kOutro,     // four to the floor for the first phrase, then nothing
};

// What the drums do in the section's last `fillBeats` beats.
enum class Fill {
    kNone,
    kSnare,  // a snare run that speeds up and grows
    kToms,   // toms falling from high to low
    kGap,    // a snare roll, then the last beat silent before the drop
};

enum class BassLine { kNone, kLong, kOffbeat, kRolling };

enum class Arp {
    kRest,
    kEighths,  // up the chord in eighths, one octave
    kClimb,    // sixteenths straight up over two octaves
    kRolling,  // sixteenths up and down over two octaves
    kBroken,   // sixteenths skipping between low and high chord tones
    kOctaves,  // eighth-note octave jumps, bell-like
    kFalling,  // down the chord in eighths
};

enum class Stabs { kNone, kOffbeat, kSyncopated, kHits };

enum class Voice { kLead, kBell };

struct LeadPart {
    Phrase phrase = Phrase::kNone;
    int atBar = 0;  // bar of the section where the phrase starts
    int bars = 4;   // how many of its bars are played (a motif is the first two)
};

inline constexpr int kMaxBars = 10;

struct Section {
    const char* name;
    int startBeat;
    int endBeat;
    int transpose;                           // semitones above A minor
    std::array<ChordName, kMaxBars> chords;  // one a bar; the fill bar counts as a bar
    int fillBeats;                           // the last beats, a drum fill (0: none)
    Fill fill;
    Drums drums;
    float kick, clap, hats, hats16, openHats;  // hats: eighths; hats16: the sixteenths between
    float bass;
    BassLine bassLine;
    float pad, openStart, openEnd;  // filters: 0 dark .. 1 bright, at start and end
    Voice voice;
    float lead, leadHigh;  // leadHigh doubles the lead an octave up
    std::array<LeadPart, 2> melody;
    Arp arp;
    float arpLevel;
    Stabs stabs;
    float stabLevel;
    float riser;
    bool crash;  // a cymbal marks the first beat
};

using C = ChordName;
inline constexpr LeadPart kNoLead{};

// clang-format off
inline constexpr Section kSections[] = {
 // name           start end key chords (one a bar)               fill  fill kind     drums          kick clap hats h16  open bass line               pad  open0 open1 voice         lead high  melody                                                arp       level stabs          level riser crash
 {"intro swell",     0,   4, 0, {C::kAm},                         0, Fill::kNone,  Drums::kNone,  0,   0,   0,   0,   0,   0,   BassLine::kNone,    0.75, 0.15, 0.5,  Voice::kLead, 0,    0,   {kNoLead, kNoLead},                                   Arp::kRest,    0,   Stabs::kNone,       0,   0.3,  false},
 {"first picture",   4,  12, 0, {C::kAm, C::kF},                  0, Fill::kNone,  Drums::kNone,  0,   0,   0.3, 0,   0,   0.6, BassLine::kLong,    0.7, 0.4,  0.5,  Voice::kBell, 0.3,  0,   {LeadPart{Phrase::kCall, 0, 2}, kNoLead},             Arp::kEighths, 0.3, Stabs::kNone,       0,   0,    false},
 {"build",          12,  19, 0, {C::kC, C::kG},                   3, Fill::kGap,   Drums::kBuild, 0.8, 0,   0.7, 0.7, 0,   0,   BassLine::kNone,    0.6, 0.3,  0.6,  Voice::kLead, 0,    0,   {kNoLead, kNoLead},                                   Arp::kClimb,   0.4, Stabs::kNone,       0,   0.7,  false},
 {"drop",           19,  36, 0, {C::kAm, C::kF, C::kC, C::kG, C::kG}, 1, Fill::kSnare, Drums::kFull, 1, 1, 0.8, 0,   0, 1, BassLine::kOffbeat, 0.6, 0.55, 0.9,  Voice::kLead, 1,    0.5,   {LeadPart{Phrase::kCall, 0, 4}, kNoLead},             Arp::kRolling, 0.5, Stabs::kOffbeat,    0.6, 0,    true},
 {"panels",         36,  50, 0, {C::kF, C::kG, C::kAm, C::kE},    2, Fill::kToms,  Drums::kFull,  0.9, 1,   1,   1,   1.0, 1,   BassLine::kRolling, 0.5, 0.6,  0.8,  Voice::kLead, 0,    0,   {kNoLead, kNoLead},                                   Arp::kBroken,  0.4, Stabs::kSyncopated, 0.7, 0,    true},
 {"glow",           50,  78, 0, {C::kF, C::kG, C::kE, C::kAm, C::kAm, C::kF, C::kG}, 4, Fill::kSnare, Drums::kFull, 1, 1, 1, 1,   0.8, 1, BassLine::kRolling, 0.8, 0.7, 0.9, Voice::kLead, 1, 0.45, {LeadPart{Phrase::kAnswer, 0, 4}, LeadPart{Phrase::kCall, 4, 2}}, Arp::kRolling, 0.6, Stabs::kOffbeat, 0.7, 0, true},
 {"greetings",      78,  92, 0, {C::kAm, C::kF, C::kDm, C::kE},   2, Fill::kSnare, Drums::kNone,  0,   0,   0,   0,   0,   0.5, BassLine::kLong,    0.8, 0.25, 0.5,  Voice::kBell, 0.7,  0,   {LeadPart{Phrase::kCall, 0, 2}, kNoLead},             Arp::kRest,    0,   Stabs::kNone,       0,   0.6,  true},
 {"stars",          92, 108, 0, {C::kAm, C::kF, C::kC, C::kG},    0, Fill::kNone,  Drums::kHalf,  0.7, 0.5, 0.5, 0,   0,   0.5, BassLine::kOffbeat, 0.6, 0.5,  0.65, Voice::kBell, 0.7,  0,   {LeadPart{Phrase::kCall, 0, 4}, kNoLead},             Arp::kOctaves, 0.45, Stabs::kNone,       0,   0,    true},
 {"history",       108, 120, 0, {C::kF, C::kG, C::kE},            4, Fill::kSnare, Drums::kNone,  0,   0,   0.3, 0,   0,   0.6, BassLine::kLong,    0.8, 0.3,  0.5,  Voice::kLead, 0.35, 0,   {LeadPart{Phrase::kAnswer, 0, 2}, kNoLead},           Arp::kRest,    0,   Stabs::kNone,       0,   0.6,  true},
 {"stars again",   120, 140, 0, {C::kAm, C::kF, C::kC, C::kG, C::kE}, 8, Fill::kGap, Drums::kFull, 0.8, 0.6, 0.7, 0.7, 0, 0.7, BassLine::kOffbeat, 0.7, 0.45, 0.8, Voice::kBell, 0.8, 0, {LeadPart{Phrase::kCall, 0, 2}, kNoLead},            Arp::kOctaves, 0.6, Stabs::kNone,       0,   0.35,  true},
 {"climax",        140, 170, 2, {C::kAm, C::kF, C::kC, C::kG, C::kF, C::kG, C::kE, C::kAm}, 2, Fill::kSnare, Drums::kFull, 1, 1, 1, 1,   1, 1, BassLine::kRolling, 0.9, 0.8, 1.0, Voice::kLead, 1, 0.7, {LeadPart{Phrase::kCall, 0, 4}, LeadPart{Phrase::kAnswer, 4, 4}}, Arp::kClimb, 0.6, Stabs::kOffbeat, 1.0, 0, true},
 {"quick cycles",  170, 172, 0, {C::kDm},                          2, Fill::kSnare, Drums::kDownbeat, 1, 0,   0,   0,   0,   0,   BassLine::kNone,    0,   0.9,  0.9,  Voice::kLead, 0,    0,   {kNoLead, kNoLead},                                   Arp::kRest,    0,   Stabs::kNone,       0,   0.6,  true},
 {"blob flash",    172, 174, 0, {C::kF},                          2, Fill::kSnare, Drums::kHit,   1,   1,   0,   0,   0,   1,   BassLine::kLong,    0.9, 0.9,  0.9,  Voice::kLead, 0,    0,   {kNoLead, kNoLead},                                   Arp::kRest,    0,   Stabs::kHits,       1.0, 0,    true},
 {"glow flash",    174, 176, 0, {C::kE},                          2, Fill::kToms,  Drums::kHit,   1,   1,   0,   0,   0,   1,   BassLine::kLong,    0.9, 0.9,  0.9,  Voice::kLead, 0,    0,   {kNoLead, kNoLead},                                   Arp::kRest,    0,   Stabs::kHits,       1.0, 0,    true},
 {"credits",       176, 212, 0, {C::kAm, C::kF, C::kC, C::kG, C::kF, C::kG, C::kE, C::kAm, C::kAm}, 0, Fill::kNone, Drums::kOutro, 0.75, 0.6, 0.6, 0.6, 0, 0.6, BassLine::kLong, 1.0, 0.55, 0.35, Voice::kLead, 0.7, 0, {LeadPart{Phrase::kCall, 0, 4}, LeadPart{Phrase::kAnswer, 4, 4}}, Arp::kFalling, 0.45, Stabs::kNone, 0, 0, true},
};
// clang-format on

}  // namespace forge::music
