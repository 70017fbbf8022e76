/*
 * Keeps the staff arrangements of a song: ordered lists of staves, each staff tied to a track and
 * carrying its own play, solo and hidden state, together with page layout and font settings.
 * Setters save undo state first, then change the field, then tell the song, conductor or track
 * what has to be laid out or engraved again. SyncWithTrackList on the list brings the arrangements
 * into line with the track list, adding and dropping staves and removing arrangements that show
 * nothing. Playing flags on a staff reach its track only through UpdateTrackMuting. Loading
 * branches on the object schema, while storing writes the newest layout.
 */
#include "engine/song/Staffarr.h"

#include "engine/song/music/ArchiveHelpers.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/Song.h"
#include "engine/song/tracks/Track.h"
#include "engine/song/Trcklist.h"
#include "engine/song/music/Utility.h"
#include "platform/core/Archive.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace QV {

namespace {

// Staff flags are kept as integers and stored as single bytes, so they are brought to exactly 0 or
// 1 here.
int Flag(bool b) {
    return b ? 1 : 0;
}

} // namespace

// ---------------------------------------------------------------------------------------
// CStaffDescription

IMPLEMENT_SERIAL(CStaffDescription, CObject, 513 | VERSIONABLE_SCHEMA)

CStaffDescription::CStaffDescription() = default;

// Building a staff does not put it into the owner's list; InsertStaff does that. The hidden state
// starts from the track's old flag, and a staff without a track starts visible.
CStaffDescription::CStaffDescription(CUndoManager* pUndo, CStaffArrangement* pOwner, CTrack* pTrack)
    : CUndoObj(pUndo), m_pOwner(pOwner), m_pTrack(pTrack) {
    m_bHidden = pTrack != nullptr ? Flag(pTrack->GetOldHiddenFlag() != 0) : 0;
}

// The two halves must list the fields in the same order. A new field belongs at the end of the
// record with its own schema test, and also in ExchangeUndoData and CloneInto, or it would be lost
// on undo or copy.
void CStaffDescription::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << m_pOwner;
        ar << m_pTrack;
        ar << static_cast<WORD>(m_nStoredValue1);
        ar << static_cast<WORD>(m_nStoredValue2);
        ar << static_cast<WORD>(m_nStaffHeight);
        ar << static_cast<WORD>(m_nSecondSize);
        ar << static_cast<BYTE>(m_bPlay);
        ar << static_cast<BYTE>(m_bStoredFlag);
        ar << static_cast<BYTE>(m_bSolo);
        ar << static_cast<BYTE>(m_bPlayAlong);
        ar << static_cast<BYTE>(m_bHidden);
        ar << static_cast<BYTE>(m_bHideLyrics);
        ar << static_cast<BYTE>(m_nEasyNotes[0]);
        ar << static_cast<BYTE>(m_nEasyNotes[1]);
        SerializeEnumAsByte(ar, m_bMark);
        SerializeEnumAsByte(ar, m_nStoredValue3);
        return;
    }

    // The schema is taken once, before the nested owner and track are read, as is the rule with
    // MFC-style archives.
    const int nSchema = static_cast<int>(ar.GetObjectSchema());
    ar >> m_pOwner;
    ar >> m_pTrack;
    const bool bConductor = m_pTrack != nullptr && m_pTrack->IsConductor();
    m_nStoredValue1 = ReadWord(ar);
    m_nStoredValue2 = ReadWord(ar);
    m_nStaffHeight = ReadWord(ar);
    m_nSecondSize = ReadWord(ar);
    m_bPlay = ReadByte(ar);
    m_bStoredFlag = ReadByte(ar);
    // The hidden state has three sources by age. Below 431 it is this byte, forced to 0 for the
    // conductor; from 431 to 456 it comes from the track's old flag; from 457 it is a byte further
    // on. Schema 450, for example, reads no hidden byte at all and asks the track.
    if (nSchema < 431) {
        m_bHidden = ReadByte(ar);
        if (bConductor) {
            m_bHidden = 0;
        }
    }
    // The value is dropped, but the byte must still be consumed, or the fields after it would be
    // read one byte too early.
    if (nSchema < 486) {
        ReadByte(ar);
    }
    if (nSchema >= 427) {
        m_bSolo = ReadByte(ar);
        m_bPlayAlong = ReadByte(ar);
    } else {
        // Records this old have neither playing flag, so both are off. Their conductor track is
        // also given blank names and staff type 0, with a null undo manager because loading is not
        // an undoable step.
        m_bSolo = 0;
        m_bPlayAlong = 0;
        if (bConductor) {
            m_pTrack->SetName(nullptr, " ");
            m_pTrack->SetShortName(nullptr, " ");
            m_pTrack->SetStaffType(nullptr, 0);
        }
    }
    if (nSchema >= 457) {
        m_bHidden = ReadByte(ar);
    } else if (nSchema >= 431) {
        m_bHidden = m_pTrack != nullptr ? Flag(m_pTrack->GetOldHiddenFlag() != 0) : 0;
    }
    m_bHideLyrics = nSchema >= 479 ? ReadByte(ar) : 0;
    m_nEasyNotes[0] = nSchema >= 485 ? ReadByte(ar) : 0;
    // Schemas 485 to 499 hold one easy-notes value that serves for both options: a stored 3 loads
    // as 3 and 3. Below 485 both become 0.
    m_nEasyNotes[1] = nSchema >= 500 ? ReadByte(ar) : m_nEasyNotes[0];
    // The default is set first, so that a record without this byte still ends with a defined
    // value. The same pattern follows for the last stored value.
    m_bMark = 0;
    if (nSchema >= 489) {
        SerializeEnumAsByte(ar, m_bMark);
    }
    m_nStoredValue3 = 0;
    if (nSchema >= 512) {
        SerializeEnumAsByte(ar, m_nStoredValue3);
    }
}

CUndoSnapshot* CStaffDescription::CreateUndoSnapshot() {
    return new CStaffDescriptionUndoSnapshot;
}

// One method serves both directions: bSave fills the snapshot, otherwise the snapshot is put back.
// Each field has to appear in both halves, since one missing from either would not return to its
// former value on undo.
void CStaffDescription::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {
    auto* p = static_cast<CStaffDescriptionUndoSnapshot*>(pData);
    if (bSave) {
        p->m_pOwner = m_pOwner;
        p->m_nStoredValue1 = m_nStoredValue1;
        p->m_nStoredValue2 = m_nStoredValue2;
        p->m_pTrack = m_pTrack;
        p->m_nStaffHeight = m_nStaffHeight;
        p->m_nSecondSize = m_nSecondSize;
        p->m_bPlay = m_bPlay;
        p->m_bStoredFlag = m_bStoredFlag;
        p->m_bHidden = m_bHidden;
        p->m_bSolo = m_bSolo;
        p->m_bPlayAlong = m_bPlayAlong;
        p->m_bHideLyrics = m_bHideLyrics;
        p->m_nEasyNotes[0] = m_nEasyNotes[0];
        p->m_nEasyNotes[1] = m_nEasyNotes[1];
        p->m_bMark = m_bMark;
        p->m_nStoredValue3 = m_nStoredValue3;
        return;
    }
    m_pOwner = p->m_pOwner;
    m_nStoredValue1 = p->m_nStoredValue1;
    m_nStoredValue2 = p->m_nStoredValue2;
    m_pTrack = p->m_pTrack;
    m_nStaffHeight = p->m_nStaffHeight;
    m_nSecondSize = p->m_nSecondSize;
    m_bPlay = p->m_bPlay;
    m_bStoredFlag = p->m_bStoredFlag;
    m_bHidden = p->m_bHidden;
    m_bSolo = p->m_bSolo;
    m_bPlayAlong = p->m_bPlayAlong;
    m_bHideLyrics = p->m_bHideLyrics;
    m_nEasyNotes[0] = p->m_nEasyNotes[0];
    m_nEasyNotes[1] = p->m_nEasyNotes[1];
    m_bMark = p->m_bMark;
    m_nStoredValue3 = p->m_nStoredValue3;
}

// Makes a second staff for the same track in another arrangement; the track itself is shared, not
// copied. The null reference passed to InsertStaff puts the copy at the tail, so cloning staves in
// order keeps their order.
CStaffDescription* CStaffDescription::CloneInto(CUndoManager* pUndo,
                                                CStaffArrangement* pArrangement) const {
    auto* pCopy = new CStaffDescription(pUndo, pArrangement, m_pTrack);
    pCopy->m_nStoredValue1 = m_nStoredValue1;
    pCopy->m_nStoredValue2 = m_nStoredValue2;
    pCopy->m_nStaffHeight = m_nStaffHeight;
    pCopy->m_nSecondSize = m_nSecondSize;
    pCopy->m_bPlay = m_bPlay;
    pCopy->m_bStoredFlag = m_bStoredFlag;
    // The constructor has just set the hidden state from the track's old flag; the source staff's
    // own state replaces it.
    pCopy->m_bHidden = m_bHidden;
    pCopy->m_bSolo = m_bSolo;
    pCopy->m_bPlayAlong = m_bPlayAlong;
    pCopy->m_bHideLyrics = m_bHideLyrics;
    pCopy->m_nEasyNotes[0] = m_nEasyNotes[0];
    pCopy->m_nEasyNotes[1] = m_nEasyNotes[1];
    // A mark is not carried over, so CheckStaffMarks does not treat a copied staff as one waiting
    // for a decision.
    pCopy->m_bMark = 0;
    pCopy->m_nStoredValue3 = m_nStoredValue3;
    pArrangement->InsertStaff(pUndo, pCopy, true, nullptr);
    return pCopy;
}

// Changes only the staff's flag. The track is muted or unmuted when the arrangement's
// UpdateTrackMuting runs, so a caller has to follow up with it for the change to reach the track.
// The same holds for SetSolo and SetPlayAlong.
void CStaffDescription::SetPlay(CUndoManager* pUndo, bool bPlay) {
    SaveUndoState(pUndo);
    m_bPlay = Flag(bPlay);
}

void CStaffDescription::SetSolo(CUndoManager* pUndo, bool bSolo) {
    SaveUndoState(pUndo);
    m_bSolo = Flag(bSolo);
}

void CStaffDescription::SetPlayAlong(CUndoManager* pUndo, bool bPlayAlong) {
    SaveUndoState(pUndo);
    m_bPlayAlong = Flag(bPlayAlong);
}

void CStaffDescription::SetHidden(CUndoManager* pUndo, bool bHidden) {
    // Leaving early when nothing changes avoids both an undo record and a new layout of the song.
    // ShowOnlyTracks relies on this when it hides staves that are already hidden.
    if ((m_bHidden != 0) == bHidden) {
        return;
    }
    SaveUndoState(pUndo);
    m_bHidden = Flag(bHidden);
    CSong* pSong = m_pTrack != nullptr ? m_pTrack->GetSong() : nullptr;
    if (pSong != nullptr) {
        // Hiding or showing a staff alters the systems from the start of the score, hence index 0,
        // and the conductor's measures are engraved again as well. Without a track or a song only
        // the flag changes.
        pSong->SetLayoutChangedFrom(0);
        if (CConductor* pConductor = pSong->GetConductor()) {
            pConductor->SetAllMeasuresNeedEngraving();
        }
    }
}

void CStaffDescription::SetHideLyrics(CUndoManager* pUndo, bool bHide) {
    if ((m_bHideLyrics != 0) == bHide) {
        return;
    }
    SaveUndoState(pUndo);
    m_bHideLyrics = Flag(bHide);
    // Only this staff's own track is engraved again; other tracks and the page layout are not
    // touched here.
    if (m_pTrack != nullptr) {
        m_pTrack->SetAllMeasuresNeedEngraving();
    }
}

// The value is kept as given but stored as one byte, so only 0 to 255 survive a save: 256 would
// load as 0. The second option follows the same rule.
void CStaffDescription::SetEasyNotesOption1(CUndoManager* pUndo, int nValue) {
    SaveUndoState(pUndo);
    m_nEasyNotes[0] = nValue;
}

void CStaffDescription::SetEasyNotesOption2(CUndoManager* pUndo, int nValue) {
    SaveUndoState(pUndo);
    m_nEasyNotes[1] = nValue;
}

void CStaffDescription::SetMark(CUndoManager* pUndo, bool bMark) {
    SaveUndoState(pUndo);
    m_bMark = Flag(bMark);
}

// Both sizes go to the file as 16-bit words, so they should stay within 0 to 65535. No layout is
// invalidated here; a caller that needs one has to ask for it.
void CStaffDescription::SetSizes(CUndoManager* pUndo, int nStaffHeight, int nSecondSize) {
    SaveUndoState(pUndo);
    m_nStaffHeight = nStaffHeight;
    m_nSecondSize = nSecondSize;
}

void CStaffDescription::SetStoredValues(CUndoManager* pUndo, int nFirst, int nSecond, int nFlag,
                                        int nLast) {
    SaveUndoState(pUndo);
    m_nStoredValue1 = nFirst;
    m_nStoredValue2 = nSecond;
    m_bStoredFlag = nFlag;
    m_nStoredValue3 = nLast;
}

// ---------------------------------------------------------------------------------------
// CStaffArrangement

IMPLEMENT_SERIAL(CStaffArrangement, CObject, 513 | VERSIONABLE_SCHEMA)

CStaffArrangement::CStaffArrangement() : m_pStaves(new CStaffList(nullptr)) {}

// The application gets the first chance to fill in a new arrangement, and the built-in defaults
// apply only when its service returns 0. Joining the list comes last, so the list receives an
// arrangement whose settings are in place. A null list leaves it standing alone.
CStaffArrangement::CStaffArrangement(CUndoManager* pUndo, CListStaffArrangement* pList)
    : CDoubleLinkListChild(pUndo), m_pStaves(new CStaffList(pUndo)) {
    if (CallAppService(kAppServiceDefaultArrangement, this) == 0) {
        SetDefaults();
    }
    if (pList != nullptr) {
        pList->Append(pUndo, this);
    }
}

// An object still tied to undo releases its staves through the same path as an undoable delete,
// with a null manager so that nothing is recorded.
CStaffArrangement::~CStaffArrangement() {
    if (!IsDetachedFromUndo()) {
        OnUndoableDelete(nullptr);
    }
}

void CStaffArrangement::SetDefaults() {
    m_nMarginUnits = 1;
    // The order is that of SetPageLayout: first top, top, bottom, left, right and the sixth value.
    // The numbers are meant in unit 1, so the unit and the margins have to be set together.
    const int margins[6] = {750, 750, 500, 500, 500, 0};
    std::copy(std::begin(margins), std::end(margins), m_nMargins);
    m_bOddPagesLeft = TRUE;
    m_hiddenTypes = CHideTypesOfObjects();
}

// Reads nCount 32-bit values, lowest byte first, and sets the remaining slots to 0. The bytes 2C
// 01 00 00 give 300 on a host of either byte order. nCount must not exceed kFontSlotCount, which
// is what the block has room for.
void CStaffArrangement::ReadFontSlots(CArchive& ar, int nCount) {
    BYTE block[4 * kFontSlotCount] = {};
    ar.Read(block, static_cast<UINT>(4 * nCount));
    for (int i = 0; i < kFontSlotCount; ++i) {
        const BYTE* p = block + 4 * i;
        const std::uint32_t v =
            static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
            (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
        m_nFontSlots[i] = i < nCount ? static_cast<int>(v) : 0;
    }
}

// Stores the staves inline ahead of the arrangement's own fields. The list is serialized directly
// rather than as an object pointer, so loading fills the list this object already owns; m_pStaves
// must therefore not be null.
void CStaffArrangement::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        m_pStaves->Serialize(ar);
        ar << static_cast<BYTE>(m_nStoredByte1);
        ar << static_cast<BYTE>(m_nStoredByte2);
        ar << static_cast<WORD>(m_nLayoutPageValue);
        ar << static_cast<WORD>(m_nStoredWord);
        ar << m_strName;
        ar << static_cast<WORD>(m_nMarginUnits);
        for (int v : m_nMargins) {
            ar << static_cast<WORD>(v);
        }
        ar << static_cast<BYTE>(m_bOddPagesLeft);
        ar << static_cast<WORD>(m_nPageValue);
        ar << static_cast<BYTE>(m_bPortrait);
        ar << static_cast<WORD>(m_nPaperSize);
        ar << static_cast<BYTE>(m_bConcertPitch ? 1 : 0);
        ar << static_cast<BYTE>(m_bStaffMarksEnabled);
        ar << static_cast<BYTE>(m_bShowInstrumentNames);
        for (int v : m_nInstrumentNameValues) {
            ar << static_cast<WORD>(v);
        }
        for (int v : m_hiddenTypes.m_nHide) {
            ar << static_cast<DWORD>(v);
        }
        WriteInt16(ar, m_nDefaultTextFont);
        WriteInt16(ar, m_nHorizontalSpacing);
        ar << static_cast<WORD>(m_nSystemSpacing);
        ar << static_cast<WORD>(m_nStaffSpacing);
        BYTE block[4 * kFontSlotCount];
        for (int i = 0; i < kFontSlotCount; ++i) {
            // Going through an unsigned value keeps the bit pattern of a negative font index: -1
            // becomes four FF bytes. ReadFontSlots reverses this byte order.
            const auto v = static_cast<std::uint32_t>(m_nFontSlots[i]);
            for (int k = 0; k < 4; ++k) {
                block[4 * i + k] = static_cast<BYTE>(v >> (8 * k));
            }
        }
        ar.Write(block, sizeof block);
        return;
    }

    const int nSchema = static_cast<int>(ar.GetObjectSchema());
    m_pStaves->Serialize(ar);
    m_nStoredByte1 = ReadByte(ar);
    m_nStoredByte2 = ReadByte(ar);
    m_nLayoutPageValue = ReadWord(ar);
    m_nStoredWord = ReadWord(ar);
    ar >> m_strName;
    // Where a schema test has no else branch, an older record leaves the field as the object had
    // it before loading. The page value and the concert pitch instead get a fixed default of 1 and
    // FALSE.
    if (nSchema >= 462) {
        m_nMarginUnits = ReadWord(ar);
        for (int& v : m_nMargins) {
            v = ReadWord(ar);
        }
        m_bOddPagesLeft = ReadByte(ar);
    }
    m_nPageValue = nSchema >= 465 ? ReadWord(ar) : 1;
    if (nSchema >= 462) {
        m_bPortrait = ReadByte(ar);
    }
    if (nSchema >= 463) {
        m_nPaperSize = ReadWord(ar);
    }
    // Only a byte of exactly 1 switches concert pitch on; other nonzero bytes count as off.
    m_bConcertPitch = nSchema >= 488 ? (ReadByte(ar) == 1 ? TRUE : FALSE) : FALSE;
    if (nSchema >= 490) {
        m_bStaffMarksEnabled = ReadByte(ar);
    }
    if (nSchema >= 491) {
        m_bShowInstrumentNames = ReadByte(ar);
        for (int& v : m_nInstrumentNameValues) {
            v = ReadWord(ar);
        }
    }
    if (nSchema >= 464) {
        for (int& v : m_hiddenTypes.m_nHide) {
            DWORD d = 0;
            ar >> d;
            v = static_cast<int>(d);
        }
    }
    if (nSchema >= 484) {
        if (nSchema < 492) {
            // The font table these files kept with the arrangement: the song's own table
            // holds the fonts now. Only a table this record made is freed here; a damaged
            // file may name an object read before (the song itself) in its place.
            const size_t nBefore = ar.CountLiveObjectsOfLoad();
            // The object has to be read in any case, so that the archive stands at the text font
            // next. If the live count goes from 40 to 41, the read made a new object, which is
            // freed; if it stays at 40, the record referred to an existing one, which is left
            // alone.
            CObject* pOldTable = ar.ReadObject(nullptr);
            if (pOldTable != nullptr && ar.CountLiveObjectsOfLoad() > nBefore) {
                delete pOldTable;
            }
        }
        m_nDefaultTextFont = ReadInt16(ar);
        m_nHorizontalSpacing = ReadInt16(ar);
        m_nSystemSpacing = ReadWord(ar);
        m_nStaffSpacing = ReadWord(ar);
        // Records below 513 hold one slot fewer, and the last slot then becomes 0. Asking for the
        // full count there would run into the data of the next record.
        ReadFontSlots(ar, nSchema >= 513 ? kFontSlotCount : kFontSlotCount - 1);
    }
}

// Takes the staves out one by one and deletes each before the list itself goes. The test for a
// null list makes a second call harmless, for instance from the destructor after an unrecorded
// delete.
void CStaffArrangement::OnUndoableDelete(CUndoManager* pUndo) {
    if (m_pStaves == nullptr) {
        return;
    }
    while (!m_pStaves->IsEmpty()) {
        CStaffDescription* pStaff = m_pStaves->RemoveHead(pUndo);
        if (pStaff != nullptr) {
            pStaff->UndoableDelete(pUndo);
        }
    }
    // The pointer is held locally because the member may be cleared before the list is deleted.
    CStaffList* pStaves = m_pStaves;
    // While recording, the arrangement goes to its atom with its list: undo gives back
    // both, so the pointer stays.
    if (pUndo == nullptr || !pUndo->IsRecording()) {
        m_pStaves = nullptr;
    }
    pStaves->UndoableDelete(pUndo);
}

CUndoSnapshot* CStaffArrangement::CreateUndoSnapshot() {
    return new CStaffArrangementUndoSnapshot;
}

// Besides the settings, the snapshot holds the links to the neighbours and the parent list, so
// undo also restores the arrangement's place. The staves are saved only as a pointer to their
// list; changes within the list are passed the undo manager on their own.
void CStaffArrangement::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {
    auto* p = static_cast<CStaffArrangementUndoSnapshot*>(pData);
    if (bSave) {
        p->m_pNext = m_pNextChild;
        p->m_pPrev = m_pPrevChild;
        p->m_pParentList = m_pParentList;
        p->m_pStaves = m_pStaves;
        p->m_nDefaultTextFont = m_nDefaultTextFont;
        std::copy(std::begin(m_nFontSlots), std::end(m_nFontSlots), p->m_nFontSlots);
        p->m_nHorizontalSpacing = m_nHorizontalSpacing;
        p->m_nSystemSpacing = m_nSystemSpacing;
        p->m_nStaffSpacing = m_nStaffSpacing;
        p->m_nStoredByte1 = m_nStoredByte1;
        p->m_nLayoutPageValue = m_nLayoutPageValue;
        p->m_nStoredByte2 = m_nStoredByte2;
        p->m_nStoredWord = m_nStoredWord;
        p->m_strName = m_strName;
        p->m_bPortrait = m_bPortrait;
        p->m_nPaperSize = m_nPaperSize;
        p->m_nMarginUnits = m_nMarginUnits;
        std::copy(std::begin(m_nMargins), std::end(m_nMargins), p->m_nMargins);
        p->m_bOddPagesLeft = m_bOddPagesLeft;
        p->m_nPageValue = m_nPageValue;
        p->m_bConcertPitch = m_bConcertPitch;
        p->m_bStaffMarksEnabled = m_bStaffMarksEnabled;
        p->m_hiddenTypes = m_hiddenTypes;
        p->m_bShowInstrumentNames = m_bShowInstrumentNames;
        std::copy(std::begin(m_nInstrumentNameValues), std::end(m_nInstrumentNameValues),
                  p->m_nInstrumentNameValues);
        return;
    }
    m_pNextChild = p->m_pNext;
    m_pPrevChild = p->m_pPrev;
    m_pParentList = p->m_pParentList;
    m_pStaves = p->m_pStaves;
    m_nDefaultTextFont = p->m_nDefaultTextFont;
    std::copy(std::begin(p->m_nFontSlots), std::end(p->m_nFontSlots), m_nFontSlots);
    m_nHorizontalSpacing = p->m_nHorizontalSpacing;
    m_nSystemSpacing = p->m_nSystemSpacing;
    m_nStaffSpacing = p->m_nStaffSpacing;
    m_nStoredByte1 = p->m_nStoredByte1;
    m_nLayoutPageValue = p->m_nLayoutPageValue;
    m_nStoredByte2 = p->m_nStoredByte2;
    m_nStoredWord = p->m_nStoredWord;
    m_strName = p->m_strName;
    m_bPortrait = p->m_bPortrait;
    m_nPaperSize = p->m_nPaperSize;
    m_nMarginUnits = p->m_nMarginUnits;
    std::copy(std::begin(p->m_nMargins), std::end(p->m_nMargins), m_nMargins);
    m_bOddPagesLeft = p->m_bOddPagesLeft;
    m_nPageValue = p->m_nPageValue;
    m_bConcertPitch = p->m_bConcertPitch;
    m_bStaffMarksEnabled = p->m_bStaffMarksEnabled;
    m_hiddenTypes = p->m_hiddenTypes;
    m_bShowInstrumentNames = p->m_bShowInstrumentNames;
    std::copy(std::begin(p->m_nInstrumentNameValues), std::end(p->m_nInstrumentNameValues),
              m_nInstrumentNameValues);
}

// The song set directly on the arrangement wins. Otherwise the first staff whose track belongs to
// a song supplies it, so an arrangement without staves and without a direct song returns null.
CSong* CStaffArrangement::GetSong() const {
    if (m_pScoreSong != nullptr) {
        return m_pScoreSong;
    }
    POSITION pos = nullptr;
    for (CStaffDescription* p = GetFirstStaff(pos); p != nullptr; p = GetNextStaff(pos)) {
        if (p->GetTrack() != nullptr && p->GetTrack()->GetSong() != nullptr) {
            return p->GetTrack()->GetSong();
        }
    }
    return nullptr;
}

void CStaffArrangement::InvalidateLayout(CUndoManager* pUndo) {
    // Only the directly set song is told. Unlike SetStavesChanged, this does not look for a song
    // through the staves, so an arrangement without m_pScoreSong is left without effect.
    if (m_pScoreSong != nullptr) {
        m_pScoreSong->InvalidateLayout(pUndo);
    }
}

void CStaffArrangement::SetStavesChanged() {
    if (CSong* pSong = GetSong()) {
        pSong->SetStavesChanged();
    }
}

// ---- Copies

CStaffArrangement* CStaffArrangement::CreateCopy(CUndoManager* pUndo,
                                                 CListStaffArrangement* pList) const {
    // The copy is in the list before its contents arrive. Its name is not among the copied
    // settings, so a caller that wants one sets it with SetName.
    auto* pCopy = new CStaffArrangement(pUndo, pList);
    pCopy->CopyFrom(pUndo, this);
    return pCopy;
}

// Staves are added behind those already present; nothing is removed first. pSource must be another
// arrangement, because the loop appends here while it walks the source, and with two or more
// staves of its own it would keep meeting its new copies.
void CStaffArrangement::CopyFrom(CUndoManager* pUndo, const CStaffArrangement* pSource) {
    CopyLayoutFrom(pUndo, pSource);
    POSITION pos = nullptr;
    for (CStaffDescription* p = pSource->GetFirstStaff(pos); p != nullptr;
         p = pSource->GetNextStaff(pos)) {
        p->CloneInto(pUndo, this);
    }
}

// Copies the settings but neither the staves nor the name. The fonts go through their own setters,
// the remaining fields are covered by a single saved state, and the layout is invalidated once at
// the end.
void CStaffArrangement::CopyLayoutFrom(CUndoManager* pUndo, const CStaffArrangement* pSource) {
    CopyFontsFrom(pUndo, pSource);
    SaveUndoState(pUndo);
    m_nHorizontalSpacing = pSource->m_nHorizontalSpacing;
    m_nSystemSpacing = pSource->m_nSystemSpacing;
    m_nStaffSpacing = pSource->m_nStaffSpacing;
    m_nStoredByte1 = pSource->m_nStoredByte1;
    m_nLayoutPageValue = pSource->m_nLayoutPageValue;
    m_nStoredByte2 = pSource->m_nStoredByte2;
    m_nStoredWord = pSource->m_nStoredWord;
    m_bPortrait = pSource->m_bPortrait;
    m_nPaperSize = pSource->m_nPaperSize;
    m_nMarginUnits = pSource->m_nMarginUnits;
    std::copy(std::begin(pSource->m_nMargins), std::end(pSource->m_nMargins), m_nMargins);
    m_bOddPagesLeft = pSource->m_bOddPagesLeft;
    m_nPageValue = pSource->m_nPageValue;
    m_bConcertPitch = pSource->m_bConcertPitch;
    m_bStaffMarksEnabled = pSource->m_bStaffMarksEnabled;
    m_hiddenTypes = pSource->m_hiddenTypes;
    m_bShowInstrumentNames = pSource->m_bShowInstrumentNames;
    std::copy(std::begin(pSource->m_nInstrumentNameValues),
              std::end(pSource->m_nInstrumentNameValues), m_nInstrumentNameValues);
    InvalidateLayout(pUndo);
}

void CStaffArrangement::CopyFontsFrom(CUndoManager* pUndo, const CStaffArrangement* pSource) {
    for (int i = 0; i < kFontSlotCount; ++i) {
        SetFontSlot(pUndo, i, pSource->m_nFontSlots[i]);
    }
    // This has to come after the slots: setting slot 0 also overwrites the default text font,
    // which may differ from slot 0 in the source.
    SetDefaultTextFont(pUndo, pSource->m_nDefaultTextFont);
}

// The staves go first, while the song can still be reached and told, and then the arrangement
// leaves its list before it is deleted. Callers must not use the arrangement afterwards.
void CStaffArrangement::DeleteArrangement(CUndoManager* pUndo) {
    RemoveAllStaves(pUndo, false);
    if (m_pParentList != nullptr) {
        m_pParentList->Unlink(pUndo, this);
    }
    UndoableDelete(pUndo);
}

// ---- Staves

CStaffDescription* CStaffArrangement::AddStaff(CUndoManager* pUndo, CTrack* pTrack, bool bAfter,
                                               CStaffDescription* pReference) {
    auto* pStaff = new CStaffDescription(pUndo, this, pTrack);
    InsertStaff(pUndo, pStaff, bAfter, pReference);
    return pStaff;
}

// The staff lands beside pReference, or at the tail if the reference is null or not in this
// arrangement; bAfter has no effect in that case. The owner is changed, with its undo state saved,
// only when the staff came from elsewhere.
void CStaffArrangement::InsertStaff(CUndoManager* pUndo, CStaffDescription* pStaff, bool bAfter,
                                    CStaffDescription* pReference) {
    if (pStaff->m_pOwner != this) {
        pStaff->SaveUndoState(pUndo);
        pStaff->m_pOwner = this;
    }
    POSITION position = pReference != nullptr ? m_pStaves->Find(pReference) : nullptr;
    if (position == nullptr) {
        m_pStaves->AddTail(pUndo, pStaff);
    } else if (bAfter) {
        m_pStaves->InsertAfter(pUndo, position, pStaff);
    } else {
        m_pStaves->InsertBefore(pUndo, position, pStaff);
    }
    SetStavesChanged();
}

// Appends a staff for each track in list order without looking for an existing one, so a track
// that already has a staff gets another. SyncWithTrackList is the method that adds only what is
// missing.
void CStaffArrangement::AddAllTracks(CUndoManager* pUndo, CTrackList* pTrackList) {
    POSITION pos = nullptr;
    for (CTrack* p = pTrackList->GetFirstTrack(pos); p != nullptr;
         p = pTrackList->GetNextTrack(pos)) {
        AddStaff(pUndo, p, true, nullptr);
    }
}

void CStaffArrangement::RemoveStaff(CUndoManager* pUndo, CStaffDescription* pStaff) {
    POSITION position = m_pStaves->Find(pStaff);
    if (position == nullptr) {
        return;
    }
    // The song is told before the staff leaves, because GetSong may be able to reach it only
    // through this very staff.
    SetStavesChanged();
    m_pStaves->RemoveAt(pUndo, position);
    pStaff->UndoableDelete(pUndo);
}

// The staves are gathered first and removed in a second pass, since removing one during the walk
// would pull the list out from under the position. With bKeepConductor, staves of the conductor
// track stay.
void CStaffArrangement::RemoveAllStaves(CUndoManager* pUndo, bool bKeepConductor) {
    std::vector<CStaffDescription*> staves;
    POSITION pos = nullptr;
    for (CStaffDescription* p = GetFirstStaff(pos); p != nullptr; p = GetNextStaff(pos)) {
        if (!(bKeepConductor && p->GetTrack() != nullptr && p->GetTrack()->IsConductor())) {
            staves.push_back(p);
        }
    }
    for (CStaffDescription* p : staves) {
        RemoveStaff(pUndo, p);
    }
}

void CStaffArrangement::MoveStaff(CUndoManager* pUndo, CStaffDescription* pStaff, bool bAfter,
                                  CStaffDescription* pReference) {
    POSITION position = m_pStaves->Find(pStaff);
    // A staff cannot serve as its own reference: once removed it would no longer be found, and it
    // would end up at the tail instead of staying put.
    if (position == nullptr || pStaff == pReference) {
        return;
    }
    m_pStaves->RemoveAt(pUndo, position);
    // The reference is looked up only after the removal, so the position belongs to the list as it
    // now stands. The staff object itself is kept and linked in again, with its settings
    // unchanged.
    POSITION reference = pReference != nullptr ? m_pStaves->Find(pReference) : nullptr;
    if (reference == nullptr) {
        m_pStaves->AddTail(pUndo, pStaff);
    } else if (bAfter) {
        m_pStaves->InsertAfter(pUndo, reference, pStaff);
    } else {
        m_pStaves->InsertBefore(pUndo, reference, pStaff);
    }
    SetStavesChanged();
}

// Moves a run of staves, given by 1-based positions that skip the conductor but count hidden
// staves. nTarget is a place among the staves left over, not among the original ones. With A B C D
// E, moving 2 to 3 to target 3 leaves A D E, puts the run before E and gives A D B C E.
void CStaffArrangement::MoveStaves(CUndoManager* pUndo, int nFirst, int nLast, int nTarget) {
    std::vector<CStaffDescription*> run;
    std::vector<CStaffDescription*> others;
    int nPosition = 0;
    POSITION pos = nullptr;
    for (CStaffDescription* p = GetFirstStaff(pos); p != nullptr; p = GetNextStaff(pos)) {
        if (p->GetTrack() != nullptr && p->GetTrack()->IsConductor()) {
            continue;
        }
        ++nPosition;
        if (nPosition >= nFirst && nPosition <= nLast) {
            run.push_back(p);
        } else {
            others.push_back(p);
        }
    }
    // The whole run, and a place for it among the others.
    QV_ASSERT(nFirst >= 1 && nLast >= nFirst &&
              static_cast<int>(run.size()) == nLast - nFirst + 1 && nTarget >= 1 &&
              nTarget <= static_cast<int>(others.size()) + 1);

    for (CStaffDescription* p : run) {
        m_pStaves->RemoveAt(pUndo, m_pStaves->Find(p));
    }
    // A target one past the last remaining staff has no staff to stand before, so the run is
    // appended. In the example above that would be target 4.
    POSITION before = nTarget <= static_cast<int>(others.size())
                          ? m_pStaves->Find(others[static_cast<size_t>(nTarget - 1)])
                          : nullptr;
    for (CStaffDescription* p : run) {
        if (before != nullptr) {
            // Inserting each staff before the same fixed position keeps the run in its own order.
            m_pStaves->InsertBefore(pUndo, before, p);
        } else {
            m_pStaves->AddTail(pUndo, p);
        }
        if (p->GetTrack() != nullptr) {
            p->GetTrack()->SetAllMeasuresNeedEngraving();
        }
    }
    // The conductor is not part of the move, but its measures are engraved again along with those
    // of the moved tracks.
    if (CSong* pSong = GetSong()) {
        if (CConductor* pConductor = pSong->GetConductor()) {
            pConductor->SetAllMeasuresNeedEngraving();
        }
    }
    SetStavesChanged();
    InvalidateLayout(pUndo);
}

// ---- Walks and queries

CStaffDescription* CStaffArrangement::GetFirstStaff(POSITION& position) const {
    // A null list gives an empty walk, which matters once an unrecorded delete has cleared it.
    // Hidden staves are not filtered out here, so walks that skip hidden staves later on still
    // test the first one themselves.
    position = m_pStaves != nullptr ? m_pStaves->GetHeadPosition() : nullptr;
    return GetNextStaff(position);
}

// The position is already past the returned staff when this returns, and it becomes null after the
// last one. A null result therefore ends a walk, whether the list ran out or only hidden staves
// were left.
CStaffDescription* CStaffArrangement::GetNextStaff(POSITION& position, bool bSkipHidden) const {
    while (position != nullptr) {
        CStaffDescription* p = m_pStaves->GetNext(position);
        if (!bSkipHidden || !p->IsHidden()) {
            return p;
        }
    }
    return nullptr;
}

CStaffDescription* CStaffArrangement::GetNextStaffAfter(const CStaffDescription* pStaff,
                                                        bool bSkipHidden) const {
    POSITION position = m_pStaves->Find(pStaff);
    if (position == nullptr) {
        return nullptr;
    }
    // Find gives the position of the staff itself, so one step is taken to get past it before the
    // search begins. A staff that is not in this arrangement gives null, the same result as having
    // no successor.
    m_pStaves->GetNext(position);
    return GetNextStaff(position, bSkipHidden);
}

// Mirrors GetNextStaffAfter towards the head, with the same results for an unknown staff and at
// the end of the list.
CStaffDescription* CStaffArrangement::GetPreviousStaff(const CStaffDescription* pStaff,
                                                       bool bSkipHidden) const {
    POSITION position = m_pStaves->Find(pStaff);
    if (position == nullptr) {
        return nullptr;
    }
    m_pStaves->GetPrev(position);
    while (position != nullptr) {
        CStaffDescription* p = m_pStaves->GetPrev(position);
        if (!bSkipHidden || !p->IsHidden()) {
            return p;
        }
    }
    return nullptr;
}

int CStaffArrangement::GetStaffCount(bool bSkipHidden, bool bSkipConductor) const {
    int nCount = 0;
    POSITION pos = nullptr;
    for (CStaffDescription* p = GetFirstStaff(pos); p != nullptr; p = GetNextStaff(pos)) {
        if (bSkipHidden && p->IsHidden()) {
            continue;
        }
        // A staff without a track is never taken for the conductor, so it is counted unless it is
        // hidden and hidden ones are skipped.
        if (bSkipConductor && p->GetTrack() != nullptr && p->GetTrack()->IsConductor()) {
            continue;
        }
        ++nCount;
    }
    return nCount;
}

CStaffDescription* CStaffArrangement::GetFirstVisibleStaff(bool bSkipConductor) const {
    POSITION pos = nullptr;
    for (CStaffDescription* p = GetFirstStaff(pos); p != nullptr; p = GetNextStaff(pos, true)) {
        // Passing true to GetNextStaff filters only the later staves; the first comes unfiltered
        // from GetFirstStaff.
        if (p->IsHidden()) {
            continue;
        }
        if (bSkipConductor && p->GetTrack() != nullptr && p->GetTrack()->IsConductor()) {
            continue;
        }
        return p;
    }
    return nullptr;
}

// Has no option to pass over the conductor, so its staff is returned when it is the last visible
// one.
CStaffDescription* CStaffArrangement::GetLastVisibleStaff() const {
    CStaffDescription* pLast = nullptr;
    POSITION pos = nullptr;
    for (CStaffDescription* p = GetFirstStaff(pos); p != nullptr; p = GetNextStaff(pos)) {
        if (!p->IsHidden()) {
            pLast = p;
        }
    }
    return pLast;
}

// Hidden staves are searched too, and if a track has several staves the first one is the answer. A
// null pTrack would match a staff that has no track.
CStaffDescription* CStaffArrangement::FindStaffOfTrack(const CTrack* pTrack) const {
    POSITION pos = nullptr;
    for (CStaffDescription* p = GetFirstStaff(pos); p != nullptr; p = GetNextStaff(pos)) {
        if (p->GetTrack() == pTrack) {
            return p;
        }
    }
    return nullptr;
}

namespace {

// The whole name has to match, ignoring case: "MELODY" passes, "Melody 2" does not. Comparing the
// lengths first keeps std::equal within the word, and the cast to unsigned char is needed because
// tolower is undefined for other negative values.
bool IsMelodyName(const std::string& name) {
    const auto same = [&](const char* pszWord) {
        const std::string word(pszWord);
        return name.size() == word.size() &&
               std::equal(name.begin(), name.end(), word.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) ==
                          std::tolower(static_cast<unsigned char>(b));
               });
    };
    return same("Melody") || same("Vocal");
}

// The sum over the track's notes of (length in ticks x velocity) squared.
double NoteWeight(const CTrack* pTrack) {
    // Squaring favours long, loud notes over many short ones. One note of 480 ticks at velocity
    // 100 gives 48000 squared, about 2304 million; four notes of 120 ticks at that velocity give 4
    // times 12000 squared, about 576 million. A track without an event stream weighs 0.
    double sum = 0;
    const CEventStream* pStream = pTrack->GetEventStream();
    for (CEvent* p = pStream != nullptr ? pStream->GetFirst() : nullptr; p != nullptr;
         p = p->GetNext()) {
        if (p->IsNoteOn()) {
            const auto* pOn = static_cast<const CEventNoteOn*>(p);
            const double product =
                static_cast<double>(pOn->GetReleaseTime() - pOn->GetTime()) * pOn->GetVelocity();
            sum += product * product;
        }
    }
    return sum;
}

} // namespace

// Looks first for a track with a telling name and takes the first, even if its staff is hidden or
// not playing. Only when there is none does the heaviest track among the playing staves win.
// Without a candidate the result is null.
CTrack* CStaffArrangement::FindMelodyTrack() const {
    POSITION pos = nullptr;
    for (CStaffDescription* p = GetFirstStaff(pos); p != nullptr; p = GetNextStaff(pos)) {
        CTrack* pTrack = p->GetTrack();
        if (pTrack != nullptr && !pTrack->IsConductor() && IsMelodyName(pTrack->GetName())) {
            return pTrack;
        }
    }
    CTrack* pBest = nullptr;
    double best = 0;
    for (CStaffDescription* p = GetFirstStaff(pos); p != nullptr; p = GetNextStaff(pos)) {
        CTrack* pTrack = p->GetTrack();
        if (pTrack == nullptr || pTrack->IsConductor() || !p->IsPlay()) {
            continue;
        }
        const double weight = NoteWeight(pTrack);
        // The first candidate is taken even at weight 0, so a song without notes still yields a
        // track. On equal weights the earlier track stays, except that a drum track gives way to
        // one that is not: empty drums followed by an empty piano yield the piano.
        if (pBest == nullptr || weight > best ||
            (weight == best && pBest->IsDrum() && !pTrack->IsDrum())) {
            pBest = pTrack;
            best = weight;
        }
    }
    return pBest;
}

// Steps from the track's first staff in the chosen direction until one passes both filters. A
// track without a staff here, or no staff left, gives null; so does a staff that passes but has no
// track.
CTrack* CStaffArrangement::GetAdjacentTrack(const CTrack* pTrack, bool bForward, bool bSkipHidden,
                                            bool bSkipSilent) const {
    const CStaffDescription* pStaff = FindStaffOfTrack(pTrack);
    while (pStaff != nullptr) {
        pStaff = bForward ? GetNextStaffAfter(pStaff, bSkipHidden)
                          : GetPreviousStaff(pStaff, bSkipHidden);
        if (pStaff != nullptr && !(bSkipSilent && IsStaffSilent(pStaff))) {
            return pStaff->GetTrack();
        }
    }
    return nullptr;
}

namespace {

// The staff index of the track (its first staff), or -1.
int StaffIndexOf(const CStaffArrangement& arrangement, const CTrack* pTrack) {
    // Hidden staves and the conductor count towards the index, which serves for comparing order
    // and is not a visible staff number.
    int nIndex = 0;
    POSITION pos = nullptr;
    for (CStaffDescription* p = arrangement.GetFirstStaff(pos); p != nullptr;
         p = arrangement.GetNextStaff(pos), ++nIndex) {
        if (p->GetTrack() == pTrack) {
            return nIndex;
        }
    }
    return -1;
}

} // namespace

// False when either track has no staff here, and also when both are the same track, since the
// comparison is strict.
bool CStaffArrangement::IsTrackAbove(const CTrack* pA, const CTrack* pB) const {
    const int a = StaffIndexOf(*this, pA);
    const int b = StaffIndexOf(*this, pB);
    return a >= 0 && b >= 0 && a < b;
}

// Both ends belong to the range: with pFirst at 2 and pLast at 5, indexes 2 to 5 pass. The ends
// must be given from top to bottom, because a first index below the last on the page gives false
// for every track.
bool CStaffArrangement::IsTrackBetween(const CTrack* pTrack, const CTrack* pFirst,
                                       const CTrack* pLast) const {
    const int n = StaffIndexOf(*this, pTrack);
    const int first = StaffIndexOf(*this, pFirst);
    const int last = StaffIndexOf(*this, pLast);
    return n >= 0 && first >= 0 && last >= 0 && first <= n && n <= last;
}

int CStaffArrangement::GetVisibleStaffHeightSum() const {
    int nSum = 0;
    POSITION pos = nullptr;
    for (CStaffDescription* p = GetFirstStaff(pos); p != nullptr; p = GetNextStaff(pos, true)) {
        if (!p->IsHidden()) {
            nSum += p->GetStaffHeight();
        }
    }
    return nSum;
}

// SyncWithTrackList on the list uses this to find arrangements with nothing left to show. A
// visible conductor staff alone does not count.
bool CStaffArrangement::HasVisibleNonConductorStaff() const {
    POSITION pos = nullptr;
    for (CStaffDescription* p = GetFirstStaff(pos); p != nullptr; p = GetNextStaff(pos)) {
        if (!p->IsHidden() && p->GetTrack() != nullptr && !p->GetTrack()->IsConductor()) {
            return true;
        }
    }
    return false;
}

// ---- Playing state

bool CStaffArrangement::AnyStaffSoloed() const {
    // Hidden staves count as well, so a solo on a staff that is not shown still silences the
    // others.
    POSITION pos = nullptr;
    for (CStaffDescription* p = GetFirstStaff(pos); p != nullptr; p = GetNextStaff(pos)) {
        if (p->IsSolo()) {
            return true;
        }
    }
    return false;
}

// A staff sounds when it is set to play, is not the play-along staff, and is either soloed itself
// or no staff is soloed. With A, B and C all playing and a solo on B, A and C are silent. Solo
// does not override play being off.
bool CStaffArrangement::IsStaffSilent(const CStaffDescription* pStaff) const {
    const bool bSounds =
        pStaff->IsPlay() && !pStaff->IsPlayAlong() && (pStaff->IsSolo() || !AnyStaffSoloed());
    return !bSounds;
}

CStaffDescription* CStaffArrangement::GetPlayAlongStaff() const {
    POSITION pos = nullptr;
    for (CStaffDescription* p = GetFirstStaff(pos); p != nullptr; p = GetNextStaff(pos)) {
        if (p->IsPlayAlong()) {
            return p;
        }
    }
    return nullptr;
}

// Carries the staff flags over to the tracks, and is the step needed after SetPlay, SetSolo or
// SetPlayAlong. If a track has several staves, the last of them decides.
void CStaffArrangement::UpdateTrackMuting(CUndoManager* pUndo) {
    POSITION pos = nullptr;
    for (CStaffDescription* p = GetFirstStaff(pos); p != nullptr; p = GetNextStaff(pos)) {
        CTrack* pTrack = p->GetTrack();
        if (pTrack == nullptr) {
            continue;
        }
        const bool bSounds = !IsStaffSilent(p);
        // Muted and sounding are opposites, so equal values mean that the track is out of date.
        // Writing only then avoids needless calls with the undo manager.
        if (pTrack->IsMuted() == bSounds) {
            pTrack->SetMuted(pUndo, !bSounds);
        }
        // A hidden staff that still sounds makes its track play-only: heard but not shown.
        const bool bPlayOnly = p->IsHidden() && bSounds;
        if (pTrack->IsPlayOnly() != bPlayOnly) {
            pTrack->SetPlayOnly(pUndo, bPlayOnly);
        }
    }
    SetStavesChanged();
}

// Leaves at most one play-along staff. The chosen staff is switched over and the flag is cleared
// on the rest, even when the toggle switched it off. Solo is cleared on the staves involved, since
// a leftover solo would silence others through AnyStaffSoloed.
void CStaffArrangement::TogglePlayAlongStaff(CUndoManager* pUndo, CStaffDescription* pStaff) {
    pStaff->SetPlayAlong(pUndo, !pStaff->IsPlayAlong());
    pStaff->SetSolo(pUndo, false);
    POSITION pos = nullptr;
    for (CStaffDescription* p = GetFirstStaff(pos); p != nullptr; p = GetNextStaff(pos)) {
        if (p != pStaff && p->IsPlayAlong()) {
            p->SetPlayAlong(pUndo, false);
            p->SetSolo(pUndo, false);
        }
    }
    UpdateTrackMuting(pUndo);
}

// ---- Part selection

void CStaffArrangement::CollectVisibleTracks(std::vector<CTrack*>& tracks, bool bIncludeMuted,
                                             bool bSkipConductor) const {
    tracks.clear();
    POSITION pos = nullptr;
    for (CStaffDescription* p = GetFirstStaff(pos); p != nullptr; p = GetNextStaff(pos)) {
        CTrack* pTrack = p->GetTrack();
        if (p->IsHidden() || pTrack == nullptr) {
            continue;
        }
        // The conductor is judged by bSkipConductor alone. Its staff is created with play off, so
        // the muting test used for other tracks could drop it when it was wanted.
        if (pTrack->IsConductor() ? bSkipConductor : (pTrack->IsMuted() && !bIncludeMuted)) {
            continue;
        }
        tracks.push_back(pTrack);
    }
}

// Hides first and then shows the staves asked for, so a track in the list ends visible whatever
// its state before. Tracks without a staff here are passed over. With bKeepConductor the
// conductor's staff keeps its present state, hidden or not.
void CStaffArrangement::ShowOnlyTracks(CUndoManager* pUndo, const std::vector<CTrack*>& tracks,
                                       bool bKeepConductor) {
    POSITION pos = nullptr;
    for (CStaffDescription* p = GetFirstStaff(pos); p != nullptr; p = GetNextStaff(pos)) {
        if (!(bKeepConductor && p->GetTrack() != nullptr && p->GetTrack()->IsConductor())) {
            p->SetHidden(pUndo, true);
        }
    }
    for (CTrack* pTrack : tracks) {
        if (CStaffDescription* p = FindStaffOfTrack(pTrack)) {
            p->SetHidden(pUndo, false);
        }
    }
}

// Marks are set on staves that SyncWithTrackList adds. With marks enabled this only reports
// whether one is pending on a staff other than the conductor's. With marks disabled it settles
// them at once by hiding and unmarking those staves, and returns false.
bool CStaffArrangement::CheckStaffMarks() {
    POSITION pos = nullptr;
    if (m_bStaffMarksEnabled) {
        for (CStaffDescription* p = GetFirstStaff(pos); p != nullptr; p = GetNextStaff(pos)) {
            if (p->IsMarked() && p->GetTrack() != nullptr && !p->GetTrack()->IsConductor()) {
                return true;
            }
        }
        return false;
    }
    for (CStaffDescription* p = GetFirstStaff(pos); p != nullptr; p = GetNextStaff(pos)) {
        if (p->IsMarked()) {
            // The null undo manager keeps this settlement out of the undo record.
            p->SetHidden(nullptr, true);
            p->SetMark(nullptr, false);
        }
    }
    return false;
}

void CStaffArrangement::ClearStaffMarks(CUndoManager* pUndo) {
    POSITION pos = nullptr;
    for (CStaffDescription* p = GetFirstStaff(pos); p != nullptr; p = GetNextStaff(pos)) {
        if (p->IsMarked()) {
            p->SetMark(pUndo, false);
        }
    }
}

// ---- Display

void CStaffArrangement::SetName(CUndoManager* pUndo, const std::string& name, bool bUnique) {
    // Without bUnique the name is taken as it stands, even if empty or used twice. With it, an
    // empty name becomes "Keyboard", and the number at the end is advanced until no other
    // arrangement in the list has the name. The arrangement itself is left out of the comparison,
    // so it can keep its own name.
    std::string candidate = name;
    if (bUnique) {
        if (candidate.empty()) {
            candidate = "Keyboard";
        }
        auto takenByAnother = [this](const std::string& text) {
            for (const CStaffArrangement* p = m_pParentList != nullptr ? m_pParentList->GetFirst()
                                                                       : nullptr;
                 p != nullptr; p = p->GetNextArrangement()) {
                if (p != this && p->m_strName == text) {
                    return true;
                }
            }
            return false;
        };
        while (takenByAnother(candidate)) {
            IncrementTrailingNumber(candidate);
        }
    }
    SaveUndoState(pUndo);
    m_strName = candidate;
}

// The undo state is saved only when a manager is given. The value is stored as a signed 16-bit
// number.
void CStaffArrangement::SetHorizontalSpacingPercent(CUndoManager* pUndo, int nPercent) {
    if (pUndo != nullptr) {
        SaveUndoState(pUndo);
    }
    m_nHorizontalSpacing = nPercent;
    InvalidateLayout(pUndo);
}

void CStaffArrangement::GetStaffAndSystemSpacing(int& nStaff, int& nSystem) const {
    nStaff = m_nStaffSpacing;
    nSystem = m_nSystemSpacing;
}

void CStaffArrangement::SetStaffAndSystemSpacing(CUndoManager* pUndo, int nStaff, int nSystem) {
    SaveUndoState(pUndo);
    // The cast limits the value to what the file can hold, so memory and a reloaded song agree.
    // Larger values wrap: 70000 becomes 4464.
    m_nStaffSpacing = static_cast<WORD>(nStaff);
    m_nSystemSpacing = static_cast<WORD>(nSystem);
    InvalidateLayout(pUndo);
}

// Reports the limits for callers to respect; SetStaffAndSystemSpacing itself takes its values
// without comparing them to these.
void CStaffArrangement::GetMaxStaffAndSystemSpacing(int& nStaff, int& nSystem) const {
    nStaff = kMaxStaffSpacing;
    nSystem = kMaxSystemSpacing;
}

void CStaffArrangement::SetPortrait(CUndoManager* pUndo, BOOL bPortrait) {
    SaveUndoState(pUndo);
    m_bPortrait = bPortrait ? TRUE : FALSE;
    InvalidateLayout(pUndo);
}

void CStaffArrangement::SetPaperSize(CUndoManager* pUndo, int nPaperSize) {
    SaveUndoState(pUndo);
    m_nPaperSize = static_cast<WORD>(nPaperSize);
    InvalidateLayout(pUndo);
}

void CStaffArrangement::SetPageLayout(CUndoManager* pUndo, int nUnits, int nFirstTop, int nTop,
                                      int nBottom, int nLeft, int nRight, int nSixth,
                                      BOOL bOddPagesLeft) {
    // One saved state covers the unit, the six margins and the page side, so they are undone
    // together.
    SaveUndoState(pUndo);
    m_nMarginUnits = nUnits;
    const int margins[6] = {nFirstTop, nTop, nBottom, nLeft, nRight, nSixth};
    for (int i = 0; i < 6; ++i) {
        m_nMargins[i] = static_cast<WORD>(margins[i]);
    }
    m_bOddPagesLeft = bOddPagesLeft ? TRUE : FALSE;
    InvalidateLayout(pUndo);
}

// The caller's array must have room for six values, in the order SetPageLayout takes them.
void CStaffArrangement::GetPageMargins(int& nUnits, int margins[6], BOOL& bOddPagesLeft) const {
    nUnits = m_nMarginUnits;
    std::copy(std::begin(m_nMargins), std::end(m_nMargins), margins);
    bOddPagesLeft = m_bOddPagesLeft;
}

void CStaffArrangement::SetMarginUnits(CUndoManager* pUndo, int nUnits) {
    SaveUndoState(pUndo);
    for (int& v : m_nMargins) {
        // Each conversion starts from the old unit, so the member is replaced only after the loop.
        // Setting it earlier would convert from the new unit to itself and leave the numbers as
        // they were, with a different meaning.
        v = static_cast<WORD>(ConvertLengthUnits(m_nMarginUnits, v, nUnits));
    }
    m_nMarginUnits = nUnits;
}

// Unlike the paper and margin setters, this does not invalidate the layout, and neither does
// SetLayoutPageValue.
void CStaffArrangement::SetPageValue(CUndoManager* pUndo, int nValue) {
    SaveUndoState(pUndo);
    m_nPageValue = static_cast<WORD>(nValue);
}

void CStaffArrangement::SetLayoutPageValue(CUndoManager* pUndo, int nValue) {
    SaveUndoState(pUndo);
    m_nLayoutPageValue = static_cast<WORD>(nValue);
}

void CStaffArrangement::SetStoredValues(CUndoManager* pUndo, int nFirstByte, int nSecondByte,
                                        int nWord) {
    SaveUndoState(pUndo);
    m_nStoredByte1 = static_cast<BYTE>(nFirstByte);
    m_nStoredByte2 = static_cast<BYTE>(nSecondByte);
    m_nStoredWord = static_cast<WORD>(nWord);
}

void CStaffArrangement::SetHiddenObjectTypes(CUndoManager* pUndo,
                                             const CHideTypesOfObjects& types) {
    SaveUndoState(pUndo);
    m_hiddenTypes = types;
    // The song is looked up through the staves if need be, and the measures of its tracks are
    // invalidated, because the objects within them appear or vanish.
    if (CSong* pSong = GetSong()) {
        pSong->InvalidateAllTrackMeasures(true, pUndo);
    }
}

void CStaffArrangement::SetConcertPitch(CUndoManager* pUndo, BOOL bConcert) {
    SaveUndoState(pUndo);
    m_bConcertPitch = bConcert ? TRUE : FALSE;
    POSITION pos = nullptr;
    for (CStaffDescription* p = GetFirstStaff(pos); p != nullptr; p = GetNextStaff(pos)) {
        // A track with transposition 0 reads the same at either pitch, so its measures can stay.
        // Hidden staves are passed over too.
        if (!p->IsHidden() && p->GetTrack() != nullptr && p->GetTrack()->GetTransposition() != 0) {
            p->GetTrack()->SetAllMeasuresNeedEngraving();
        }
    }
}

void CStaffArrangement::SetStaffMarksEnabled(CUndoManager* pUndo, BOOL bEnabled) {
    SaveUndoState(pUndo);
    m_bStaffMarksEnabled = bEnabled ? TRUE : FALSE;
    // Pending marks have to go when the option is switched off; otherwise the next CheckStaffMarks
    // would hide the marked staves.
    if (!bEnabled) {
        ClearStaffMarks(pUndo);
    }
}

void CStaffArrangement::SetShowInstrumentNames(CUndoManager* pUndo, BOOL bShow) {
    // The flag is normalised first so that the comparison below works on TRUE and FALSE. Undo
    // state is saved even without a change, but the layout is only invalidated when the flag
    // really differs.
    const BOOL bNew = bShow ? TRUE : FALSE;
    SaveUndoState(pUndo);
    const bool bChanged = m_bShowInstrumentNames != bNew;
    m_bShowInstrumentNames = bNew;
    if (bChanged) {
        InvalidateLayout(pUndo);
    }
}

void CStaffArrangement::SetInstrumentNameOptions(CUndoManager* pUndo, int n0, int n1, int n2,
                                                 int n3) {
    SaveUndoState(pUndo);
    m_nInstrumentNameValues[0] = n0;
    m_nInstrumentNameValues[1] = n1;
    m_nInstrumentNameValues[2] = n2;
    m_nInstrumentNameValues[3] = n3;
}

void CStaffArrangement::SetDefaultTextFont(CUndoManager* pUndo, int nFont) {
    SaveUndoState(pUndo);
    m_nDefaultTextFont = nFont;
}

void CStaffArrangement::SetFontSlot(CUndoManager* pUndo, int nSlot, int nFont) {
    // Slot 0 doubles as the default text font and is mirrored below; the reverse is not true, as
    // SetDefaultTextFont leaves the slot alone.
    QV_ASSERT(nSlot >= 0 && nSlot < kFontSlotCount);
    SaveUndoState(pUndo);
    m_nFontSlots[nSlot] = nFont;
    if (nSlot == 0) {
        m_nDefaultTextFont = nFont;
    }
}

// ---- Synchronisation

void CStaffArrangement::SyncWithTrackList(CUndoManager* pUndo, CTrackList* pTrackList) {
    // Works in two passes: staves whose track is gone are dropped, then tracks without a staff get
    // one. The song comes from the track list, which stays valid when the staves' own track
    // pointers do not.
    CSong* pSong = pTrackList->GetSong();
    // Staves of tracks that left the list go first. Their tracks may be gone already (a
    // track deleted without recording), so nothing here reaches a track through them.
    std::vector<CStaffDescription*> stale;
    POSITION pos = nullptr;
    for (CStaffDescription* p = GetFirstStaff(pos); p != nullptr; p = GetNextStaff(pos)) {
        if (pTrackList->FindTrack(p->GetTrack()) == nullptr) {
            stale.push_back(p);
        }
    }
    for (CStaffDescription* p : stale) {
        // RemoveStaff is not used here, because it would ask GetSong, which may go through the
        // tracks of the staves.
        m_pStaves->RemoveAt(pUndo, m_pStaves->Find(p));
        p->UndoableDelete(pUndo);
    }
    if (!stale.empty() && pSong != nullptr) {
        pSong->SetStavesChanged();
    }

    const bool bCurrent = pSong != nullptr && pSong->GetStaffArrangement() == this;
    CTrack* pPrevious = nullptr;
    for (CTrack* pTrack = pTrackList->GetFirstTrack(pos); pTrack != nullptr;
         pTrack = pTrackList->GetNextTrack(pos)) {
        // A new staff goes directly after that of the preceding track, wherever the user has moved
        // it. With tracks P Q R and staves in the order R P, the missing Q gives R P Q. By then
        // each earlier track has a staff, so only the first track takes the else branch.
        if (FindStaffOfTrack(pTrack) == nullptr) {
            CStaffDescription* pAfter =
                pPrevious != nullptr ? FindStaffOfTrack(pPrevious) : nullptr;
            CStaffDescription* pStaff = nullptr;
            if (pAfter != nullptr) {
                pStaff = AddStaff(pUndo, pTrack, true, pAfter);
            } else {
                // The first track: before every staff.
                POSITION head = nullptr;
                pStaff = AddStaff(pUndo, pTrack, false, GetFirstStaff(head));
            }
            // The mark flags the staff as new for CheckStaffMarks. In an arrangement other than
            // the song's current one it is hidden as well, so a new track does not show up there
            // unasked.
            pStaff->SetMark(pUndo, true);
            if (!bCurrent) {
                pStaff->SetHidden(pUndo, true);
            }
            pTrack->SetAllMeasuresNeedEngraving();
        }
        pPrevious = pTrack;
    }
}

// ---------------------------------------------------------------------------------------
// CListStaffArrangement

IMPLEMENT_SERIAL(CListStaffArrangement, CObject, 513 | VERSIONABLE_SCHEMA)

CListStaffArrangement::CListStaffArrangement() = default;

CListStaffArrangement::CListStaffArrangement(CUndoManager* pUndo) : CDoubleLinkListParent(pUndo) {}

CListStaffArrangement::~CListStaffArrangement() {
    if (!IsDetachedFromUndo()) {
        OnUndoableDelete(nullptr);
    }
}

// Writes the count, the two ends and then each arrangement in order. An arrangement met again in
// the archive is a reference to the same object, so the ends cost no second copy.
void CListStaffArrangement::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << static_cast<WORD>(m_nChildCount);
        ar << m_pFirstChild;
        ar << m_pLastChild;
        for (CStaffArrangement* p = m_pFirstChild; p != nullptr; p = p->m_pNextChild) {
            ar << p;
        }
        return;
    }
    const WORD nCount = ReadWord(ar);
    CStaffArrangement* pFirst = nullptr;
    CStaffArrangement* pLast = nullptr;
    // The two ends are read only to move the archive on. The links are built afresh in the loop,
    // behind any arrangements this list already holds.
    ar >> pFirst;
    ar >> pLast;
    // The links follow the order of the arrangements.
    CStaffArrangement* pPrev = m_pLastChild;
    for (WORD i = 0; i < nCount; ++i) {
        CStaffArrangement* p = nullptr;
        ar >> p;
        // A null entry or one already linked into this list is refused. Linking the same
        // arrangement twice would bend the chain back on itself, and walks over it would not end.
        if (p == nullptr || p->m_pParentList == this) {
            throw CArchiveException(CArchiveException::badIndex, "bad staff arrangement list");
        }
        p->m_pParentList = this;
        p->m_pPrevChild = pPrev;
        p->m_pNextChild = nullptr;
        if (pPrev != nullptr) {
            pPrev->m_pNextChild = p;
        } else {
            m_pFirstChild = p;
        }
        m_pLastChild = p;
        pPrev = p;
        ++m_nChildCount;
    }
}

// The comparison is exact, including case, and the first match wins.
CStaffArrangement* CListStaffArrangement::FindByName(const std::string& name) const {
    for (CStaffArrangement* p = m_pFirstChild; p != nullptr; p = p->m_pNextChild) {
        if (p->GetName() == name) {
            return p;
        }
    }
    return nullptr;
}

// Looks for an arrangement whose visible staves are exactly these tracks, apart from the
// conductor, which is ignored unless it is in the list. For A and B, one showing only A fails the
// first test and one showing A, B and C fails the second. An empty list matches an arrangement
// with no visible track of its own.
CStaffArrangement*
CListStaffArrangement::FindArrangementShowing(const std::vector<CTrack*>& tracks,
                                              const CStaffArrangement* pExcluded) const {
    for (CStaffArrangement* p = m_pFirstChild; p != nullptr; p = p->m_pNextChild) {
        if (p == pExcluded) {
            continue;
        }
        bool bShows = std::all_of(tracks.begin(), tracks.end(), [p](const CTrack* pTrack) {
            const CStaffDescription* pStaff = p->FindStaffOfTrack(pTrack);
            return pStaff != nullptr && !pStaff->IsHidden();
        });
        POSITION pos = nullptr;
        for (CStaffDescription* s = p->GetFirstStaff(pos); bShows && s != nullptr;
             s = p->GetNextStaff(pos, true)) {
            if (s->IsHidden() || s->GetTrack() == nullptr || s->GetTrack()->IsConductor()) {
                continue;
            }
            bShows = std::find(tracks.begin(), tracks.end(), s->GetTrack()) != tracks.end();
        }
        if (bShows) {
            return p;
        }
    }
    return nullptr;
}

// Muted tracks are included and the conductor is left out, in line with what the search compares.
// The arrangement itself is excluded, since it would otherwise be its own match.
CStaffArrangement*
CListStaffArrangement::FindEquivalentArrangement(const CStaffArrangement* pArrangement) const {
    std::vector<CTrack*> tracks;
    pArrangement->CollectVisibleTracks(tracks, true, true);
    return FindArrangementShowing(tracks, pArrangement);
}

// Creates a first arrangement if there is none, syncs them, then deletes those that show no track
// besides the conductor, always keeping at least one. The order matters, because syncing can both
// empty an arrangement and fill it.
void CListStaffArrangement::SyncWithTrackList(CUndoManager* pUndo, CTrackList* pTrackList) {
    CSong* pSong = pTrackList->GetSong();
    if (m_nChildCount == 0) {
        auto* pArrangement = new CStaffArrangement(pUndo, this);
        if (pSong != nullptr) {
            // The new arrangement must become the song's current one before it is synced;
            // otherwise its staves would be hidden as they are added.
            pSong->SetStaffArrangement(pUndo, pArrangement);
        }
        if (CConductor* pConductor = pTrackList->GetConductor()) {
            CStaffDescription* pStaff = pArrangement->AddStaff(pUndo, pConductor, true, nullptr);
            pStaff->SetPlay(pUndo, false);
        }
    }
    for (CStaffArrangement* p = m_pFirstChild; p != nullptr; p = p->m_pNextChild) {
        p->SyncWithTrackList(pUndo, pTrackList);
    }

    // Candidates are collected first because deleting an arrangement unlinks it and would break
    // the walk along the links.
    std::vector<CStaffArrangement*> empty;
    for (CStaffArrangement* p = m_pFirstChild; p != nullptr; p = p->m_pNextChild) {
        if (!p->HasVisibleNonConductorStaff()) {
            empty.push_back(p);
        }
    }
    if (static_cast<int>(empty.size()) == m_nChildCount) {
        // The song keeps one arrangement: the current one, else the first.
        CStaffArrangement* pKept = pSong != nullptr ? pSong->GetStaffArrangement() : nullptr;
        // The current arrangement is missing from the candidates when there is none or when it is
        // not in this list; then the first candidate is kept.
        if (std::find(empty.begin(), empty.end(), pKept) == empty.end()) {
            pKept = empty.front();
        }
        empty.erase(std::find(empty.begin(), empty.end(), pKept));
    }
    for (CStaffArrangement* p : empty) {
        // This is asked before the deletion, after which p must not be used. The new current
        // arrangement may itself be next to go: with X and Y empty, Z not, and X current, the role
        // passes to Y and then to Z.
        const bool bWasCurrent = pSong != nullptr && pSong->GetStaffArrangement() == p;
        p->DeleteArrangement(pUndo);
        if (bWasCurrent) {
            pSong->SetStaffArrangement(pUndo, m_pFirstChild);
        }
    }
}

// A null pArrangement applies the setting to the whole list; otherwise only that arrangement is
// changed, and only if it is in this list. The setters below follow the same rule, and each
// arrangement saves its own undo state.
void CListStaffArrangement::SetPortrait(CUndoManager* pUndo, CStaffArrangement* pArrangement,
                                        BOOL bPortrait) {
    for (CStaffArrangement* p = m_pFirstChild; p != nullptr; p = p->m_pNextChild) {
        if (pArrangement == nullptr || p == pArrangement) {
            p->SetPortrait(pUndo, bPortrait);
        }
    }
}

void CListStaffArrangement::SetPaperSize(CUndoManager* pUndo, CStaffArrangement* pArrangement,
                                         int nPaperSize) {
    for (CStaffArrangement* p = m_pFirstChild; p != nullptr; p = p->m_pNextChild) {
        if (pArrangement == nullptr || p == pArrangement) {
            p->SetPaperSize(pUndo, nPaperSize);
        }
    }
}

void CListStaffArrangement::SetPageLayout(CUndoManager* pUndo, CStaffArrangement* pArrangement,
                                          int nUnits, int nFirstTop, int nTop, int nBottom,
                                          int nLeft, int nRight, int nSixth, BOOL bOddPagesLeft) {
    for (CStaffArrangement* p = m_pFirstChild; p != nullptr; p = p->m_pNextChild) {
        if (pArrangement == nullptr || p == pArrangement) {
            p->SetPageLayout(pUndo, nUnits, nFirstTop, nTop, nBottom, nLeft, nRight, nSixth,
                             bOddPagesLeft);
        }
    }
}

void CListStaffArrangement::SetPageValue(CUndoManager* pUndo, CStaffArrangement* pArrangement,
                                         int nValue) {
    for (CStaffArrangement* p = m_pFirstChild; p != nullptr; p = p->m_pNextChild) {
        if (pArrangement == nullptr || p == pArrangement) {
            p->SetPageValue(pUndo, nValue);
        }
    }
}

void CListStaffArrangement::SetHiddenObjectTypes(CUndoManager* pUndo,
                                                 CStaffArrangement* pArrangement,
                                                 const CHideTypesOfObjects& types) {
    for (CStaffArrangement* p = m_pFirstChild; p != nullptr; p = p->m_pNextChild) {
        if (pArrangement == nullptr || p == pArrangement) {
            // With a null pArrangement the measures are invalidated once for each arrangement that
            // finds a song, even if it is the same song.
            p->SetHiddenObjectTypes(pUndo, types);
        }
    }
}

} // namespace QV
