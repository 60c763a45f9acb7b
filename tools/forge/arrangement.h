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

// One section a scene. A part that a row leaves out is off: no key lift,
// fill, drums, bass, pad, lead, arpeggio, stabs, riser or crash.
struct Section {
    const char* name = "";
    int startBeat = 0;
    int endBeat = 0;
    int transpose = 0;                         // semitones above A minor
    std::array<ChordName, kMaxBars> chords{};  // one a bar; the fill bar counts as a bar
    int fillBeats = 0;                         // the last beats, a drum fill (0: none)
    Fill fill = Fill::kNone;
    Drums drums = Drums::kNone;
    float kick = 0, clap = 0;
    float hats = 0, hats16 = 0, openHats = 0;  // hats: eighths; hats16: the sixteenths between
    float bass = 0;
    BassLine bassLine = BassLine::kNone;
    float pad = 0, openStart = 0, openEnd = 0;  // filters: 0 dark .. 1 bright, at start and end
    Voice voice = Voice::kLead;
    float lead = 0, leadHigh = 0;  // leadHigh doubles the lead an octave up
    std::array<LeadPart, 2> melody{};
    Arp arp = Arp::kRest;
    float arpLevel = 0;
    Stabs stabs = Stabs::kNone;
    float stabLevel = 0;
    float riser = 0;
    bool crash = false;  // a cymbal marks the first beat
};

using C = ChordName;

// A row a section, its parts a line each: name and beats; chords and fill;
// drums; bass and pad; lead; arpeggio, stabs, riser and crash.
// clang-format off
inline constexpr Section kSections[] = {
    {.name = "intro swell", .startBeat = 0, .endBeat = 4,
     .chords = {C::kAm},
     .pad = 0.75, .openStart = 0.15, .openEnd = 0.5,
     .riser = 0.3},
    {.name = "first picture", .startBeat = 4, .endBeat = 12,
     .chords = {C::kAm, C::kF},
     .hats = 0.3,
     .bass = 0.6, .bassLine = BassLine::kLong, .pad = 0.7, .openStart = 0.4, .openEnd = 0.5,
     .voice = Voice::kBell, .lead = 0.3, .melody = {LeadPart{.phrase = Phrase::kCall, .bars = 2}},
     .arp = Arp::kEighths, .arpLevel = 0.3},
    {.name = "build", .startBeat = 12, .endBeat = 19,
     .chords = {C::kC, C::kG}, .fillBeats = 3, .fill = Fill::kGap,
     .drums = Drums::kBuild, .kick = 0.8, .hats = 0.7, .hats16 = 0.7,
     .pad = 0.6, .openStart = 0.3, .openEnd = 0.6,
     .arp = Arp::kClimb, .arpLevel = 0.4, .riser = 0.7},
    {.name = "drop", .startBeat = 19, .endBeat = 36,
     .chords = {C::kAm, C::kF, C::kC, C::kG, C::kG}, .fillBeats = 1, .fill = Fill::kSnare,
     .drums = Drums::kFull, .kick = 1, .clap = 1, .hats = 0.8,
     .bass = 1, .bassLine = BassLine::kOffbeat, .pad = 0.6, .openStart = 0.55, .openEnd = 0.9,
     .lead = 1, .leadHigh = 0.5, .melody = {LeadPart{.phrase = Phrase::kCall}},
     .arp = Arp::kRolling, .arpLevel = 0.5, .stabs = Stabs::kOffbeat, .stabLevel = 0.6, .crash = true},
    {.name = "panels", .startBeat = 36, .endBeat = 50,
     .chords = {C::kF, C::kG, C::kAm, C::kE}, .fillBeats = 2, .fill = Fill::kToms,
     .drums = Drums::kFull, .kick = 0.9, .clap = 1, .hats = 1, .hats16 = 1, .openHats = 1.0,
     .bass = 1, .bassLine = BassLine::kRolling, .pad = 0.5, .openStart = 0.6, .openEnd = 0.8,
     .arp = Arp::kBroken, .arpLevel = 0.4, .stabs = Stabs::kSyncopated, .stabLevel = 0.7, .crash = true},
    {.name = "glow", .startBeat = 50, .endBeat = 78,
     .chords = {C::kF, C::kG, C::kE, C::kAm, C::kAm, C::kF, C::kG}, .fillBeats = 4, .fill = Fill::kSnare,
     .drums = Drums::kFull, .kick = 1, .clap = 1, .hats = 1, .hats16 = 1, .openHats = 0.8,
     .bass = 1, .bassLine = BassLine::kRolling, .pad = 0.8, .openStart = 0.7, .openEnd = 0.9,
     .lead = 1, .leadHigh = 0.45,
     .melody = {LeadPart{.phrase = Phrase::kAnswer},
                LeadPart{.phrase = Phrase::kCall, .atBar = 4, .bars = 2}},
     .arp = Arp::kRolling, .arpLevel = 0.6, .stabs = Stabs::kOffbeat, .stabLevel = 0.7, .crash = true},
    {.name = "greetings", .startBeat = 78, .endBeat = 92,
     .chords = {C::kAm, C::kF, C::kDm, C::kE}, .fillBeats = 2, .fill = Fill::kSnare,
     .bass = 0.5, .bassLine = BassLine::kLong, .pad = 0.8, .openStart = 0.25, .openEnd = 0.5,
     .voice = Voice::kBell, .lead = 0.7, .melody = {LeadPart{.phrase = Phrase::kCall, .bars = 2}},
     .riser = 0.6, .crash = true},
    {.name = "stars", .startBeat = 92, .endBeat = 108,
     .chords = {C::kAm, C::kF, C::kC, C::kG},
     .drums = Drums::kHalf, .kick = 0.7, .clap = 0.5, .hats = 0.5,
     .bass = 0.5, .bassLine = BassLine::kOffbeat, .pad = 0.6, .openStart = 0.5, .openEnd = 0.65,
     .voice = Voice::kBell, .lead = 0.7, .melody = {LeadPart{.phrase = Phrase::kCall}},
     .arp = Arp::kOctaves, .arpLevel = 0.45, .crash = true},
    {.name = "history", .startBeat = 108, .endBeat = 120,
     .chords = {C::kF, C::kG, C::kE}, .fillBeats = 4, .fill = Fill::kSnare,
     .hats = 0.3,
     .bass = 0.6, .bassLine = BassLine::kLong, .pad = 0.8, .openStart = 0.3, .openEnd = 0.5,
     .lead = 0.35, .melody = {LeadPart{.phrase = Phrase::kAnswer, .bars = 2}},
     .riser = 0.6, .crash = true},
    {.name = "stars again", .startBeat = 120, .endBeat = 140,
     .chords = {C::kAm, C::kF, C::kC, C::kG, C::kE}, .fillBeats = 8, .fill = Fill::kGap,
     .drums = Drums::kFull, .kick = 0.8, .clap = 0.6, .hats = 0.7, .hats16 = 0.7,
     .bass = 0.7, .bassLine = BassLine::kOffbeat, .pad = 0.7, .openStart = 0.45, .openEnd = 0.8,
     .voice = Voice::kBell, .lead = 0.8, .melody = {LeadPart{.phrase = Phrase::kCall, .bars = 2}},
     .arp = Arp::kOctaves, .arpLevel = 0.6, .riser = 0.35, .crash = true},
    {.name = "climax", .startBeat = 140, .endBeat = 170, .transpose = 2,
     .chords = {C::kAm, C::kF, C::kC, C::kG, C::kF, C::kG, C::kE, C::kAm},
     .fillBeats = 2, .fill = Fill::kSnare,
     .drums = Drums::kFull, .kick = 1, .clap = 1, .hats = 1, .hats16 = 1, .openHats = 1,
     .bass = 1, .bassLine = BassLine::kRolling, .pad = 0.9, .openStart = 0.8, .openEnd = 1.0,
     .lead = 1, .leadHigh = 0.7,
     .melody = {LeadPart{.phrase = Phrase::kCall}, LeadPart{.phrase = Phrase::kAnswer, .atBar = 4}},
     .arp = Arp::kClimb, .arpLevel = 0.6, .stabs = Stabs::kOffbeat, .stabLevel = 1.0, .crash = true},
    {.name = "quick cycles", .startBeat = 170, .endBeat = 172,
     .chords = {C::kDm}, .fillBeats = 2, .fill = Fill::kSnare,
     .drums = Drums::kDownbeat, .kick = 1,
     .openStart = 0.9, .openEnd = 0.9,
     .riser = 0.6, .crash = true},
    {.name = "blob flash", .startBeat = 172, .endBeat = 174,
     .chords = {C::kF}, .fillBeats = 2, .fill = Fill::kSnare,
     .drums = Drums::kHit, .kick = 1, .clap = 1,
     .bass = 1, .bassLine = BassLine::kLong, .pad = 0.9, .openStart = 0.9, .openEnd = 0.9,
     .stabs = Stabs::kHits, .stabLevel = 1.0, .crash = true},
    {.name = "glow flash", .startBeat = 174, .endBeat = 176,
     .chords = {C::kE}, .fillBeats = 2, .fill = Fill::kToms,
     .drums = Drums::kHit, .kick = 1, .clap = 1,
     .bass = 1, .bassLine = BassLine::kLong, .pad = 0.9, .openStart = 0.9, .openEnd = 0.9,
     .stabs = Stabs::kHits, .stabLevel = 1.0, .crash = true},
    {.name = "credits", .startBeat = 176, .endBeat = 212,
     .chords = {C::kAm, C::kF, C::kC, C::kG, C::kF, C::kG, C::kE, C::kAm, C::kAm},
     .drums = Drums::kOutro, .kick = 0.75, .clap = 0.6, .hats = 0.6, .hats16 = 0.6,
     .bass = 0.6, .bassLine = BassLine::kLong, .pad = 1.0, .openStart = 0.55, .openEnd = 0.35,
     .lead = 0.7,
     .melody = {LeadPart{.phrase = Phrase::kCall}, LeadPart{.phrase = Phrase::kAnswer, .atBar = 4}},
     .arp = Arp::kFalling, .arpLevel = 0.45, .crash = true},
};
// clang-format on

}  // namespace forge::music
