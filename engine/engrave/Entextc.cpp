/*
 * Holds text at one slice of a track measure: lyrics, spellings, chord names and tempo marks. The
 * slice and track entry points find or make a cell through GetOrCreateTextCell, and the cell's
 * constructor puts it into the slice. Clone builds the copy in the same way, then brings over the
 * text and a translated font index. A lyric keeps its verses as lines of one string, and the
 * helpers at the top turn a verse number, counted from 0, into a range of characters.
 */
#include "engine/engrave/Entextc.h"

#include "engine/song/Staffarr.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/music/ArchiveHelpers.h"
#include "engine/song/music/Utility.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"
#include "platform/core/Archive.h"

namespace QV {

namespace {

// The length of the line end at pos (a pair counts as one), 0 when there is none.
size_t LyricLineEndLength(const std::string& text, size_t pos) {
    if (pos >= text.size() || (text[pos] != '\r' && text[pos] != '\n')) {
        return 0;
    }
    // Two line end characters make a pair when they differ. CR LF gives 2, but LF LF gives 1 each
    // time, which keeps the empty verse between them.
    if (pos + 1 < text.size() && (text[pos + 1] == '\r' || text[pos + 1] == '\n') &&
        text[pos + 1] != text[pos]) {
        return 2;
    }
    return 1;
}

// The start of the verse, or npos when the text has fewer verses.
size_t LyricVerseStart(const std::string& text, int nVerse) {
    size_t pos = 0;
    // Passes one line end per verse. In "la\r\nle\nli" verse 2 starts at 7: the pair at 2 leads to
    // 4, and the LF at 6 leads to 7.
    for (int i = 0; i < nVerse; ++i) {
        while (pos < text.size() && LyricLineEndLength(text, pos) == 0) {
            ++pos;
        }
        // The text ran out before a line end, so the verse does not exist. After a final line end
        // the result is the text's size instead, which stands for an existing, empty verse.
        if (pos >= text.size()) {
            return std::string::npos;
        }
        pos += LyricLineEndLength(text, pos);
    }
    return pos;
}

// The end lies before the line break, so replacing a verse leaves its break in place.
size_t LyricVerseEnd(const std::string& text, size_t start) {
    size_t pos = start;
    while (pos < text.size() && text[pos] != '\r' && text[pos] != '\n') {
        ++pos;
    }
    return pos;
}

// Gives null for a null slice, or when the slice has no such cell and bCreate is false. An
// existing cell is returned as it is, whatever bCreate says.
template <class T>
T* GetOrCreateTextCell(CTrackMeasureSlice* pSlice, CUndoManager* pUndo, bool bCreate) {
    if (pSlice == nullptr) {
        return nullptr;
    }
    auto* pFound = static_cast<T*>(pSlice->FindEngravingOfClass(RUNTIME_CLASS(T)));
    if (pFound == nullptr && bCreate) {
        auto* pNew = new T(pUndo, pSlice);
        // The constructor has already added the cell to the slice, so a second search must find
        // that same object.
        pFound = static_cast<T*>(pSlice->FindEngravingOfClass(RUNTIME_CLASS(T)));
        QV_ASSERT(pFound == pNew);
    }
    return pFound;
}

} // namespace

// Uses the same line end rule as LyricVerseStart, so verses 0 to n - 1 can be found. Empty text
// has one verse; "a\r\nb\n" has three, the last one empty.
int CountLyricVerses(const std::string& text) {
    int n = 1;
    for (size_t pos = 0; pos < text.size();) {
        const size_t nEnd = LyricLineEndLength(text, pos);
        if (nEnd != 0) {
            ++n;
            pos += nEnd;
        } else {
            ++pos;
        }
    }
    return n;
}

// ---- CEngraveTextCell

IMPLEMENT_SERIAL(CEngraveTextCell, CTrackMeasureSliceEngrave, 513 | VERSIONABLE_SCHEMA)

CEngraveTextCell::CEngraveTextCell(CUndoManager* pUndo, CTrackMeasureSlice* pSlice)
    : CTrackMeasureSliceEngrave(pUndo) {
    m_pOwner = pSlice;
    pSlice->AddEngraving(pUndo, this);
    // Comes last, when the cell has its owner and stands in the slice.
    SetNeedsEngraving();
}

void CEngraveTextCell::Serialize(CArchive& ar) {
    const int nSchema = GetEngraveRecordSchema(ar);
    CTrackMeasureSliceEngrave::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_text << static_cast<WORD>(m_nFontIndex);
        return;
    }
    ar >> m_text;
    m_nFontIndex = ReadInt16(ar);
    // "a\nb" becomes "a\r\nb". The pair still counts as one line end, so the verse numbers stay
    // the same.
    if (nSchema < 478) {
        std::string text;
        for (char ch : m_text) {
            if (ch == '\n') {
                text += '\r';
            }
            text += ch;
        }
        m_text = text;
    }
}

void CEngraveTextCell::SetText(CUndoManager* pUndo, const std::string& text) {
    SaveUndoState(pUndo);
    m_text = text;
}

// Records no undo state. The callers are the Clone methods, which pass a cell they have just made;
// a cell already in use would need its state saved first.
void CEngraveTextCell::CopyTextFrom(CUndoManager* pUndo, const CEngraveTextCell& source) {
    m_text = source.m_text;
    m_nFontIndex = TranslateFontIndex(pUndo, &source, source.m_nFontIndex);
}

// Supplies the two undo methods declared in the header. They cover the text and font index, not
// the notation pointer.
IMPLEMENT_UNDO_STATE(CEngraveTextCell, CEngrave, CEngraveTextCellUndoSnapshot)

// ---- CEngraveLyric

IMPLEMENT_SERIAL(CEngraveLyric, CEngraveTextCell, 513 | VERSIONABLE_SCHEMA)

CEngraveLyric::CEngraveLyric(CUndoManager* pUndo, CTrackMeasureSlice* pSlice)
    : CEngraveTextCell(pUndo, pSlice) {}

// The constructor already puts the copy into pSlice, so the caller must not add it again.
CTrackMeasureSliceEngrave* CEngraveLyric::Clone(CUndoManager* pUndo,
                                                CTrackMeasureSlice* pSlice) const {
    auto* p = new CEngraveLyric(pUndo, pSlice);
    p->CopyTextFrom(pUndo, *this);
    return p;
}

// The filter or the staff can hide lyrics, and a null pointer for either hides nothing. Spellings
// and chord names ask the filter alone.
bool CEngraveLyric::IsHiddenBy(const CStaffDescription* pStaff,
                               const CEngravingFilter* pFilter) const {
    return (pFilter != nullptr && pFilter->m_bHideLyrics != 0) ||
           (pStaff != nullptr && pStaff->IsHideLyrics());
}

int CEngraveLyric::GetVerseCount() const {
    return CountLyricVerses(m_text);
}

// A missing verse and an empty one both give an empty string; GetVerseCount tells them apart.
void CEngraveLyric::GetVerseText(int nVerse, std::string& text) const {
    const size_t start = LyricVerseStart(m_text, nVerse);
    text = start == std::string::npos ? std::string()
                                      : m_text.substr(start, LyricVerseEnd(m_text, start) - start);
}

void CEngraveLyric::SetVerseText(CUndoManager* pUndo, int nVerse, const std::string& text) {
    PrepareChange(pUndo);
    std::string full = m_text;
    // Tests again after each LF instead of counting, because an LF added after a final CR merges
    // with it into one line end. For verse 2, "la" grows to "la\n\n" and the new text goes in at
    // 4.
    while (LyricVerseStart(full, nVerse) == std::string::npos) {
        full += '\n';
    }
    const size_t start = LyricVerseStart(full, nVerse);
    const size_t end = LyricVerseEnd(full, start);
    // The text goes in as given, so a line break inside it would start another verse and shift the
    // later ones.
    m_text = full.substr(0, start) + text + full.substr(end);
}

void CEngraveLyric::CopyVerseText(CUndoManager* pUndo, const std::string& sourceText,
                                  int nSourceVerse, int nTargetVerse) {
    PrepareChange(pUndo);
    std::string line;
    // The line is taken out before m_text changes, so the source may be this lyric's own text.
    GetTextLine(sourceText, nSourceVerse, line);
    SplitString(m_text, nTargetVerse, line);
    // Empty verses at the end disappear here and the verse count can fall, whereas SetVerseText
    // keeps them.
    TrimTrailingLineBreaks(m_text);
}

void CEngraveLyric::CopyVerseFrom(CUndoManager* pUndo, const CEngraveLyric* pSource,
                                  int nSourceVerse, int nTargetVerse) {
    CopyVerseText(pUndo, pSource->m_text, nSourceVerse, nTargetVerse);
}

bool CEngraveLyric::DeleteIfBlank(CUndoManager* pUndo) {
    // Empty text counts as blank, but a tab does not. After a true result the lyric has been
    // through Delete, so the caller should stop using it.
    if (m_text.find_first_not_of(" \r\n") != std::string::npos) {
        return false;
    }
    Delete(pUndo, true);
    return true;
}

CEngraveLyric* CTrackMeasureSlice::GetOrCreateEngraveLyric(CUndoManager* pUndo, bool bCreate) {
    return GetOrCreateTextCell<CEngraveLyric>(this, pUndo, bCreate);
}


// ---- CEngraveSpelling

IMPLEMENT_SERIAL(CEngraveSpelling, CEngraveTextCell, 513 | VERSIONABLE_SCHEMA)

CEngraveSpelling::CEngraveSpelling(CUndoManager* pUndo, CTrackMeasureSlice* pSlice)
    : CEngraveTextCell(pUndo, pSlice) {}

CTrackMeasureSliceEngrave* CEngraveSpelling::Clone(CUndoManager* pUndo,
                                                   CTrackMeasureSlice* pSlice) const {
    auto* p = new CEngraveSpelling(pUndo, pSlice);
    p->CopyTextFrom(pUndo, *this);
    return p;
}

bool CEngraveSpelling::IsHiddenBy(const CStaffDescription*, const CEngravingFilter* pFilter) const {
    return pFilter != nullptr && pFilter->m_bHideSpellings != 0;
}

CEngraveSpelling* CTrackMeasureSlice::GetOrCreateEngraveSpelling(CUndoManager* pUndo, bool bCreate) {
    return GetOrCreateTextCell<CEngraveSpelling>(this, pUndo, bCreate);
}

CEngraveSpelling* CTrack::GetOrCreateEngraveSpelling(int nMeasure, const TIMEVALUE& time, CUndoManager* pUndo,
                                bool bCreate) {
    // Without bCreate a missing slice or a missing cell gives null. The last argument is false
    // here but true for chord names and tempo marks.
    CTrackMeasureSlice* pSlice = GetSliceAt(nMeasure, time, pUndo, bCreate, false);
    return pSlice != nullptr ? pSlice->GetOrCreateEngraveSpelling(pUndo, bCreate) : nullptr;
}

// ---- CEngraveChordName

IMPLEMENT_SERIAL(CEngraveChordName, CEngraveTextCell, 513 | VERSIONABLE_SCHEMA)

CEngraveChordName::CEngraveChordName(CUndoManager* pUndo, CTrackMeasureSlice* pSlice)
    : CEngraveTextCell(pUndo, pSlice), CEngraveChordNameUndoState{0, -1} {}

CTrackMeasureSliceEngrave* CEngraveChordName::Clone(CUndoManager* pUndo,
                                                    CTrackMeasureSlice* pSlice) const {
    // A copy keeps the spelling it has: its kept flag is the source's.
    auto* p = new CEngraveChordName(pUndo, pSlice);
    p->CopyTextFrom(pUndo, *this);
    // Both values replace the 0 and -1 that the constructor set.
    p->m_nKept = m_nKept;
    p->m_nTemplate = m_nTemplate;
    return p;
}

bool CEngraveChordName::IsHiddenBy(const CStaffDescription*,
                                   const CEngravingFilter* pFilter) const {
    return pFilter != nullptr && pFilter->m_bHideChordNames != 0;
}

// A value of 0 lets the engraving run respell the root. The flag is not written to the file, so a
// chord name that is read starts at 1.
void CEngraveChordName::SetValue(CUndoManager* pUndo, int nValue) {
    SaveUndoState(pUndo);
    m_nKept = nValue;
}

void CEngraveChordName::SetTemplate(CUndoManager* pUndo, int nTemplate) {
    SaveUndoState(pUndo);
    m_nTemplate = nTemplate;
}

CEngraveChordName* CTrackMeasureSlice::GetOrCreateEngraveChordName(CUndoManager* pUndo, bool bCreate) {
    return GetOrCreateTextCell<CEngraveChordName>(this, pUndo, bCreate);
}

CEngraveChordName* CTrack::GetOrCreateEngraveChordName(int nMeasure, const TIMEVALUE& time, CUndoManager* pUndo,
                                bool bCreate) {
    CTrackMeasureSlice* pSlice = GetSliceAt(nMeasure, time, pUndo, bCreate, true);
    return pSlice != nullptr ? pSlice->GetOrCreateEngraveChordName(pUndo, bCreate) : nullptr;
}

// Builds on the text cell's snapshot, so one undo step restores the text and font index together
// with the kept flag and template.
IMPLEMENT_UNDO_STATE(CEngraveChordName, CEngraveTextCell, CEngraveChordNameUndoSnapshot)

// ---- CEngraveTempo

IMPLEMENT_SERIAL(CEngraveTempo, CEngraveTextCell, 513 | VERSIONABLE_SCHEMA)

CEngraveTempo::CEngraveTempo(CUndoManager* pUndo, CTrackMeasureSlice* pSlice)
    : CEngraveTextCell(pUndo, pSlice) {}

// A tempo mark adds no fields to the text cell, so CopyTextFrom completes the copy and the
// inherited undo methods are enough.
CTrackMeasureSliceEngrave* CEngraveTempo::Clone(CUndoManager* pUndo,
                                                CTrackMeasureSlice* pSlice) const {
    auto* p = new CEngraveTempo(pUndo, pSlice);
    p->CopyTextFrom(pUndo, *this);
    return p;
}

CEngraveTempo* CTrackMeasureSlice::GetOrCreateEngraveTempo(CUndoManager* pUndo, bool bCreate) {
    return GetOrCreateTextCell<CEngraveTempo>(this, pUndo, bCreate);
}

CEngraveTempo* CTrack::GetOrCreateEngraveTempo(int nMeasure, const TIMEVALUE& time, CUndoManager* pUndo,
                                bool bCreate) {
    CTrackMeasureSlice* pSlice = GetSliceAt(nMeasure, time, pUndo, bCreate, true);
    return pSlice != nullptr ? pSlice->GetOrCreateEngraveTempo(pUndo, bCreate) : nullptr;
}

} // namespace QV
