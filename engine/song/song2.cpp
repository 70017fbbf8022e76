// The song's locator registry, its setters and its song-wide operations.
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/runtime/MidiHooks.h"
#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/SongLocator.h"
#include "engine/song/music/Chordnam.h"
#include "engine/song/music/Hidetype.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/tracks/Track.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/measures/Trmsslvc.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <vector>

namespace QV {

// ---- Locators

CSongLocator::~CSongLocator() noexcept(false) = default;

// A new locator goes in at the head of a doubly linked list, so the cost does not depend on how
// many are registered. The locator must not be in a list yet: a second registration would
// overwrite its links and cut the chain.
void CSong::RegisterLocator(CSongLocator* pLocator) {
    const std::lock_guard lock(m_locatorMutex);
    // A registered locator has a previous link, or is the head.
    QV_ASSERT(pLocator->m_pPrevPtr == nullptr && pLocator != m_pFirstLocator);
    pLocator->m_pSong = this;
    pLocator->m_pNextPtr = m_pFirstLocator;
    if (m_pFirstLocator != nullptr) {
        // The old head gets its previous link here, and from now on that link is what shows it as
        // registered.
        m_pFirstLocator->m_pPrevPtr = pLocator;
    }
    m_pFirstLocator = pLocator;
}

// Takes the locator out by joining its neighbours. With A, B, C in the list, removing B makes A's
// next link C and C's previous link A.
void CSong::UnregisterLocator(CSongLocator* pLocator) {
    const std::lock_guard lock(m_locatorMutex);
    // The head has no previous locator whose next link could be redirected, so m_pFirstLocator
    // itself moves on. Any other locator without a previous link was not registered, which the
    // assertion catches.
    if (pLocator != m_pFirstLocator) {
        QV_ASSERT(pLocator->m_pPrevPtr != nullptr);
        pLocator->m_pPrevPtr->m_pNextPtr = pLocator->m_pNextPtr;
    } else {
        m_pFirstLocator = pLocator->m_pNextPtr;
    }
    if (pLocator->m_pNextPtr != nullptr) {
        pLocator->m_pNextPtr->m_pPrevPtr = pLocator->m_pPrevPtr;
    }
    // Both links are cleared so that the locator can pass the assertion in RegisterLocator if it
    // is registered again. Its song pointer is left as it is.
    pLocator->m_pNextPtr = nullptr;
    pLocator->m_pPrevPtr = nullptr;
}

// Makes the locators on pScore forget their cached object; their score pointer and their place in
// the list stay. A null pScore matches the locators that have no score.
void CSong::ClearScoreFlag(CScore* pScore) {
    const std::lock_guard lock(m_locatorMutex);
    for (CSongLocator* p = m_pFirstLocator; p != nullptr; p = p->m_pNextPtr) {
        if (p->m_pScore == pScore) {
            p->m_pCachedObject = nullptr;
        }
    }
}

// The loop ends only because each deletion moves the head on, so a destructor that left the list
// alone would make it delete the same locator twice. Unregistering takes the locator mutex again
// on this thread, which therefore has to be of a kind that can be locked repeatedly by its owner.
void CSong::DeleteAllLocators() {
    const std::lock_guard lock(m_locatorMutex);
    while (m_pFirstLocator != nullptr) {
        // The locator's destructor unregisters it.
        delete m_pFirstLocator;
    }
}

// ---- Owned objects and flags

CConductor* CSong::GetConductor() const {
    return m_pTrackList != nullptr ? m_pTrackList->GetConductor() : nullptr;
}

// The caller receives a copy, so changes to it reach the song only through
// SetChordNameDisplayOptions. The song's options object must exist, since it is dereferenced
// unchecked.
void CSong::GetChordNameDisplayOptions(CChordNameDisplayOptions& options) const {
    options = *m_pChordNameOptions;
}

// Keeps the earliest measure reported so far: calls with 12, 5 and 9 leave 5. The state is saved
// first, so that it still holds the earlier values.
void CSong::SetLayoutChangedFrom(int nMeasure) {
    SaveState(m_pUndoManager);
    m_nFirstChangedMeasure = std::min(m_nFirstChangedMeasure, nMeasure);
    m_bLayoutChanged = 1;
}

// Both flags move together, so clearing the modified state also clears the one for automatic
// saving.
void CSong::SetModified(bool b) {
    m_bModified = b ? 1 : 0;
    m_bModifiedSinceAutoSave = b ? 1 : 0;
}

// Remembers the highest measure reported since the mark was last taken. The first report after
// TakeLayoutHighWaterMark replaces the old mark even when it is lower: reports of 8 and 12 give
// 12, and after a take a report of 3 gives 3.
void CSong::RaiseLayoutHighWaterMark(int nMeasure) {
    if (m_bLayoutHighWaterTaken) {
        m_bLayoutHighWaterTaken = false;
        m_nLayoutHighWater = nMeasure;
    } else if (nMeasure > m_nLayoutHighWater) {
        m_nLayoutHighWater = nMeasure;
    }
}

// Taking the mark does not reset it. It only sets the flag that makes the next report start
// afresh, so two takes in a row answer the same value.
int CSong::TakeLayoutHighWaterMark() {
    m_bLayoutHighWaterTaken = true;
    return m_nLayoutHighWater;
}

// The first two entries are read back by TransposeAsHeardPitches as accidentals and kind of a key,
// so their order must be kept.
void CSong::SetImportedKeySignature(int nKey1, int nKey2, BOOL bMajor) {
    m_nImportedKey[0] = nKey1;
    m_nImportedKey[1] = nKey2;
    m_nImportedKey[2] = bMajor;
}

// ---- Setters

void CSong::MarkAllTrackMeasures() {
    // Whether a recording manager exists is all that InvalidateAllTrackMeasures passes on to the
    // measures; the manager itself is not handed to them.
    InvalidateAllTrackMeasures(true, GetRecordingManager());
}

void CSong::SetMeasureNumbering(BOOL bShown, int nInterval) {
    SaveState(m_pUndoManager);
    // A BOOL may hold any nonzero value, so it is reduced to TRUE or FALSE before it is stored.
    m_bMeasureNumbersShown = bShown ? TRUE : FALSE;
    m_nMeasureNumberInterval = nInterval;
    // The measures' layouts are invalidated through the conductor; the track measures are not
    // marked for engraving here, unlike in SetCollapseMultipleMeasureRests.
    InvalidateLayout(GetRecordingManager());
}

void CSong::SetFirstMeasureNumber(int nFirst) {
    SaveState(m_pUndoManager);
    m_nFirstMeasureNumber = nFirst;
}

void CSong::SetCollapseMultipleMeasureRests(BOOL bCollapse) {
    SaveState(m_pUndoManager);
    m_bCollapseRests = bCollapse ? TRUE : FALSE;
    MarkAllTrackMeasures();
}

// The common path of the text setters below: field is a reference to one of this song's own
// strings. Saving must come before the assignment, or the saved state would already hold the new
// text.
void CSong::SetText(CUndoManager* pUndo, std::string& field, const std::string& text) {
    SaveState(pUndo);
    field = text;
}

void CSong::SetTitle(CUndoManager* pUndo, const std::string& text) {
    SetText(pUndo, m_strTitle, text);
}
void CSong::SetCopyright(CUndoManager* pUndo, const std::string& text) {
    SetText(pUndo, m_strCopyright, text);
}
void CSong::SetComposer(CUndoManager* pUndo, const std::string& text) {
    SetText(pUndo, m_strComposer, text);
}
void CSong::SetArranger(CUndoManager* pUndo, const std::string& text) {
    SetText(pUndo, m_strArranger, text);
}
void CSong::SetLyricist(CUndoManager* pUndo, const std::string& text) {
    SetText(pUndo, m_strLyricist, text);
}
void CSong::SetCopyist(CUndoManager* pUndo, const std::string& text) {
    SetText(pUndo, m_strCopyist, text);
}
void CSong::SetOtherInformation(CUndoManager* pUndo, const std::string& text) {
    SetText(pUndo, m_strOtherInformation, text);
}

// Marks the measures of each track from the smaller of the old and the new first measure to the
// end. Going from 4 to 10 and going from 10 to 4 both mark from 4, since the measures between are
// affected either way. INT_MAX stands for the end, because the track limits it to its last
// measure.
void CSong::SetViewRangeFirstMeasure(CUndoManager* pUndo, int nMeasure) {
    SaveState(pUndo);
    const int nFrom = std::min(m_nViewFirstMeasure, nMeasure);
    POSITION pos = nullptr;
    for (CTrack* p = m_pTrackList->GetFirstTrack(pos); p != nullptr;
         p = m_pTrackList->GetNextTrack(pos)) {
        p->SetMeasuresNeedEngraving(nFrom, INT_MAX);
    }
    m_nViewFirstMeasure = nMeasure;
}

// Only a range that grows invalidates layouts, starting at the old last measure. Going from 20 to
// 30 invalidates from 20 on, while going from 30 to 20 only stores the number.
void CSong::SetViewRangeLastMeasure(CUndoManager* pUndo, int nMeasure) {
    SaveState(pUndo);
    const int nOld = m_nViewLastMeasure;
    m_nViewLastMeasure = nMeasure;
    if (nMeasure > nOld) {
        if (CConductor* pConductor = GetConductor()) {
            pConductor->InvalidateMeasureLayouts(pUndo, nOld, INT_MAX);
        }
    }
}

void CSong::SetHideEmptyStaves(BOOL bHide) {
    SaveState(m_pUndoManager);
    m_bHideEmptyStaves = bHide ? TRUE : FALSE;
    InvalidateLayout(GetRecordingManager());
}

void CSong::SetShowAdjustmentBarlines(BOOL bShow) {
    SaveState(m_pUndoManager);
    m_bShowAdjustmentBarlines = bShow ? TRUE : FALSE;
    InvalidateLayout(GetRecordingManager());
}

// A null manager is accepted here and means that the change is made without saving the state. The
// track measures are marked in both cases.
void CSong::SetPageTurnAnticipation(CUndoManager* pUndo, int nValue) {
    if (pUndo != nullptr) {
        SaveState(pUndo);
    }
    m_nPageTurnAnticipation = nValue;
    MarkAllTrackMeasures();
}

void CSong::SetTempoGraphRange(int nLow, int nHigh) {
    SaveState(m_pUndoManager);
    m_nTempoGraphLow = nLow;
    m_nTempoGraphHigh = nHigh;
}

// The options are copied into the object the song already has, so the caller keeps its own. Only
// the conductor's measures are marked for engraving; without a conductor the options are just
// stored.
void CSong::SetChordNameDisplayOptions(const CChordNameDisplayOptions& options) {
    SaveState(m_pUndoManager);
    *m_pChordNameOptions = options;
    if (CConductor* pConductor = GetConductor()) {
        pConductor->SetAllMeasuresNeedEngraving();
    }
}

void CSong::SetStaffArrangement(CUndoManager* pUndo, CStaffArrangement* pArrangement) {
    // Choosing the current arrangement again must leave no undo state behind and cause no new
    // engraving, so the test stands before the save. A null arrangement can be set; methods such
    // as HideStavesWithoutNotes check for it.
    if (pArrangement == m_pCurrentArrangement) {
        return;
    }
    SaveState(pUndo);
    m_pCurrentArrangement = pArrangement;
    MarkAllTrackMeasures();
}

void CSong::SetOldStaffSpacing(CUndoManager* pUndo, int nStaff, int nSystem) {
    SaveState(pUndo);
    // The array holds the system value first and the staff value second, the reverse of the
    // parameters: a call with staff 5 and system 9 stores 9, 5.
    m_nOldSpacing[0] = nSystem;
    m_nOldSpacing[1] = nStaff;
    InvalidateLayout(pUndo);
}

// ---- Song-wide operations

void CSong::GetMeasureNumberRange(int& nFirst, int& nLast) const {
    const CConductor* pConductor = GetConductor();
    const int nCount = pConductor != nullptr ? pConductor->GetMeasureCount() : 0;
    nFirst = m_nFirstMeasureNumber;
    // The last number is inclusive: a first number of 5 with 10 measures gives 5 to 14. Without
    // measures it is one below the first, which callers must read as an empty range.
    nLast = nFirst + nCount - 1;
}

// An untitled song is recognised by its title still being the placeholder. The answer is then the
// stored path with its folders; GetFileName is the method that strips them.
std::string CSong::GetTitleOrFileName() const {
    return m_strTitle == g_szSongTitlePlaceholder ? m_strPathName : m_strTitle;
}

void CSong::SetPathName(const std::string& path, bool bDropExtension) {
    m_strPathName = path;
    const size_t n = path.size();
    // Only an extension of three characters is dropped, and only when something stands before the
    // dot: "a.mid" becomes "a", while ".mid" and "a.midi" stay whole.
    if (bDropExtension && n >= 5 && path[n - 4] == '.') {
        m_strPathName.erase(n - 4);
    }
}

void CSong::GetFileName(std::string& text, bool bFullPath) const {
    if (bFullPath) {
        text = m_strPathName;
        return;
    }
    // Both kinds of separator are accepted, so the name is what follows the last of either. A path
    // without a separator is returned whole, and one that ends in a separator gives an empty name.
    const size_t nPos = m_strPathName.find_last_of("\\/");
    text = nPos == std::string::npos ? m_strPathName : m_strPathName.substr(nPos + 1);
}

// Sets or clears the engraving mark, depending on bNeedsEngraving, in the existing measures of the
// tracks. A song without a track list is accepted and nothing happens.
void CSong::InvalidateAllTrackMeasures(bool bNeedsEngraving, CUndoManager* pUndo) {
    if (m_pTrackList == nullptr) {
        return;
    }
    POSITION pos = nullptr;
    for (CTrack* p = m_pTrackList->GetFirstTrack(pos); p != nullptr;
         p = m_pTrackList->GetNextTrack(pos)) {
        for (int i = 0; i < p->GetMeasureCount(); ++i) {
            // The measure is asked for without creating it, so marking adds no measures to a
            // track; gaps answer null and are skipped.
            if (CTrackMeasure* pMeasure = p->GetMeasure(i, nullptr, false)) {
                pMeasure->SetNeedsEngraving(bNeedsEngraving, pUndo != nullptr);
            }
        }
    }
}

void CSong::InvalidateLayout(CUndoManager* pUndo) {
    if (CConductor* pConductor = GetConductor()) {
        pConductor->InvalidateAllMeasureLayouts(pUndo);
    }
}

// Replaces the measures nFirst to nLast, both included, with as many new ones as pOther has,
// taking over meters and beam groupings but no music. Replacing 4 to 7 from a song of 6 measures
// inserts at 4 to 9, which pushes the old four to 10 to 13, where they are then deleted.
void CSong::ReplaceMeasures(int nFirst, int nLast, const CSong* pOther) {
    CConductor* pConductor = GetConductor();
    const CConductor* pSource = pOther != nullptr ? pOther->GetConductor() : nullptr;
    if (pConductor == nullptr || pSource == nullptr) {
        return;
    }
    CUndoManager* pUndo = GetRecordingManager();
    const int nCount = pConductor->GetMeasureCount();
    // nFirst may equal the measure count, which appends. nLast is limited to the last measure, and
    // if it then lies below nFirst the call only inserts.
    nFirst = std::clamp(nFirst, 0, nCount);
    nLast = std::min(nLast, nCount - 1);
    // The new measures go in before the old ones are deleted, so that the conductor never
    // stands without measures.
    int nAt = nFirst;
    const int nSourceCount = pSource->GetMeasureCount();
    for (int m = 0; m < nSourceCount;) {
        const CConductorMeasure* pRun = pSource->GetConductorMeasure(m);
        if (pRun == nullptr) {
            break;
        }
        int nRun = 1;
        // Collects neighbouring source measures of the same meter and grouping into one run, so
        // that they are inserted with a single call. Five measures of which the first three are
        // alike give runs of 3 and 2 if the last two also match.
        for (const CConductorMeasure* p = pSource->GetConductorMeasure(m + nRun);
             p != nullptr && m + nRun < nSourceCount &&
             p->GetMeter() == pRun->GetMeter() && p->GetBeamGrouping() == pRun->GetBeamGrouping();
             p = pSource->GetConductorMeasure(m + nRun)) {
            ++nRun;
        }
        pConductor->InsertMeasures(pUndo, pRun->GetMeter(), pRun->GetBeamGrouping(), nAt, nRun,
                                   true, true, nullptr);
        nAt += nRun;
        m += nRun;
    }
    if (nLast >= nFirst) {
        // nAt now stands just past the inserted measures, which is where the first of the old ones
        // has moved to.
        pConductor->DeleteMeasures(pUndo, nAt, nLast - nFirst + 1, true);
    }
}

// Stops at the first marked measure. Gaps in a track count as needing nothing, and since they are
// not created the query changes nothing.
bool CSong::AnyMeasureNeedsEngraving() const {
    POSITION pos = nullptr;
    for (CTrack* p = m_pTrackList->GetFirstTrack(pos); p != nullptr;
         p = m_pTrackList->GetNextTrack(pos)) {
        for (int i = 0; i < p->GetMeasureCount(); ++i) {
            const CTrackMeasure* pMeasure = p->GetMeasure(i, nullptr, false);
            if (pMeasure != nullptr && pMeasure->NeedsEngraving()) {
                return true;
            }
        }
    }
    return false;
}

bool CSong::AnyMeasureNeedsLayout() const {
    const CConductor* pConductor = GetConductor();
    return pConductor != nullptr && pConductor->AnyMeasureNeedsLayout();
}

void CSong::SyncStaffArrangements(CUndoManager* pUndo) {
    m_pArrangements->SyncWithTrackList(pUndo, m_pTrackList);
}

// The setting goes to each arrangement, not just the current one. The track measures are marked
// once afterwards, because the arrangements share the same tracks.
void CSong::SetConcertPitch(CUndoManager* pUndo, BOOL bConcert) {
    for (CStaffArrangement* p = m_pArrangements->GetFirst(); p != nullptr;
         p = p->GetNextArrangement()) {
        p->SetConcertPitch(pUndo, bConcert);
    }
    InvalidateAllTrackMeasures(true, pUndo);
}

// Answers for one type only, the kSoundChanges entry of the current arrangement. Without an
// arrangement nothing counts as hidden.
BOOL CSong::AreObjectTypesHidden() const {
    if (m_pCurrentArrangement == nullptr) {
        return FALSE;
    }
    return m_pCurrentArrangement->GetHiddenObjectTypes()
        .m_nHide[CHideTypesOfObjects::kSoundChanges];
}

// Finds the lowest of the channels 0 to 15 that no track uses in any of its three channel fields.
// With pszDeviceName only tracks of that device name count; null makes all tracks count. If 0, 1
// and 3 are taken the answer is 2. When none is free the result is 0 and nChannel keeps its value.
int CSong::FindFreeChannel(int& nChannel, const char* pszDeviceName) const {
    bool used[16] = {};
    POSITION pos = nullptr;
    for (CTrack* p = m_pTrackList->GetFirstTrack(pos); p != nullptr;
         p = m_pTrackList->GetNextTrack(pos)) {
        if (pszDeviceName != nullptr && p->GetDeviceName() != pszDeviceName) {
            continue;
        }
        for (int i = 0; i < 3; ++i) {
            const int c = p->GetChannel(i);
            // The range test keeps values such as that of a track without a channel from indexing
            // outside the array.
            if (c >= 0 && c < 16) {
                used[c] = true;
            }
        }
    }
    for (int c = 0; c < 16; ++c) {
        if (!used[c]) {
            nChannel = c;
            return 1;
        }
    }
    return 0;
}

bool CSong::HasPlayableTrackWithNotes(bool bSkipPlayOnly) const {
    POSITION pos = nullptr;
    for (CTrack* p = m_pTrackList->GetFirstTrack(pos); p != nullptr;
         p = m_pTrackList->GetNextTrack(pos)) {
        if (p->IsConductor() || (bSkipPlayOnly && p->IsPlayOnly())) {
            continue;
        }
        if (p->HasNoteEvents()) {
            return true;
        }
    }
    return false;
}

// Only hides: a staff that has gained notes is not shown again here. Staves without a track and
// the conductor's staff are left alone.
void CSong::HideStavesWithoutNotes(CUndoManager* pUndo) {
    if (m_pCurrentArrangement == nullptr) {
        return;
    }
    POSITION pos = nullptr;
    for (CStaffDescription* pStaff = m_pCurrentArrangement->GetFirstStaff(pos); pStaff != nullptr;
         pStaff = m_pCurrentArrangement->GetNextStaff(pos)) {
        CTrack* pTrack = pStaff->GetTrack();
        if (pTrack != nullptr && !pTrack->IsConductor() && !pTrack->HasNoteEvents()) {
            pStaff->SetHidden(pUndo, true);
        }
    }
}

void CSong::TransposeAsHeardPitches(CUndoManager* pUndo, int nSemitones) {
    POSITION pos = nullptr;
    for (CTrack* p = m_pTrackList->GetFirstTrack(pos); p != nullptr;
         p = m_pTrackList->GetNextTrack(pos)) {
        // Drum tracks are left out because their pitches select instruments, so moving them would
        // change the sounds rather than the key.
        if (!p->IsConductor() && !p->IsDrum()) {
            p->Transpose(pUndo, nSemitones, 0, p->GetMeasureCount() - 1);
        }
    }
    // The imported key has to follow the notes, or it would still name the key before the
    // transposition.
    KEYSIG key(m_nImportedKey[0], m_nImportedKey[1]);
    key.Transpose(nSemitones);
    m_nImportedKey[0] = key.m_nAccidentals;
    m_nImportedKey[1] = key.m_nKind;
}

void CSong::UpdateTrackInstruments(CUndoManager* pUndo, CMidiDeviceConfig* pConfig) {
    POSITION pos = nullptr;
    for (CTrack* p = m_pTrackList->GetFirstTrack(pos); p != nullptr;
         p = m_pTrackList->GetNextTrack(pos)) {
        if (!p->IsConductor()) {
            p->EnsureBank(pUndo, pConfig);
        }
    }
}

void CSong::ConnectTracksToDevices(CMidiDeviceConfig* pConfig, bool bAssignChannels) {
    POSITION pos = nullptr;
    for (CTrack* p = m_pTrackList->GetFirstTrack(pos); p != nullptr;
         p = m_pTrackList->GetNextTrack(pos)) {
        if (p->IsConductor()) {
            continue;
        }
        p->ResolveDevice(pConfig, false);
        int nChannel = 0;
        // The channel is stored before the loop goes on, so the next search already sees it as
        // used: two tracks without channels on an otherwise unused device get 0 and 1. If no
        // channel is free the track stays without one.
        if (bAssignChannels && p->GetChannel() == kNoChannel &&
            FindFreeChannel(nChannel, p->GetDeviceName().c_str()) != 0) {
            p->SetChannel(GetRecordingManager(), nChannel);
        }
    }
}

void CSong::SetKeySignatureAllTracks(CUndoManager* pUndo, int nAccidentals, int nKind,
                                     bool bConcert) {
    POSITION pos = nullptr;
    for (CTrack* p = m_pTrackList->GetFirstTrack(pos); p != nullptr;
         p = m_pTrackList->GetNextTrack(pos)) {
        if (!p->IsConductor()) {
            // The false stands for marking changes, so the key flag is cleared in each measure of
            // the track.
            p->SetKeySignatureInAllMeasures(pUndo, nAccidentals, nKind, false, bConcert);
        }
    }
}

void CSong::SetKeySignatureRangeAllTracks(int nFirst, int nLast, int nAccidentals, int nKind,
                                          bool bConcert, bool bMarkChange) {
    POSITION pos = nullptr;
    for (CTrack* p = m_pTrackList->GetFirstTrack(pos); p != nullptr;
         p = m_pTrackList->GetNextTrack(pos)) {
        if (!p->IsConductor()) {
            // No undo manager is passed because the track fetches the song's recording manager
            // itself.
            p->SetKeySignatureRange(nFirst, nLast, nAccidentals, nKind, bConcert, bMarkChange);
        }
    }
}

// Leaves the position at the returned track, so the caller can go on with GetNextTrack. Only a
// conductor at the very front is skipped; one standing later would still be met.
CTrack* CSong::GetFirstTrackPosition(POSITION& position, bool bSkipConductor) const {
    CTrack* p = m_pTrackList->GetFirstTrack(position);
    if (bSkipConductor && p != nullptr && p->IsConductor()) {
        p = m_pTrackList->GetNextTrack(position);
    }
    return p;
}

void CSong::RewriteInitialVolumes(CUndoManager* pUndo) {
    POSITION pos = nullptr;
    for (CTrack* p = m_pTrackList->GetFirstTrack(pos); p != nullptr;
         p = m_pTrackList->GetNextTrack(pos)) {
        const int nVolume = p->GetInitialVolume(nullptr, nullptr);
        if (pUndo == nullptr) {
            p->SetInitialVolume(nullptr, nVolume);
        }
    }
}

void CSong::SetDeviceNameAllTracks(CUndoManager* pUndo, const std::string& name) {
    POSITION pos = nullptr;
    for (CTrack* p = m_pTrackList->GetFirstTrack(pos); p != nullptr;
         p = m_pTrackList->GetNextTrack(pos)) {
        // This changes the stored names only. The tracks keep their current device until
        // ResolveDevice looks the name up.
        p->SetDeviceName(pUndo, name);
    }
}

// Appends the devices in track order, each once. Entries already in the vector count as seen, so a
// caller can gather several songs into one list. Tracks whose device has not been resolved
// contribute nothing.
void CSong::CollectDevices(std::vector<CMidiDevice*>& devices) const {
    POSITION pos = nullptr;
    for (CTrack* p = m_pTrackList->GetFirstTrack(pos); p != nullptr;
         p = m_pTrackList->GetNextTrack(pos)) {
        CMidiDevice* pDevice = p->GetDevice();
        if (!p->IsConductor() && pDevice != nullptr &&
            std::find(devices.begin(), devices.end(), pDevice) == devices.end()) {
            devices.push_back(pDevice);
        }
    }
}

void CSong::ResetMidiDevices(bool bKeepLevels) {
    std::vector<CMidiDevice*> devices;
    CollectDevices(devices);
    // Working from the collected list resets a device once even when several tracks play on it.
    for (CMidiDevice* p : devices) {
        GetMidiRuntimeHooks().ResetChannels(p, bKeepLevels);
    }
}

void CSong::ResetAllControllersOnDevices() {
    std::vector<CMidiDevice*> devices;
    CollectDevices(devices);
    for (CMidiDevice* p : devices) {
        GetMidiRuntimeHooks().ResetAllControllers(p);
    }
}

void CSong::GetLastTickLocation(CLocation& location) const {
    const CConductor* pConductor = GetConductor();
    const int nCount = pConductor != nullptr ? pConductor->GetMeasureCount() : 0;
    METER meter;
    if (pConductor != nullptr) {
        pConductor->GetMeter(meter, nCount - 1);
    }
    // The measure part is a measure number that counts from m_nFirstMeasureNumber, not an index
    // from zero. With first number 1 and 8 measures, the last 1920 ticks long, the location is
    // measure 8, tick 1919.
    location = CLocation(m_nFirstMeasureNumber + nCount - 1, meter.GetLengthTicks() - 1);
}

bool CSong::HasPageTexts() const {
    return m_pPageTexts != nullptr && !m_pPageTexts->IsEmpty();
}

void CSong::CopyPageTextsFrom(CUndoManager* pUndo, const CSong* pOther) {
    const CEngravePageTextList* pSource = pOther->GetPageTexts();
    if (pSource != nullptr) {
        // The sources are gathered first: each copy appends itself to this song's list,
        // which is the source list when a song copies its own page texts.
        std::vector<const CEngravePageText*> sources;
        POSITION pos = nullptr;
        for (const CEngravePageText* p = pSource->GetFirst(pos); p != nullptr;
             p = pSource->GetNext(pos)) {
            sources.push_back(p);
        }
        for (const CEngravePageText* p : sources) {
            // The new object is not held here because it puts itself into this song's list.
            new CEngravePageText(pUndo, this, *p, pOther);
        }
    }
    // The changed mark is set even when the other song has no list.
    SetPageTextsChanged(true);
}

// ---- Page layout, marked slices and meters

void CSong::SetMarginUnits(CUndoManager* pUndo, int nUnits, CStaffArrangement* pArrangement) {
    // Only arrangements whose units differ are converted.
    const auto convert = [&](CStaffArrangement* p) {
        // GetPageMargins delivers three values at once; only the units are needed for the
        // comparison.
        int nOld = 0;
        int margins[6];
        BOOL bOddPagesLeft = FALSE;
        p->GetPageMargins(nOld, margins, bOddPagesLeft);
        if (nOld != nUnits) {
            p->SetMarginUnits(pUndo, nUnits);
        }
    };
    // A given arrangement is converted alone; null means each arrangement of the song.
    if (pArrangement != nullptr) {
        convert(pArrangement);
        return;
    }
    for (CStaffArrangement* p = m_pArrangements->GetFirst(); p != nullptr;
         p = p->GetNextArrangement()) {
        convert(p);
    }
}

namespace {

// A slice is marked when one of its slice voices carries a rest mark.
bool IsMarkedSlice(const CTrackMeasureSlice* pSlice) {
    const CTrackMeasureSliceVoice* voices[2] = {pSlice->GetVoice01(), pSlice->GetVoice2()};
    for (const CTrackMeasureSliceVoice* p : voices) {
        if (p != nullptr && p->GetRestMark() != 0) {
            return true;
        }
    }
    return false;
}

bool MeasureHasMarkedSlice(CTrack* pTrack, int nMeasure) {
    const CTrackMeasure* pMeasure = pTrack->GetMeasure(nMeasure, nullptr, false);
    if (pMeasure == nullptr) {
        return false;
    }
    for (const CTrackMeasureSlice* p = pMeasure->GetEarliestSlice(); p != nullptr;
         p = p->GetLater()) {
        if (IsMarkedSlice(p)) {
            return true;
        }
    }
    return false;
}

} // namespace

// Both ends are included and may lie outside the song, because they are limited for each track to
// the measures it has.
bool CSong::RangeHasMarkedSlices(int nFirst, int nLast) const {
    POSITION pos = nullptr;
    for (CTrack* p = m_pTrackList->GetFirstTrack(pos); p != nullptr;
         p = m_pTrackList->GetNextTrack(pos)) {
        if (p->IsConductor()) {
            continue;
        }
        const int nEnd = std::min(nLast, p->GetMeasureCount() - 1);
        for (int i = std::max(nFirst, 0); i <= nEnd; ++i) {
            if (MeasureHasMarkedSlice(p, i)) {
                return true;
            }
        }
    }
    return false;
}

// Searches backwards from the last measure, testing one measure across the tracks at a time. The
// answer nLowest - 1 means that nothing was found: with nLowest 4 it is 3, and with 0 it is -1.
int CSong::FindLastMeasureWithMarkedSlice(int nLowest) const {
    const CConductor* pConductor = GetConductor();
    const int nCount = pConductor != nullptr ? pConductor->GetMeasureCount() : 0;
    for (int i = nCount - 1; i >= nLowest && i >= 0; --i) {
        if (RangeHasMarkedSlices(i, i)) {
            return i;
        }
    }
    return nLowest - 1;
}

// Compares measure nFirst + k of this song with measure k of the other, so the range 4 to 6 is
// held against its first three measures. Beam groupings are not compared. An empty range matches
// as long as the other song has measures.
bool CSong::MetersMatch(int nFirst, int nLast, const CSong* pOther) const {
    const CConductor* pSource = pOther != nullptr ? pOther->GetConductor() : nullptr;
    const CConductor* pConductor = GetConductor();
    if (pSource == nullptr || pSource->GetMeasureCount() == 0 || pConductor == nullptr) {
        return false;
    }
    for (int k = 0; nFirst + k <= nLast; ++k) {
        // A range longer than the other song does not match.
        if (k >= pSource->GetMeasureCount()) {
            return false;
        }
        METER source;
        METER here;
        pSource->GetMeter(source, k);
        pConductor->GetMeter(here, nFirst + k);
        if (!(source == here)) {
            return false;
        }
    }
    return true;
}

// Replaces the range with measures that carry the other song's meters and beam groupings. Unlike
// ReplaceMeasures it deletes first, so the conductor can be briefly empty when the range covers
// the whole song.
void CSong::CopyMetersFrom(int nFirst, int nLast, const CSong* pOther) {
    CConductor* pConductor = GetConductor();
    const CConductor* pSource = pOther != nullptr ? pOther->GetConductor() : nullptr;
    // Without measures to copy the range is kept: deleting it would only lose measures.
    if (pConductor == nullptr || pSource == nullptr || pSource->GetMeasureCount() == 0) {
        return;
    }
    CUndoManager* pUndo = GetRecordingManager();
    nFirst = std::max(nFirst, 0);
    nLast = std::min(nLast, pConductor->GetMeasureCount() - 1);
    if (nLast >= nFirst) {
        pConductor->DeleteMeasures(pUndo, nFirst, nLast - nFirst + 1, true);
    }
    // The insertion point is limited after the deletion, since the count has changed by then. With
    // 10 measures and nFirst 12 nothing is deleted and the new measures go in at 10, the end.
    int nAt = std::min(nFirst, pConductor->GetMeasureCount());
    const int nCount = pSource->GetMeasureCount();
    for (int k = 0; k < nCount;) {
        METER meter;
        METER grouping;
        pSource->GetMeter(meter, k);
        pSource->GetBeamGrouping(grouping, k);
        int nRun = 1;
        // Extends the run while both meter and grouping stay equal. Three measures of 4/4 followed
        // by one of 3/4, each meter with a single grouping, need two insertions, of 3 and of 1.
        for (; k + nRun < nCount; ++nRun) {
            METER nextMeter;
            METER nextGrouping;
            pSource->GetMeter(nextMeter, k + nRun);
            pSource->GetBeamGrouping(nextGrouping, k + nRun);
            if (!(nextMeter == meter) || !(nextGrouping == grouping)) {
                break;
            }
        }
        pConductor->InsertMeasures(pUndo, meter, grouping, nAt, nRun, true, true, nullptr);
        nAt += nRun;
        k += nRun;
    }
}

} // namespace QV
