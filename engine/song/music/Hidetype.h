// The object types a staff arrangement hides.
#pragma once


namespace QV {

// The object types a staff arrangement hides: seven 32-bit words (lyrics, chord names,
// rehearsal marks, instrument sound changes, ornaments, a sixth and a seventh word).
class CHideTypesOfObjects {
public:
    enum { kLyrics, kChordNames, kRehearsalMarks, kSoundChanges, kOrnaments, kSixth, kSeventh };
    bool operator==(const CHideTypesOfObjects& other) const = default;
    int m_nHide[7] = {0, 0, 0, 0, 0, 0, 0};
};

} // namespace QV
