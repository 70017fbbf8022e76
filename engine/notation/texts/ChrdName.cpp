/*
 * Draws chord names as text cells centred on their position, and edits the chord-name records that
 * the conductor's measures keep in their slices. A cell is linked to its record when it is built,
 * so the text, the font and the respelled mark belong to the record, while the cell adds
 * measuring, drawing and selection. Drawing and measuring share one path: the display text is cut
 * into pieces by glyph scale, and the piece widths are summed. The free functions find, add, step
 * between and delete names over the score. Respelling parses a record's text, weighs the sharp and
 * flat spellings of its root against the notes sounding under it, and writes the formatted result
 * back.
 */
#include "engine/notation/texts/ChrdName.h"

#include "engine/engrave/Ennote.h"
#include "engine/engrave/Entextc.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/texts/Tempo.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/notation/tree/Vertmeas.h"
#include "engine/notation/tree/Vertslic.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/fonts/Font.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/music/Chordnam.h"
#include "engine/song/music/Location.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"
#include "platform/gdi/DC.h"

#include <algorithm>
#include <climits>

namespace QV {

const char* const kChordNamePlaceholder = "[ __ ]";

IMPLEMENT_DYNAMIC(CChordName, CTextCell)

CChordName::CChordName(CUndoManager* pUndo, CScore* pScore, CConductor* pConductor, int nMeasure,
                       const TIMEVALUE& time, CEngraveChordName* pRecord)
    : CTextCell(pScore, CTempo::FindStaffTrack(pScore, nMeasure), nMeasure, time) {
    // Without a record given, the one at this measure and time is fetched from the conductor or
    // made there, so a new cell on an existing record shows that record's text. With neither a
    // record nor a conductor the assertion below fails.
    if (pRecord == nullptr && pConductor != nullptr) {
        pRecord = pConductor->GetOrCreateEngraveChordName(nMeasure, time, pUndo, true);
    }
    QV_ASSERT(pRecord != nullptr);
    LinkRecord(pRecord);
    // The base class holds the link, and GetEngraveChordName casts what it holds. The assertion
    // checks that the link has taken before the cell is used.
    QV_ASSERT(GetEngrave() == pRecord);
}

// Narrows the base class's record to the chord-name type. Null passes the assertion and is
// returned, so callers such as SetRespelled test for it.
CEngraveChordName* CChordName::GetEngraveChordName() const {
    CEngraveTextCell* p = GetEngraveTextCell();
    QV_ASSERT(p == nullptr || p->IsKindOf(RUNTIME_CLASS(CEngraveChordName)));
    return static_cast<CEngraveChordName*>(p);
}

void CChordName::SetPlaceholderText() {
    SetText(kChordNamePlaceholder);
}

// Writes the value to the linked record, not to the cell. A cell without a record ignores the
// call.
void CChordName::SetRespelled(CUndoManager* pUndo, int nValue) {
    if (CEngraveChordName* p = GetEngraveChordName()) {
        p->SetValue(pUndo, nValue);
    }
}

// Turns the stored text into the form that is drawn, where accidentals and chord signs stand as
// glyph escapes. Draw and GetTextRect both start from it, so what is measured matches what is
// painted.
void CChordName::GetDisplayText(std::string& out) const {
    std::string text;
    GetText(text, 1);
    ChordNameToDisplayText(out, text);
}

namespace {

// The glyphs of a chord name are drawn at the size of its font (tenths of a point) scaled
// by 64ths: the sharp and flat so that they stand about as high as a capital letter, the
// chord signs (diminished, half-diminished, augmented), which the music font draws small,
// about as high as a small letter.
constexpr int kAccidentalScale = 48;
// In 64ths, a font size of 120 gives accidentals of 90 (120 * 48 / 64) and chord signs of 135 (120
// * 72 / 64).
constexpr int kChordSignScale = 72;
// The bounds are inclusive. A glyph code outside them, such as that of an accidental, stays in the
// surrounding piece and gets the accidental scale.
constexpr int kFirstChordSign = 106;
constexpr int kLastChordSign = 111;

// The size of the glyphs in a chord name: the size of its font (tenths of a point).
int GlyphSizeOf(const CChordName* pName, CDurevaDC* pDC) {
    // A name with no font description, or one whose size is not positive, takes the context's
    // music font size instead.
    const CFontDescription* p = pName->GetFontDescription();
    return p != nullptr && p->m_nSize > 0 ? p->m_nSize : pDC->GetMusicFontSize();
}

// A piece of a display text drawn at one glyph scale.
struct DisplayPiece {
    std::string text;
    int nScale = kAccidentalScale;
};

// The display text cut before and after each chord sign.
std::vector<DisplayPiece> DisplayPieces(const std::string& display) {
    // Joined in order, the pieces give back the whole display text. With one chord sign at index 1
    // of a six-character text, they are characters 0, 1 to 4, and 5.
    std::vector<DisplayPiece> pieces;
    std::size_t from = 0;
    for (std::size_t i = 0; i < display.size(); ++i) {
        // Minus one stands for a character that starts no escape. It lies below the first chord
        // sign, so the range test below skips it too.
        const int code = display[i] == '\\' ? CDurevaDC::ParseGlyphEscape(display, i) : -1;
        if (code < kFirstChordSign || code > kLastChordSign) {
            continue;
        }
        // Skipped when a sign opens the text or directly follows another sign, so no empty piece
        // is made.
        if (i > from) {
            pieces.push_back({display.substr(from, i - from), kAccidentalScale});
        }
        pieces.push_back({display.substr(i, 4), kChordSignScale});
        from = i + 4;
        // An escape is four characters long. Adding three here and one in the loop header lands on
        // the character after it.
        i += 3;
    }
    if (from < display.size()) {
        pieces.push_back({display.substr(from), kAccidentalScale});
    }
    return pieces;
}

// Measures the pieces (device units, the first starting at 0 on the baseline 0): the
// rectangle of them all and each one's width.
RECT MeasurePieces(CDurevaDC* pDC, const std::vector<DisplayPiece>& pieces, int nFont,
                   int nGlyphSize, std::vector<int>* pWidths) {
    // Starting from zero keeps the baseline inside the rectangle: top is at most 0 and bottom at
    // least 0, even with no pieces.
    RECT all{0, 0, 0, 0};
    for (const DisplayPiece& piece : pieces) {
        RECT r{0, 0, 0, 0};
        // Each piece is measured from x 0, so only its width matters. The widths add up in
        // all.right, and Draw uses the same widths to advance, which keeps the drawn name as wide
        // as its rectangle.
        pDC->MeasureTextLine(piece.text, 0, 0, nFont, nGlyphSize, piece.nScale, r);
        all.top = std::min(all.top, r.top);
        all.bottom = std::max(all.bottom, r.bottom);
        all.right += r.right - r.left;
        if (pWidths != nullptr) {
            pWidths->push_back(r.right - r.left);
        }
    }
    return all;
}

} // namespace

void CChordName::Draw(CDurevaDC* pDC) {
    DWORD flags = GetFlags();
    std::string display;
    GetDisplayText(display);
    const int nFont = GetGdiFont();
    // An empty text, a hidden cell, a score with no staff arrangement or a missing font draws
    // nothing. The font test comes before any measuring because the pieces are measured with that
    // font.
    if ((flags & kNotationHiddenMask) != 0 || display.empty() || GetStaffArrangement() == nullptr ||
        nFont < 0) {
        return;
    }
    // The selection is a screen matter, so its flag is dropped from the local copy when printing.
    // The cell's own flags stay as they are.
    if ((flags & kNotationSelected) != 0 && pDC->GetDC()->IsPrinting()) {
        flags &= ~static_cast<DWORD>(kNotationSelected);
    }
    const int nGlyphSize = GlyphSizeOf(this, pDC);
    const std::vector<DisplayPiece> pieces = DisplayPieces(display);
    std::vector<int> widths;
    const RECT r = MeasurePieces(pDC, pieces, nFont, nGlyphSize, &widths);
    CDC* pDevice = pDC->GetDC();
    // Text is painted without a filled background, so staff lines and neighbours show through. The
    // old mode is put back below because the device context is shared with other drawing.
    const int nOldMode = pDevice->SetBkMode(TRANSPARENT);
    // The name is centred on the cell's origin: a width of 50 starts 25 device units to its left.
    // GetTextRect halves the width in the same way, and the two must stay alike for hit areas to
    // match the drawing.
    int x = pDC->ScaleX(0) - (r.right - r.left) / 2;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        pDC->DrawTextLine(pieces[i].text, x, pDC->ScaleY(0), nFont, nGlyphSize, pieces[i].nScale,
                          flags);
        x += widths[i];
    }
    pDevice->SetBkMode(nOldMode);
}

void CChordName::GetTextRect(CDurevaDC* pDC, RECT* pOut) const {
    // INT_MIN in the left edge marks the cached rectangle as not yet computed. Whatever changes
    // the text or font has to reset it, or the old rectangle keeps being returned.
    if (m_textRect.left != INT_MIN) {
        *pOut = m_textRect;
        return;
    }
    const int nFont = GetGdiFont();
    // The empty rectangle is returned without being cached, so a later call that has a context and
    // a font can still compute the real one.
    if (GetStaffArrangement() == nullptr || nFont < 0 || pDC == nullptr) {
        *pOut = RECT{0, 0, 0, 0};
        return;
    }
    std::string display;
    GetDisplayText(display);
    RECT r = MeasurePieces(pDC, DisplayPieces(display), nFont, GlyphSizeOf(this, pDC), nullptr);
    // Makes the rectangle reach at least one unit above the baseline while keeping its height. A
    // text with no extent goes from top 0 and bottom 0 to -1 and -1.
    if (r.top > -1) {
        const LONG h = r.bottom - r.top;
        r.top = -1;
        r.bottom = r.top + h;
    }
    // The left edge is 0 here, so the shift centres the rectangle: a width of 51 becomes -25 to
    // 26.
    const LONG nHalf = (r.right - r.left) / 2;
    r.left -= nHalf;
    r.right -= nHalf;
    // Measuring was done in device units. The rectangle is converted back before it is cached, so
    // the cache holds unscaled values.
    pDC->UnscaleRect(r);
    m_textRect = r;
    *pOut = r;
}

namespace {

// The remainder of a negative number is negative in C++, so 7 is added before the second
// remainder: -1 gives 6, not -1.
int FloorMod7(int v) {
    return ((v % 7) + 7) % 7;
}

// A note head's letter (0 A .. 6 G) and the accidental code of its pitch against it.
bool WrittenNoteOf(const CNoteHead* pHead, int& nLetter, int& nAccidental) {
    // Semitones above C of the natural letters, in the order A to G used by nLetter.
    static constexpr int kLetterPitchClass[7] = {9, 11, 0, 2, 4, 5, 7};
    const CChord* pChord = pHead->GetChord();
    const CMeasure* pMeasure = pChord != nullptr ? pChord->GetMeasure() : nullptr;
    if (pMeasure == nullptr) {
        return false;
    }
    // The clef turns a staff position into a step count in which 0 is a C. Adding 2 moves that to
    // the A-based index, so 0 gives 2 (C) and -2 gives 0 (A).
    nLetter = FloorMod7(GetStaffPositionForClef(pHead->GetStaffPosition(), pMeasure->GetClef()) + 2);
    // The distance from the natural letter is folded into -5 to 6, so spellings across the octave
    // come out right. Pitch 60 written as B gives 49, then 1, a sharp; pitch 59 written as C gives
    // 11, then -1, a flat.
    int diff = ((pHead->GetPitch() - kLetterPitchClass[nLetter]) % 12 + 12) % 12;
    if (diff > 6) {
        diff -= 12;
    }
    switch (diff) {
    case -2: nAccidental = kChordAccidentalDoubleFlat; break;
    case -1: nAccidental = kChordAccidentalFlat; break;
    case 0: nAccidental = kChordAccidentalNone; break;
    case 1: nAccidental = kChordAccidentalSharp; break;
    case 2: nAccidental = kChordAccidentalDoubleSharp; break;
    // More than two semitones from its letter, the note has no accidental code. The caller then
    // counts it as no chord tone.
    default: return false;
    }
    return true;
}

// The cast is unchecked: a chord-name record is taken to be owned by a track measure slice, so it
// must not be called for a record outside one.
CTrackMeasureSlice* SliceOf(const CEngraveChordName* p) {
    return static_cast<CTrackMeasureSlice*>(p->GetOwner());
}

// Zero-based from A, matching the letters of WrittenNoteOf. A blank or other character gives -1,
// which equals no written letter.
int LetterIndex(char letter) {
    return letter >= 'A' && letter <= 'G' ? letter - 'A' : -1;
}

int AccidentalCodeOf(char accidental) {
    return accidental == '#' ? kChordAccidentalSharp
           : accidental == 'b' ? kChordAccidentalFlat
                               : kChordAccidentalNone;
}

} // namespace

// Compares the note as written, not just as sounding, so a B flat and an A sharp of the same pitch
// can differ as members of the chord. A null head, or one whose spelling cannot be told, is not a
// chord tone.
bool CChordName::IsChordTone(const CNoteHead* pHead, int nRootLetter, int nRootAccidental,
                             int nTriad, int nExtension) {
    int nLetter = 0;
    int nAccidental = 0;
    return pHead != nullptr && WrittenNoteOf(pHead, nLetter, nAccidental) &&
           IsChordToneOf(nLetter, nAccidental, nRootLetter, nRootAccidental, nTriad, nExtension);
}

void CChordName::RespellRoot(CUndoManager* pUndo, CEngraveChordName* pRecord,
                             const CLocation& spanEnd, CConductor* pConductor,
                             const std::vector<CEngraveNote*>& notes,
                             CChordNameDisplayOptions* pScratch) {
    // 1.
    int nPc = 0;
    char root = ' ';
    char rootAcc = ' ';
    char bass = ' ';
    char bassAcc = ' ';
    int nTriad = 0;
    int nExtension = 0;
    // A text that does not parse as a chord name is left exactly as it stands. The scratch options
    // take part in the parsing here and in the formatting below, so the caller must pass a valid
    // object.
    if (pRecord == nullptr || !ParseChordName(pRecord->GetText(), nPc, root, rootAcc, bass,
                                              bassAcc, nTriad, nExtension, pScratch)) {
        return;
    }
    // A kept record holds on to its root spelling. Its text is still formatted again in step 3,
    // but it is not marked in step 4.
    const bool bMayRespell = pRecord->m_nKept == 0;
    // 2. The two spellings of the root's pitch, weighed by the notes under the chord name.
    if (bMayRespell && rootAcc != ' ' && pConductor != nullptr) {
        // The spelling that is already there stays one candidate and the other is derived from it.
        // A sharp moves one letter up: A sharp gives B flat, G sharp wraps to A flat, and E sharp
        // gives plain F.
        char sharpLetter = root;
        char sharpAcc = '#';
        char flatLetter = root;
        char flatAcc = 'b';
        if (rootAcc == '#') {
            flatLetter = root == 'G' ? 'A' : static_cast<char>(root + 1);
            // E sharp and B sharp are F and C: no flat spelling of another pitch.
            if (root == 'E' || root == 'B') {
                flatAcc = ' ';
            }
        } else {
            // A flat moves one letter down: B flat gives A sharp and A flat wraps to G sharp. C
            // flat and F flat give plain B and E, as only a semitone separates those letters.
            sharpLetter = root == 'A' ? 'G' : static_cast<char>(root - 1);
            if (sharpLetter == 'E' || sharpLetter == 'B') {
                sharpAcc = ' ';
            }
        }
        CLocation at;
        SliceOf(pRecord)->GetLocation(at);
        const int nStart = pConductor->GetAbsoluteTicks(at);
        const int nEnd = pConductor->GetAbsoluteTicks(spanEnd);
        long long nSharp = 0;
        long long nFlat = 0;
        for (CEngraveNote* n : notes) {
            const CLocation noteAt = n->GetLocation();
            // Only notes starting inside the span count, its start included and its end not. The
            // note head is needed because the spelling is read from its staff position.
            if (noteAt < at || !(noteAt < spanEnd) || n->GetNoteHead() == nullptr) {
                continue;
            }
            // The note weighs what it sounds under the chord name.
            const int nFrom = std::max(nStart, pConductor->GetAbsoluteTicks(noteAt));
            const int nTo = std::min(nEnd, pConductor->GetAbsoluteTicks(n->GetRelease()));
            // Ticks within the span, at least 1 so that a note of no length still has a say. In a
            // span from 0 to 960, a note from 480 to 1440 weighs 480.
            const long long w = std::max(1, nTo - nFrom);
            // The two tests are independent: a note that belongs to the chord under both spellings
            // adds to both sums and does not tip the choice.
            if (IsChordTone(n->GetNoteHead(), LetterIndex(flatLetter), AccidentalCodeOf(flatAcc),
                            nTriad, nExtension)) {
                nFlat += w;
            }
            if (IsChordTone(n->GetNoteHead(), LetterIndex(sharpLetter),
                            AccidentalCodeOf(sharpAcc), nTriad, nExtension)) {
                nSharp += w;
            }
        }
        // The sharp side must weigh strictly more. On equal weights, or with no notes at all, the
        // flat side wins, so A sharp becomes B flat.
        if (nSharp > nFlat) {
            root = sharpLetter;
            rootAcc = sharpAcc;
        } else {
            root = flatLetter;
            rootAcc = flatAcc;
        }
    }
    // 3.
    std::string text;
    FormatChordName(text, root, rootAcc, bass, bassAcc, nTriad, nExtension, *pScratch);
    // The bass was passed through as parsed; only the root can have changed its spelling. An
    // unchanged text is not written again.
    if (text != pRecord->GetText()) {
        pRecord->SetText(pUndo, text);
    }
    // 4.
    if (bMayRespell) {
        pRecord->SetValue(pUndo, 1);
    }
}

namespace {

// The slice of ordinary time next to (or before) the slice, crossing into the neighbour
// measures' columns; null at either end of the score.
CVerticalSlice* NeighbourSlice(CScore* pScore, CVerticalSlice* pSlice, bool bForward) {
    // The measure column that holds the slice is the starting point; a slice outside any column
    // has no neighbours to look for.
    CVerticalMeasure* pColumn = pSlice->GetVerticalMeasure();
    if (pColumn == nullptr) {
        return nullptr;
    }
    int i = 0;
    while (i < pColumn->GetSliceCount() && pColumn->GetSlice(i) != pSlice) {
        ++i;
    }
    for (;;) {
        i += bForward ? 1 : -1;
        // Stepping off either end of a column enters the next or previous one, at its first or
        // last slice. A loop is needed because a column without slices sends the search on to the
        // one after it.
        while (i < 0 || i >= pColumn->GetSliceCount()) {
            const int m = pColumn->GetMeasureNumber() + (bForward ? 1 : -1);
            pColumn = m >= 0 ? pScore->FindVerticalMeasure(m) : nullptr;
            if (pColumn == nullptr) {
                return nullptr;
            }
            i = bForward ? 0 : pColumn->GetSliceCount() - 1;
        }
        CVerticalSlice* p = pColumn->GetSlice(i);
        // Slices of other than ordinary time are passed over, and the search goes on from there,
        // possibly into further measures.
        if (p->GetTime().IsOrdinary()) {
            return p;
        }
    }
}

} // namespace

bool CChordName::CopyToNeighbourSlice(bool bForward) {
    CScore* pScore = GetScore();
    CVerticalSlice* pSlice = GetSlice();
    CVerticalSlice* pNext =
        pScore != nullptr && pSlice != nullptr ? NeighbourSlice(pScore, pSlice, bForward) : nullptr;
    if (pNext == nullptr) {
        return false;
    }
    const CLocation at(pNext->GetVerticalMeasure()->GetMeasureNumber(), pNext->GetTime());
    // An existing chord name at the target is left alone. The test is needed because AddChordName
    // would return that name, and its text would then be overwritten.
    if (FindChordNameAt(pScore, at) != nullptr) {
        return false;
    }
    // The text is copied before the selection and the score are changed.
    const std::string text = GetTextPointer();
    pScore->ClearSelection(FALSE);
    CChordName* pName = AddChordName(pScore, at, true);
    if (pName == nullptr) {
        return false;
    }
    pName->SetText(text);
    // The selection moves to the copy: AddChordName selects the new name, and this one is taken
    // out.
    pScore->Deselect(this);
    return true;
}

CChordName* AddChordName(CScore* pScore, const CLocation& location, bool bRespelled) {
    CConductor* pConductor = pScore->GetConductor();
    // Places outside the conductor's measures, or with no staff track to carry the cell, are
    // refused before anything is created.
    if (pConductor == nullptr || location.m_nMeasure < 0 ||
        location.m_nMeasure >= pConductor->GetMeasureCount() ||
        CTempo::FindStaffTrack(pScore, location.m_nMeasure) == nullptr) {
        return nullptr;
    }
    CSong* pSong = pScore->GetSong();
    CUndoManager* pUndo = pSong != nullptr ? pSong->GetRecordingManager() : nullptr;
    // A name already at the location is reused, so asking twice does not stack two cells. Its
    // respelled mark is still set to the value asked for, and it is selected like a new one.
    CChordName* pName = FindChordNameAt(pScore, location);
    if (pName == nullptr) {
        pName = new CChordName(pUndo, pScore, pConductor, location.m_nMeasure, location.m_offset,
                               nullptr);
    }
    pName->SetRespelled(pUndo, bRespelled ? 1 : 0);
    pScore->SelectIfAllowed(pName);
    return pName;
}

CChordName* FindChordNameNear(CScore* pScore, CTrack* pTrack, int nMeasure,
                              const TIMEVALUE& time) {
    // The search is limited by the chord names' row and by their runtime class; the static cast
    // relies on the latter.
    return static_cast<CChordName*>(CTextCell::FindTextCell(
        pScore, pTrack, nMeasure, time, CChordName::kRow, RUNTIME_CLASS(CChordName)));
}

CChordName* FindChordNameAt(CScore* pScore, const CLocation& location) {
    CTrack* pTrack = CTempo::FindStaffTrack(pScore, location.m_nMeasure);
    return pTrack != nullptr
               ? FindChordNameNear(pScore, pTrack, location.m_nMeasure, location.m_offset)
               : nullptr;
}

CChordName* FindNextChordNamePosition(CScore* pScore, const CLocation& from, bool bForward,
                                      bool bCreate, const CLocation& limit) {
    // Shared by the exits that reach the limit or cannot place the start. Unless creation is asked
    // for, they answer null.
    auto atLimit = [&]() { return bCreate ? AddChordName(pScore, limit, false) : nullptr; };
    CVerticalMeasure* pColumn = pScore->FindVerticalMeasure(from.m_nMeasure);
    // The starting slice is made when it does not exist yet, so that the search has a place to
    // start in the page's list.
    CVerticalSlice* pStart =
        pColumn != nullptr ? pColumn->FindOrCreateSlice(from.m_offset, TRUE) : nullptr;
    if (pStart == nullptr) {
        return atLimit();
    }
    CPage* pPage = static_cast<CPage*>(pStart->FindAncestor(RUNTIME_CLASS(CPage)));
    QV_ASSERT(pPage != nullptr);
    std::vector<CVerticalSlice*> slices = SlicesOfPage(pPage);
    const int nFurther = pPage->GetIndex() + (bForward ? 1 : -1);
    // The search covers the start's page and one more page in the direction of travel. Page index
    // -1 is not looked up.
    if (CPage* pOther = nFurther >= 0 ? pScore->GetPage(nFurther) : nullptr) {
        const std::vector<CVerticalSlice*> more = SlicesOfPage(pOther);
        // The further page goes after or before the first, which keeps the list in score order.
        // Going back, this shifts the start's index, so it is looked up only afterwards.
        slices.insert(bForward ? slices.end() : slices.begin(), more.begin(), more.end());
    }
    const auto it = std::find(slices.begin(), slices.end(), pStart);
    if (it == slices.end()) {
        return atLimit();
    }
    const std::ptrdiff_t nStart = it - slices.begin();
    for (std::ptrdiff_t i = nStart + (bForward ? 1 : -1);
         i >= 0 && i < static_cast<std::ptrdiff_t>(slices.size()); i += bForward ? 1 : -1) {
        CVerticalSlice* p = slices[static_cast<std::size_t>(i)];
        if (!p->GetTime().IsOrdinary()) {
            continue;
        }
        const CLocation at(p->GetVerticalMeasure()->GetMeasureNumber(), p->GetTime());
        // Forward, the limit itself already ends the search; backward, a slice at the limit is
        // still examined and only an earlier one ends it.
        if (bForward ? !(at < limit) : at < limit) {
            return atLimit();
        }
        if (CChordName* pName = FindChordNameAt(pScore, at)) {
            return pName;
        }
    }
    // The slices ran out before the limit was passed. Nothing is created in this case, even with
    // bCreate.
    return nullptr;
}

namespace {

// The chord-name records of a conductor measure in slice order.
std::vector<CEngraveChordName*> ChordNamesOfMeasure(const CConductor* pConductor, int nMeasure) {
    std::vector<CEngraveChordName*> names;
    CTrackMeasure* pMeasure =
        const_cast<CConductor*>(pConductor)->GetMeasure(nMeasure, nullptr, false);
    if (pMeasure == nullptr) {
        return names;
    }
    for (CTrackMeasureSlice* s = pMeasure->GetEarliestSlice(); s != nullptr; s = s->GetLater()) {
        // With a null undo manager and false, this only looks the record up, so listing names
        // leaves slices without one unchanged.
        if (CEngraveChordName* p = s->GetOrCreateEngraveChordName(nullptr, false)) {
            names.push_back(p);
        }
    }
    return names;
}

} // namespace

void DeleteChordNames(CScore* pScore, CUndoManager* pUndo, int nFirst, int nLast) {
    CConductor* pConductor = pScore->GetConductor();
    if (pConductor == nullptr) {
        return;
    }
    // A negative or too large last measure means through to the end of the score, so 0 and -1
    // delete every chord name.
    if (nLast < 0 || nLast >= pConductor->GetMeasureCount()) {
        nLast = pConductor->GetMeasureCount() - 1;
    }
    for (int m = std::max(nFirst, 0); m <= nLast; ++m) {
        CSystem* pSystem = pScore->FindSystemForMeasure(m);
        CStaff* pStaff = pSystem != nullptr && pSystem->GetStaffCount() > 0
                             ? pSystem->GetTopStaff(TRUE)
                             : nullptr;
        CMeasure* pMeasure = pStaff != nullptr ? pStaff->GetMeasure(m) : nullptr;
        if (pMeasure != nullptr) {
            // The row is copied first because deleting a cell changes the chain that m_pNextInRow
            // follows.
            std::vector<CCell*> cells;
            for (CCell* c = pMeasure->GetFirstCell(CChordName::kRow); c != nullptr;
                 c = c->m_pNextInRow) {
                cells.push_back(c);
            }
            for (CCell* c : cells) {
                c->Delete(TRUE, TRUE, FALSE, TRUE);
            }
        }
        // The list is read after the cells are gone, so it takes in the records that are left,
        // including those in measures with no engraved cell.
        for (CEngraveChordName* p : ChordNamesOfMeasure(pConductor, m)) {
            p->Delete(pUndo, true);
        }
    }
}

void RespellChordNames(CScore* pScore, CUndoManager* pUndo, int nFirst, int nLast) {
    CConductor* pConductor = pScore->GetConductor();
    CSong* pSong = pScore->GetSong();
    if (pConductor == nullptr || pSong == nullptr) {
        return;
    }
    // Here a negative last measure leaves the loop empty, unlike in DeleteChordNames.
    nLast = std::min(nLast, pConductor->GetMeasureCount() - 1);
    // One options object, filled from the song, serves every name in the range.
    CChordNameDisplayOptions scratch;
    pSong->GetChordNameDisplayOptions(scratch);
    const CStaffArrangement* pArrangement = pSong->GetStaffArrangement();
    std::vector<CEngraveNote*> notes;
    const CLocation rangeEnd(nLast + 1, g_tvZero);
    for (int m = std::max(nFirst, 0); m <= nLast; ++m) {
        const std::vector<CEngraveChordName*> names = ChordNamesOfMeasure(pConductor, m);
        // Notes are gathered only for measures that have names, once per measure for all of its
        // names.
        if (names.empty()) {
            continue;
        }
        notes.clear();
        if (pArrangement != nullptr) {
            POSITION pos = nullptr;
            for (CStaffDescription* p = pArrangement->GetFirstStaff(pos); p != nullptr;
                 p = pArrangement->GetNextStaff(pos)) {
                CTrack* pTrack = p->GetTrack();
                // Hidden staves, drum tracks and the conductor are left out of the weighing of
                // root spellings.
                if (!p->IsHidden() && pTrack != nullptr && !pTrack->IsDrum() &&
                    !pTrack->IsConductor()) {
                    pTrack->CollectNotesInRange(CLocation(m, g_tvZero), CLocation(m + 1, g_tvZero),
                                                notes);
                }
            }
        }
        for (std::size_t i = 0; i < names.size(); ++i) {
            CLocation end = rangeEnd;
            // A name's span ends where the next name of its measure starts, so each note is
            // weighed for the name it starts under.
            if (i + 1 < names.size()) {
                SliceOf(names[i + 1])->GetLocation(end);
            }
            CChordName::RespellRoot(pUndo, names[i], end, pConductor, notes, &scratch);
        }
    }
}

bool HasChordNames(const CConductor* pConductor) {
    // A null conductor fails the loop condition at once and gives false. The scan stops at the
    // first measure that has a name.
    for (int m = 0; pConductor != nullptr && m < pConductor->GetMeasureCount(); ++m) {
        if (!ChordNamesOfMeasure(pConductor, m).empty()) {
            return true;
        }
    }
    return false;
}

} // namespace QV
