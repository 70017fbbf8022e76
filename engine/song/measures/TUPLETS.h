// The refusals of the tuplet and zone operations of a track measure. The alignment
// checks set the engine's last error and answer false; combining tuplets throws.
#pragma once

namespace QV {

struct TupletError {
    int nCode;
    const char* pszText;
};

// The alignment checks (non-throwing).
inline constexpr TupletError kNoteOffTupletDivision{
    11001, "Note does not lie within proper division of tuplet."};
inline constexpr TupletError kNoteEndOffTupletDivision{
    11002, "End of note does not lie within proper division of tuplet."};
inline constexpr TupletError kTupletNoteWithoutTuplet{
    11003, "Attempt to add tuplet note without enclosing tuplet."};
// Formatted with the release location's text and the track's name.
inline constexpr TupletError kTupletMisalignedAt{
    11004, "Action would result in misalignment of tuplet at %s in track: %s"};
inline constexpr TupletError kTupletBeyondEnd{11005,
                                              "Tuplet note would extend beyond end of tuplet."};

// Combining tuplets (thrown).
inline constexpr TupletError kCannotCombineTuplets{
    10220,
    "Cannot combine tuplets that are not adjacent, or of same voice, or of different lengths."};
inline constexpr TupletError kCombinedTupletMisaligned{
    10221, "Cannot combine tuplet because it would be misaligned in measure."};

// The subdivision of a tuplet division on which the validators accept notes.
inline constexpr int kTupletCheckSubdivision = 4;

} // namespace QV
