// What the range operations of a track share: the command's choice of what a clear or a
// copy takes part in, the refusal numbers and texts of the copies, and the name of a
// tuplet in those texts.
#pragma once

#include "platform/core/Object.h"

namespace QV {

// The filter of a range command. Kind 0 takes everything; kind 1 only the events of one
// class (any continuous-value event when no class is named) and sub-kind (a controller
// number; 0 = any).
struct CEditRangeOptions {
    int nKind = 0;
    const CRuntimeClass* pClass = nullptr;
    int nSubKind = 0;
};

inline constexpr int kTupletDividedByBarlineError = 16222;
inline constexpr const char* kTupletDividedByBarlineText =
    "The %s at measure %i would be divided by a barline.";
inline constexpr int kTupletMisalignedError = 21444;
inline constexpr const char* kTupletMisalignedText =
    "Action would result in misalignment of tuplet members";
inline constexpr int kOrnamentTieError = 13282;
inline constexpr const char* kOrnamentTieText = "Cannot tie notes for ornament at ";

inline constexpr int kTupletAcrossBarlineError = 1200;
inline constexpr const char* kTupletAcrossBarlineText =
    "Cannot convert notes to tuplet across barline.";
inline constexpr int kTupletOffBeatsError = 1201;
inline constexpr const char* kTupletOffBeatsText =
    "Cannot convert notes to tuplet not properly aligned on beats in measure.";
inline constexpr int kTupletNoNotesError = 1202;
inline constexpr const char* kTupletNoNotesText =
    "There are no notes in selected voice to convert to tuplet.";

// "non-tuplet" for 0, "triplet" for 3, "quintuplet" for 5, else "tuplet".
const char* GetTupletKindName(int nCount);

} // namespace QV
