/*
 * Builds, stores and tears down a song, and runs the commands that change it as undoable
 * transactions. BeginTransaction calls the before-callback, opens a transaction and keeps the
 * song's stored bytes; the command then edits; EndTransaction validates the marked measures,
 * compares the bytes, calls the after-callback and decides whether an undo step remains.
 * AbortTransaction takes a command back instead. The song's own state passes to and from undo
 * through one snapshot, which holds some parts by pointer and others by value. Callbacks, undo
 * manager and change flags are shared by all of these steps.
 */
#include "engine/song/Song.h"

#include "engine/song/music/ArchiveHelpers.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/runtime/Engine.h"
#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/song/music/Chordnam.h"
#include "engine/song/music/Hidetype.h"
#include "engine/song/fonts/Songfont.h"
#include "engine/song/NamedSysEx.h"
#include "engine/song/SongOptions.h"
#include "engine/song/Staffarr.h"
#include "engine/song/events/EventComment.h"
#include "engine/song/tracks/Track.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Trckmeas.h"
#include "platform/core/Archive.h"
#include "platform/core/File.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <string>
#include <vector>

namespace QV {

const char* const g_szSongTitlePlaceholder = "-- Song Title --";

namespace {

// Shared by all songs but copied by the constructors, so SetTempoGraphDefaults reaches only songs
// made after the call.
int s_nTempoGraphDefaultLow = 20;
int s_nTempoGraphDefaultHigh = 240;

// Larger than any real measure index, so a "smaller than" test lets the first real index replace
// it. As the first changed measure it means that none changed; as the view's last measure it means
// the end of the song, which SettleViewRangeLastMeasure turns into an index.
constexpr int kNoMeasure = INT_MAX;

} // namespace

IMPLEMENT_SERIAL(CSong, CObject, 514 | VERSIONABLE_SCHEMA)

void CSong::SetTempoGraphDefaults(int nLow, int nHigh) {
    s_nTempoGraphDefaultLow = nLow;
    s_nTempoGraphDefaultHigh = nHigh;
}

// Makes only the parts that Serialize writes through their own Serialize call, without a null
// test: the option records and the arrangement list. The track list, fonts, page texts and batches
// are not made here.
CSong::CSong() : CUndoObj(nullptr) {
    m_strTitle = g_szSongTitlePlaceholder;
    m_nTempoGraphLow = s_nTempoGraphDefaultLow;
    m_nTempoGraphHigh = s_nTempoGraphDefaultHigh;
    CreateOptionRecords();
    m_pArrangements = new CListStaffArrangement(nullptr);
}

CSong::CSong(BeforeCommandCallback pBefore, AfterCommandCallback pAfter, void* pArgument,
             CUndoManager* pUndo, int nConstructionFlag, bool bDefaultFonts)
    : CUndoObj(nullptr), m_nConstructionFlag(nConstructionFlag), m_pBeforeCommand(pBefore),
      m_pAfterCommand(pAfter), m_pCallbackArgument(pArgument),
      m_bUndoEnabled(pUndo != nullptr ? TRUE : FALSE), m_pUndoManager(pUndo) {
    m_strTitle = g_szSongTitlePlaceholder;
    m_nTempoGraphLow = s_nTempoGraphDefaultLow;
    m_nTempoGraphHigh = s_nTempoGraphDefaultHigh;
    // Nothing of a new song is recorded: its parts are made without a manager.
    m_pTrackList = new CTrackList(nullptr, this, true);
    m_pNamedSysExList = new CNamedSysExList(nullptr);
    m_pArrangements = new CListStaffArrangement(nullptr);
    // Needs the arrangement list made on the line before, which it is given.
    m_pCurrentArrangement = new CStaffArrangement(nullptr, m_pArrangements);
    m_pPageTexts = new CEngravePageTextList(nullptr, this);
    m_pFontManager = new CSongFontManager(nullptr, this, bDefaultFonts ? TRUE : FALSE);
    CreateOptionRecords();
}

// Both constructors need these records, because Serialize uses all three without testing for null.
void CSong::CreateOptionRecords() {
    m_pDurationTable = new CNoteDurationAdjustmentTable;
    m_pChordNameOptions = new CChordNameDisplayOptions;
    m_pPickupBeats = new CPickupBeatsOptions;
}

// Undo is switched off and the manager dropped before the parts go, so that tearing down records
// nothing. A song detached from undo skips OnUndoableDelete and leaves its parts alone. The two
// plain option records are deleted directly; the pickup beats are an undoable object and go
// through UndoableDelete with no manager.
CSong::~CSong() {
    DeleteAllLocators();
    m_bUndoEnabled = FALSE;
    m_pUndoManager = nullptr;
    if (!IsDetachedFromUndo()) {
        OnUndoableDelete(nullptr);
    }
    delete m_pDurationTable;
    delete m_pChordNameOptions;
    if (m_pPickupBeats != nullptr) {
        m_pPickupBeats->UndoableDelete(nullptr);
    }
}

void CSong::OnUndoableDelete(CUndoManager* pUndo) {
    // Must come before the pointers are cleared: a snapshot taken later would hold nulls, and
    // undoing the delete could not bring the parts back.
    SaveUndoState(pUndo);
    if (m_pTrackList != nullptr) {
        // Each part is unhooked from the song before it is deleted, so code that runs during the
        // delete finds null rather than a half-deleted object. It also makes a second call pass
        // over the part.
        CTrackList* p = m_pTrackList;
        m_pTrackList = nullptr;
        p->UndoableDelete(pUndo);
    }
    if (m_pNamedSysExList != nullptr) {
        CNamedSysExList* p = m_pNamedSysExList;
        m_pNamedSysExList = nullptr;
        p->UndoableDelete(pUndo);
    }
    if (m_pArrangements != nullptr) {
        CListStaffArrangement* p = m_pArrangements;
        m_pArrangements = nullptr;
        // Cleared along with the list; it gets no delete of its own here.
        m_pCurrentArrangement = nullptr;
        p->UndoableDelete(pUndo);
    }
    if (m_pPageTexts != nullptr) {
        CEngravePageTextList* p = m_pPageTexts;
        m_pPageTexts = nullptr;
        p->UndoableDelete(pUndo);
    }
    if (m_pFontManager != nullptr) {
        CSongFontManager* p = m_pFontManager;
        m_pFontManager = nullptr;
        p->UndoableDelete(pUndo);
    }
}

// ---- Storage

void CSong::Serialize(CArchive& ar) {
    // The order and width of these writes are the stored format, so a field added, moved or
    // widened here changes what a reader must expect. The same record serves as the command's
    // comparison bytes, so state that is not written here, such as the view range, has to be
    // compared separately.
    if (ar.IsStoring()) {
        ar << m_pTrackList;
        ar << m_pCurrentArrangement;
        m_pArrangements->Serialize(ar);
        ar << m_pPageTexts;
        ar << m_pFontManager;
        ar << static_cast<BYTE>(m_bMeasureNumbersShown);
        SerializeInt16(ar, m_nMeasureNumberInterval);
        // Keeps the low 16 bits: a first measure number of -1 is stored as 65535.
        ar << static_cast<WORD>(m_nFirstMeasureNumber);
        ar << static_cast<BYTE>(m_bCollapseRests);
        ar << static_cast<BYTE>(m_bOldShowInstrumentNames);
        for (int v : m_nOldInstrumentNameValues) {
            ar << static_cast<WORD>(v);
        }
        ar << static_cast<BYTE>(m_bHideEmptyStaves);
        SerializeInt16(ar, m_nPageTurnAnticipation);
        ar << m_nNoteEntryVelocity;
        m_pDurationTable->Serialize(ar);
        m_pChordNameOptions->Serialize(ar);
        m_pPickupBeats->Serialize(ar);
        ar << m_strTitle;
        ar << static_cast<BYTE>(m_nFlagByte);
        ar << m_strCopyright;
        ar << m_strComposer;
        ar << m_strArranger;
        ar << m_strLyricist;
        ar << m_strCopyist;
        ar << m_strOtherInformation;
        ar << static_cast<WORD>(m_nTempoGraphLow);
        ar << static_cast<WORD>(m_nTempoGraphHigh);
        m_eventListFilter.Serialize(ar);
        ar << m_pNamedSysExList;
        SerializeEnumAsByte(ar, m_bShowAdjustmentBarlines);
        // The comment texts follow the song's own fields, so they are the last thing written.
        WriteCommentTexts(ar, m_pTrackList);
        return;
    }

    // Reading is left to ReadRecord, which is told the schema number of the stored object.
    ReadRecord(ar, static_cast<int>(ar.GetObjectSchema()));
}

// ---- Undo

// What undo keeps of the song itself.
class CSongUndoSnapshot : public CUndoSnapshot {
public:
    // Held by pointer: restoring puts the same object back into the song, and does not bring back
    // the object's former contents.
    CStaffArrangement* m_pCurrentArrangement = nullptr;
    CTrackList* m_pTrackList = nullptr;
    CNamedSysExList* m_pNamedSysExList = nullptr;
    CSongFontManager* m_pFontManager = nullptr;
    // The offsets of the song's duration-adjustment table.
    int m_durationOffsets[CNoteDurationAdjustmentTable::kRows] = {};
    BOOL m_bHideEmptyStaves = FALSE;
    BOOL m_bShowAdjustmentBarlines = FALSE;
    int m_nFirstChangedMeasure = 0;
    int m_bLayoutChanged = 0;
    int m_nPageTurnAnticipation = 0;
    BYTE m_nNoteEntryVelocity = 64;
    BOOL m_bMeasureNumbersShown = FALSE;
    int m_nMeasureNumberInterval = 0;
    int m_nFirstMeasureNumber = 0;
    BOOL m_bCollapseRests = FALSE;
    int m_nOldSpacing[2] = {0, 0};
    int m_nOldHorizontalSpacing = 0;
    // Held by value, like the duration offsets, because the song keeps one such record and has its
    // contents overwritten on restore.
    CChordNameDisplayOptions m_chordNameOptions;
    CPickupBeatsOptions* m_pPickupBeats = nullptr;
    // In the order of the texts array in ExchangeUndoData, from the title to the other
    // information.
    std::string m_texts[7];
    int m_nViewFirstMeasure = 0;
    int m_nViewLastMeasure = 0;
    int m_nTempoGraphLow = 0;
    int m_nTempoGraphHigh = 0;
};

CUndoSnapshot* CSong::CreateUndoSnapshot() {
    return new CSongUndoSnapshot;
}

// Saving copies the song into the snapshot and restoring copies it back, except for the change
// marks, which are merged. A field added to the snapshot needs a line in both halves.
void CSong::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {
    auto* p = static_cast<CSongUndoSnapshot*>(pData);
    // Both halves go through this one array, so the index alone ties a text to its slot in the
    // snapshot.
    std::string* texts[7] = {&m_strTitle,    &m_strCopyright, &m_strComposer,        &m_strArranger,
                             &m_strLyricist, &m_strCopyist,   &m_strOtherInformation};
    if (bSave) {
        p->m_pCurrentArrangement = m_pCurrentArrangement;
        p->m_pTrackList = m_pTrackList;
        p->m_pNamedSysExList = m_pNamedSysExList;
        p->m_pFontManager = m_pFontManager;
        p->m_bHideEmptyStaves = m_bHideEmptyStaves;
        p->m_bShowAdjustmentBarlines = m_bShowAdjustmentBarlines;
        p->m_nFirstChangedMeasure = m_nFirstChangedMeasure;
        p->m_bLayoutChanged = m_bLayoutChanged;
        p->m_nPageTurnAnticipation = m_nPageTurnAnticipation;
        p->m_nNoteEntryVelocity = m_nNoteEntryVelocity;
        p->m_bMeasureNumbersShown = m_bMeasureNumbersShown;
        p->m_nMeasureNumberInterval = m_nMeasureNumberInterval;
        p->m_nFirstMeasureNumber = m_nFirstMeasureNumber;
        p->m_bCollapseRests = m_bCollapseRests;
        p->m_nOldSpacing[0] = m_nOldSpacing[0];
        p->m_nOldSpacing[1] = m_nOldSpacing[1];
        p->m_nOldHorizontalSpacing = m_nOldHorizontalSpacing;
        p->m_chordNameOptions = *m_pChordNameOptions;
        p->m_pPickupBeats = m_pPickupBeats;
        for (int i = 0; i < 7; ++i) {
            p->m_texts[i] = *texts[i];
        }
        p->m_nViewFirstMeasure = m_nViewFirstMeasure;
        p->m_nViewLastMeasure = m_nViewLastMeasure;
        p->m_nTempoGraphLow = m_nTempoGraphLow;
        p->m_nTempoGraphHigh = m_nTempoGraphHigh;
        if (m_pDurationTable != nullptr) {
            std::copy(std::begin(m_pDurationTable->m_nOffset),
                      std::end(m_pDurationTable->m_nOffset), std::begin(p->m_durationOffsets));
        }
        return;
    }
    m_pCurrentArrangement = p->m_pCurrentArrangement;
    m_pTrackList = p->m_pTrackList;
    m_pNamedSysExList = p->m_pNamedSysExList;
    m_pFontManager = p->m_pFontManager;
    m_bHideEmptyStaves = p->m_bHideEmptyStaves;
    m_bShowAdjustmentBarlines = p->m_bShowAdjustmentBarlines;
    // The changed range only widens: what changed stays changed.
    if (p->m_nFirstChangedMeasure < m_nFirstChangedMeasure) {
        // With the song at 12 and the snapshot at 5 the result is 5; with the song at 3 it stays
        // 3.
        m_nFirstChangedMeasure = p->m_nFirstChangedMeasure;
    }
    // Merged in the same way: once either side says that the layout changed, a restore does not
    // clear it.
    m_bLayoutChanged = (m_bLayoutChanged || p->m_bLayoutChanged) ? 1 : 0;
    m_nPageTurnAnticipation = p->m_nPageTurnAnticipation;
    m_nNoteEntryVelocity = p->m_nNoteEntryVelocity;
    m_bMeasureNumbersShown = p->m_bMeasureNumbersShown;
    m_nMeasureNumberInterval = p->m_nMeasureNumberInterval;
    m_nFirstMeasureNumber = p->m_nFirstMeasureNumber;
    m_bCollapseRests = p->m_bCollapseRests;
    m_nOldSpacing[0] = p->m_nOldSpacing[0];
    m_nOldSpacing[1] = p->m_nOldSpacing[1];
    m_nOldHorizontalSpacing = p->m_nOldHorizontalSpacing;
    *m_pChordNameOptions = p->m_chordNameOptions;
    m_pPickupBeats = p->m_pPickupBeats;
    for (int i = 0; i < 7; ++i) {
        *texts[i] = p->m_texts[i];
    }
    m_nViewFirstMeasure = p->m_nViewFirstMeasure;
    m_nViewLastMeasure = p->m_nViewLastMeasure;
    m_nTempoGraphLow = p->m_nTempoGraphLow;
    m_nTempoGraphHigh = p->m_nTempoGraphHigh;
    if (m_pDurationTable != nullptr) {
        std::copy(std::begin(p->m_durationOffsets), std::end(p->m_durationOffsets),
                  std::begin(m_pDurationTable->m_nOffset));
    }
}

// Answers the former setting, so a caller can put it back. Switching off also empties the undo
// history: edits made meanwhile are not recorded, and older steps would no longer fit the song
// they are applied to.
BOOL CSong::EnableUndo(BOOL bEnable) {
    const BOOL bOld = m_bUndoEnabled;
    m_bUndoEnabled = bEnable ? TRUE : FALSE;
    if (!bEnable && m_pUndoManager != nullptr) {
        m_pUndoManager->Clear();
    }
    return bOld;
}

void CSong::SetCallbacks(BeforeCommandCallback pBefore, AfterCommandCallback pAfter,
                         void* pArgument) {
    m_pBeforeCommand = pBefore;
    m_pAfterCommand = pAfter;
    m_pCallbackArgument = pArgument;
}

void CSong::SaveState(CUndoManager* pUndo) {
    // With undo disabled nothing is saved, even if the caller passes a manager.
    if (m_bUndoEnabled) {
        SaveUndoState(pUndo);
    }
}

// Hands out the live table for editing, so the state is saved first; the song's snapshot carries
// the old offsets. Call it before changing the table, not after.
CNoteDurationAdjustmentTable* CSong::PrepareDurationAdjustmentsChange(CUndoManager* pUndo) {
    SaveState(pUndo);
    return m_pDurationTable;
}

// ---- Commands

void CSong::ClearChangeFlags() {
    // The first changed measure and the layout mark are not reset here; BeginTransaction does
    // that, and only when a manager is recording.
    m_bTracksChanged = 0;
    m_bStavesChanged = 0;
    m_bThirdChanged = 0;
    // A page text changed by one command is not news to the next: a flag kept on from the
    // title the open adds would make every later command engrave the whole score again.
    m_bPageTextsChanged = 0;
}

// Can be nested. The before-callback comes first, ahead of any change to the song or the undo
// manager. Without a recording manager the command still runs, with the flags and the last error
// cleared, but nothing can be taken back.
void CSong::BeginTransaction(const char* pszName, int nKindId) {
    if (m_pBeforeCommand != nullptr) {
        m_pBeforeCommand(this, m_pCallbackArgument);
    }
    if (CUndoManager* pUndo = GetRecordingManager()) {
        pUndo->BeginTransaction(pszName, nKindId);
        m_nFirstChangedMeasure = kNoMeasure;
        m_bLayoutChanged = 0;
        // Only the outermost transaction keeps the bytes. A nested one, at depth 2 or more, leaves
        // the outer command's bytes in place, since the comparison is about the whole command.
        if (pUndo->GetDepth() == 1 && pUndo->GetOpenTransaction() != nullptr) {
            std::string error;
            // If saving fails the flag is false, and the command then counts as one that changed
            // something.
            m_bCommandOpeningBytesKept = SaveToBytes(m_commandOpeningBytes, error);
            // The serial number ties the bytes to this one transaction, so they are not compared
            // at the end of another.
            m_nCommandOpeningTransaction = pUndo->GetOpenTransaction()->GetSerialNumber();
            // Kept beside the bytes because Serialize does not write the view range; a command
            // that only moves it would otherwise look like no change.
            m_nCommandOpeningViewFirst = m_nViewFirstMeasure;
            m_nCommandOpeningViewLast = m_nViewLastMeasure;
        }
    }
    ClearChangeFlags();
    SetLastError(0, nullptr);
}

// Lets a run of commands of one kind become a single undo step. If the last transaction has kind
// 7, a command of kind 7 reopens it, while one of kind 9, or one with no manager or no last
// transaction, begins its own.
void CSong::BeginOrContinueTransaction(const char* pszName, int nKindId) {
    CUndoManager* pUndo = GetRecordingManager();
    CUndoTransaction* pLast = pUndo != nullptr ? pUndo->GetLastTransaction() : nullptr;
    if (pLast != nullptr && pLast->GetKindId() == nKindId) {
        ContinueTransaction(pLast);
    } else {
        BeginTransaction(pszName, nKindId);
    }
}

// The argument is only tested for null: what gets reopened is the manager's last transaction,
// whichever one is passed. On every path the kept bytes survive only if they belong to the
// transaction that is open afterwards.
void CSong::ContinueTransaction(CUndoTransaction* pTransaction) {
    SetLastError(0, nullptr);
    CUndoManager* pUndo = GetRecordingManager();
    if (pUndo == nullptr) {
        ForgetCommandOpeningBytes();
        return;
    }
    if (pTransaction == nullptr && pUndo->GetNewestTransaction() == nullptr) {
        ForgetCommandOpeningBytes();
        pUndo->BeginTransaction("Internal transaction", 0);
        return;
    }
    // Read before the reopening, which can itself raise the depth.
    const bool bAlreadyOpen = pUndo->GetDepth() > 0;
    // The newest transaction cannot be continued when it is undone: the changes then go
    // into a transaction of their own rather than unrecorded.
    if (!pUndo->ReopenLastTransaction() && pUndo->GetDepth() == 0) {
        pUndo->BeginTransaction("Internal transaction", 0);
    }
    // A continued step holds changes of its own beginning, unless it is the step that this
    // song's last command made, reopened: the bytes from before that command still tell
    // at its end whether the whole step changed anything.
    const CUndoTransaction* pOpen = pUndo->GetOpenTransaction();
    if (bAlreadyOpen || pUndo->GetDepth() != 1 || pOpen == nullptr ||
        pOpen->GetSerialNumber() != m_nCommandOpeningTransaction) {
        // Suppose this song's last command was transaction 41: reopening 41 keeps its bytes, while
        // a nested call, or any transaction with another number, drops them.
        ForgetCommandOpeningBytes();
    }
}

// With bValidate, validates each measure marked as modified and clears the marks; without it, only
// clears them. The track's own flag lets unmarked tracks be skipped without looking at their
// measures, so a measure marked without that flag is not reached.
void CSong::SettleModifiedMeasures(bool bValidate) {
    if (m_pTrackList == nullptr) {
        return;
    }
    POSITION pos = nullptr;
    for (CTrack* pTrack = m_pTrackList->GetFirstTrack(pos); pTrack != nullptr;
         pTrack = m_pTrackList->GetNextTrack(pos)) {
        if (!pTrack->HasModifiedMeasures()) {
            continue;
        }
        const int nCount = pTrack->GetMeasureCount();
        for (int i = 0; i < nCount; ++i) {
            // Can answer null for an index within the count; such a measure is passed over.
            CTrackMeasure* pMeasure = pTrack->GetMeasure(i, nullptr, false);
            if (pMeasure == nullptr) {
                continue;
            }
            if (bValidate && pMeasure->IsModified()) {
                pMeasure->Validate(true, true);
            }
            // Validated or dropped: the mark has done its work (else it would outlive the
            // command).
            pMeasure->ClearModified();
        }
        pTrack->SetHasModifiedMeasures(false);
    }
}

void CSong::ForgetCommandOpeningBytes() {
    m_bCommandOpeningBytesKept = false;
    // Swapping with an empty vector gives the memory back, which clear() would not have to do; the
    // bytes hold a whole stored song.
    std::vector<BYTE>().swap(m_commandOpeningBytes);
}

// Answers true only on proof: bytes kept, the same outermost transaction still open, the same view
// range and equal bytes. Anything else, a failed save included, counts as changed. The cheap tests
// come first because the last one stores the whole song again.
bool CSong::IsUnchangedSinceCommandOpened() const {
    const CUndoTransaction* pOpen =
        m_pUndoManager != nullptr ? m_pUndoManager->GetOpenTransaction() : nullptr;
    if (!m_bCommandOpeningBytesKept || pOpen == nullptr || m_pUndoManager->GetDepth() != 1 ||
        pOpen->GetSerialNumber() != m_nCommandOpeningTransaction ||
        m_nViewFirstMeasure != m_nCommandOpeningViewFirst ||
        m_nViewLastMeasure != m_nCommandOpeningViewLast) {
        return false;
    }
    std::vector<BYTE> bytes;
    std::string error;
    return SaveToBytes(bytes, error) && bytes == m_commandOpeningBytes;
}

// Answers 1 for success and 0 for a command that failed and was taken back. A successful command
// ends in one of three ways: rolled back as unchanged, dropped without a step, or closed as an
// undo step. Without a recording manager a failure cannot be taken back, so it is thrown to the
// caller instead.
int CSong::EndTransaction(int nCommandArgument, BOOL bMarkModified, int) {
    int nResult = 1;
    bool bUnchanged = false;
    bool bTakenBack = false;
    bool bStepStands = false;
    CUndoManager* pRecording = GetRecordingManager();
    try {
        // Comes before the comparison because validating can change measures, and those changes
        // belong to the command.
        SettleModifiedMeasures(true);
        // Compared before the views hear of the command: their workers stay paused until then.
        bUnchanged = IsUnchangedSinceCommandOpened();
        if (bUnchanged && pRecording != nullptr &&
            pRecording->OpenTransactionMadeOrDeletedObjects()) {
            // Records deleted and made again as they were: the command is taken back whole
            // before any view engraves from the new ones, so that every record a view or a
            // layout still holds is the song's again.
            bTakenBack = pRecording->EndTransactionAsNoStep() == CUndoManager::NoStep::kRolledBack;
        }
        // The command's own transaction is still open here, so depth 1 is the outermost one. A
        // nested end skips the callback and leaves it to the outer end.
        if (!bTakenBack && m_pAfterCommand != nullptr &&
            (m_pUndoManager == nullptr || m_pUndoManager->GetDepth() <= 1)) {
            // An answer of 0 means that the callback failed. Throwing leads to the same handling
            // as a notation error raised while validating.
            if (m_pAfterCommand(this, m_pCallbackArgument, nCommandArgument) == 0) {
                ThrowNotationException();
            }
            ClearChangeFlags();
        }
    } catch (const CNotationException&) {
        nResult = 0;
    }
    if (nResult == 0) {
        if (pRecording != nullptr) {
            // The whole command goes, the callback's changes included, and the views are
            // told about the restored song.
            pRecording->UndoAndDiscardLastTransaction();
            if (m_pAfterCommand != nullptr) {
                // The answer is ignored this time: the command has already failed and been taken
                // back.
                m_pAfterCommand(this, m_pCallbackArgument, nCommandArgument);
            }
        } else {
            // Drops the marks before throwing, since the throw skips the clearing at the end.
            SettleModifiedMeasures(false);
            throw CNotationException();
        }
    } else if (bTakenBack) {
        // The views hear of the records it took back, as after a failed command.
        if (m_pAfterCommand != nullptr) {
            m_pAfterCommand(this, m_pCallbackArgument, nCommandArgument);
        }
    } else if (bUnchanged && pRecording != nullptr &&
               !pRecording->OpenTransactionMadeOrDeletedObjects() &&
               pRecording->EndTransactionAsNoStep() == CUndoManager::NoStep::kDropped) {
        // Only states saved, the views' engraving's included: no undo step, nothing modified.
    } else {
        // Reached when something changed, when no manager records, or when the manager did not
        // drop the transaction. A caller passes false to leave the song's modified mark as it is.
        if (bMarkModified) {
            SetModified(true);
        }
        // Without a manager there is no transaction to close, so no step stands and the bytes are
        // forgotten below.
        if (pRecording != nullptr) {
            pRecording->EndTransaction(TRUE, TRUE);
            bStepStands = true;
        }
    }
    // Only after the outermost end; while an outer command is open, its bytes are still needed for
    // its own comparison.
    if (m_pUndoManager == nullptr || m_pUndoManager->GetDepth() == 0) {
        // The step that the command made keeps the bytes from before it, for the command
        // that reopens it (ContinueTransaction); any other end forgets them.
        const CUndoTransaction* pNewest =
            m_pUndoManager != nullptr ? m_pUndoManager->GetNewestTransaction() : nullptr;
        if (!bStepStands || pNewest == nullptr ||
            pNewest->GetSerialNumber() != m_nCommandOpeningTransaction) {
            ForgetCommandOpeningBytes();
        }
    }
    // Clears marks set since the first pass, by the callback for instance. It does not validate,
    // because the transaction may be closed and the changes would go unrecorded.
    SettleModifiedMeasures(false);
    return nResult;
}

// Takes the innermost command back without validating or comparing anything. Without a recording
// manager the edits stay, but both callbacks still run.
void CSong::AbortTransaction(int nCommandArgument) {
    ForgetCommandOpeningBytes();
    // The roll-back frees what the command made, which a layout worker may be reading: the
    // callback pauses the workers first, as at a command's start.
    if (m_pBeforeCommand != nullptr) {
        m_pBeforeCommand(this, m_pCallbackArgument);
    }
    if (CUndoManager* pUndo = GetRecordingManager()) {
        pUndo->UndoAndDiscardLastTransaction();
    }
    // Tested after the roll-back, so depth 0 means that no outer command is left open; otherwise
    // the views hear when that one ends.
    if (m_pAfterCommand != nullptr &&
        (m_pUndoManager == nullptr || m_pUndoManager->GetDepth() == 0)) {
        m_pAfterCommand(this, m_pCallbackArgument, nCommandArgument);
    }
}

// Replaces the open end with a real index and keeps it: with 32 measures the answer is 31, and it
// stays 31 if measures are added later. A range that already has an end is returned unchanged. The
// conductor must exist when the end is still open.
int CSong::SettleViewRangeLastMeasure() {
    if (m_nViewLastMeasure == kNoMeasure) {
        CConductor* pConductor = GetConductor();
        QV_ASSERT(pConductor != nullptr);
        m_nViewLastMeasure = pConductor->GetMeasureCount() - 1;
    }
    return m_nViewLastMeasure;
}

} // namespace QV
