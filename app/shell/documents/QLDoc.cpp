/*
 * Carries a score document through its life: a song is made or loaded, changed by commands that
 * can be undone, and written as a score or MIDI file. The document owns the song in m_pSong, and
 * the songs it makes or loads share its undo history and its two command hooks. One hook pauses
 * the views' workers before the song changes; the other refreshes the views afterwards and can
 * have the command taken back. Opening replaces the song only once the new one has loaded, so a
 * failed open leaves the earlier song in place. Saving may run on a substitute song, which
 * RestoreAfterSaveAs swaps out when DoSave ends.
 */
#include "app/shell/documents/QLDoc.h"

#include "Undo/src/Undo.h"

#include "app/shell/settings/AppSettings.h"
#include "app/shell/documents/DeviceTestSong.h"
#include "app/shell/services/ShellContext.h"
#include "engine/midi/config/ConfigManager.h"
#include "engine/midi/Midisys.h"
#include "engine/midi/playback/RecordPlayback.h"
#include "engine/song/fonts/Font.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/fonts/Songfont.h"
#include "engine/song/Song.h"
#include "engine/song/SongOptions.h"
#include "engine/song/Staffarr.h"
#include "engine/song/tracks/Track.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/midifile/Savemidi.h"
#include "engine/song/runtime/Engine.h"
#include "platform/core/Codec.h"
#include "platform/core/File.h"
#include "platform/ui/View.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Stands where a path is expected: OnOpenDocument builds a song instead of reading a file when it
// gets this name, and SetPathName keeps it out of the recent files.
const char* const kMidiDeviceTestName = "MIDI Device Test";
const char* const kMidiFileDefaultName = "MidiFileDefault.vqs";

namespace {

// Format1 hands snprintf a single string, so this format and the other three must hold exactly one
// %s and no other conversion.
constexpr const char* kSaveFailedFormat = "File %s could not be saved as a Quillora (.vqs) file.";
constexpr const char* kLoadFailedFormat = "File %s could not be read as a Quillora (.vqs) file.";
// After the reader's reason: the other cause a file may have.
constexpr const char* kLoadFailedHint =
    "The file may be damaged, or it may have been saved by a newer version of Quillora.";
constexpr const char* kOpenFailedFormat = "Cannot open file %s";
constexpr const char* kCannotSaveFormat = "Cannot save file %s";

// The last four characters in lower case.
std::string LowerExtension(const std::string& path) {
    // A path shorter than four characters comes back whole. "Song.MID" gives ".mid", but
    // "Song.midi" gives "midi", so callers compare with the dot included.
    std::string ext = path.size() >= 4 ? path.substr(path.size() - 4) : path;
    for (char& c : ext) {
        // Only A to Z are changed, whatever the locale, so the bytes of accented letters in a
        // UTF-8 name pass through untouched.
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return ext;
}

// Chooses the writer in OnSaveDocument. Any other ending, ".rmi" included, is written as a score
// file.
bool IsMidiSaveName(const std::string& path) {
    const std::string ext = LowerExtension(path);
    return ext == ".mid" || ext == ".kar";
}

// Runs snprintf twice: the first call has no buffer and only measures the text, the second fills a
// string of that length. A negative result of the first call gives an empty string.
std::string Format1(const char* pszFormat, const std::string& value) {
    const int n = std::snprintf(nullptr, 0, pszFormat, value.c_str());
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    // The size passed includes the terminating null, which lands on the string's own terminator;
    // without the + 1 the last character would be cut off.
    std::snprintf(text.data(), text.size() + 1, pszFormat, value.c_str());
    return text;
}

// Whether the file can be opened for reading; the error says why not.
// Asks the repagination worker of the view's score to pause before the song changes.
void PauseRepagination(CScoreViewPages* pView) {
    // A null view is accepted, so callers can pass the result of a dynamic_cast straight in.
    QV::CScore* pScore = pView != nullptr ? pView->GetScore() : nullptr;
    if (pScore != nullptr) {
        pScore->PauseRepagination();
    }
}

// Opens the file and closes it at once without reading anything. The answer holds for that moment
// only, so callers still check the loader's result for null.
bool CanOpenForReading(const std::string& path, CFileException& error) {
    CFile file;
    if (file.Open(path, CFile::modeRead | CFile::shareDenyWrite, &error)) {
        file.Close();
        return true;
    }
    return false;
}

} // namespace

// Keeps messages short: when the full path makes the text 127 bytes or longer, it is formatted
// again with the bare file name, without folder and extension. "Cannot save file " takes 17 bytes,
// so a path of 109 bytes is shown whole and one of 110 is shortened.
std::string FormatFileMessage(const char* pszFormat, const std::string& path) {
    std::string text = Format1(pszFormat, path);
    if (text.size() >= 127) {
        const size_t slash = path.find_last_of("/\\");
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        const size_t dot = name.rfind('.');
        if (dot != std::string::npos) {
            name.resize(dot);
        }
        text = Format1(pszFormat, name);
    }
    return text;
}

// One preset for the whole program, made on first use and handed out by reference. The document
// code only reads it, so whoever arms it also has to disarm it; while armed it goes before the
// wizard for each new song that is built through LoadSongTemplate.
CNewSongPreset& GetNewSongPreset() {
    static CNewSongPreset preset;
    return preset;
}

namespace {
// A static inside a function is built on first use, so a wizard can be registered even while other
// statics are being initialised. An empty function counts as no wizard.
NewSongWizardFunction& NewSongWizard() {
    static NewSongWizardFunction wizard;
    return wizard;
}
} // namespace

void SetNewSongWizard(NewSongWizardFunction wizard) {
    NewSongWizard() = std::move(wizard);
}

// While this is true a new song is made without the wizard, as if none were set. An armed preset
// is looked at earlier and is not affected.
bool& NewSongWizardSuspended() {
    static bool bSuspended = false;
    return bSuspended;
}

// While this is true OnNewDocument does not call LoadSongTemplate at all, so neither preset nor
// wizard has a say in the new song.
bool& NewSongFromClipboardRunning() {
    static bool bRunning = false;
    return bRunning;
}

// ---- CQLDoc

namespace {
// Only counts up, so the serial of a destroyed document is not handed to the next one, as its
// address might be. The first document gets 1.
std::atomic<unsigned> g_nLastDocumentSerial{0};
} // namespace

// The menu ranges code the number of steps in the command ID: ID_EDIT_UNDO_FIRST itself undoes one
// transaction, ID_EDIT_UNDO_FIRST + 2 undoes three. The IDs of each range must therefore stay
// consecutive.
CQLDoc::CQLDoc() : m_nDocumentSerial(++g_nLastDocumentSerial) {
    OnCommandRange(ID_EDIT_UNDO_FIRST, ID_EDIT_UNDO_FIRST + kUndoRedoCommandCount - 1,
                   [this](UINT nID) { OnUndo(static_cast<int>(nID - ID_EDIT_UNDO_FIRST) + 1); });
    OnCommandRange(ID_EDIT_REDO_FIRST, ID_EDIT_REDO_FIRST + kUndoRedoCommandCount - 1,
                   [this](UINT nID) { OnRedo(static_cast<int>(nID - ID_EDIT_REDO_FIRST) + 1); });
    // Undo or Redo of n transactions is enabled while there are n to apply, so that no
    // item or key is enabled that would do nothing.
    OnUpdateCommandUIRange(ID_EDIT_UNDO_FIRST, ID_EDIT_UNDO_FIRST + kUndoRedoCommandCount - 1,
                           [this](CCmdUI* pCmdUI) {
                               // n counts from zero here, unlike in the handler above: the item at
                               // offset 2 takes back three transactions, so it needs a count
                               // greater than 2.
                               const int n = static_cast<int>(pCmdUI->m_nID - ID_EDIT_UNDO_FIRST);
                               pCmdUI->Enable(CanUndoOrRedo() && GetUndoableCount() > n);
                           });
    OnUpdateCommandUIRange(ID_EDIT_REDO_FIRST, ID_EDIT_REDO_FIRST + kUndoRedoCommandCount - 1,
                           [this](CCmdUI* pCmdUI) {
                               const int n = static_cast<int>(pCmdUI->m_nID - ID_EDIT_REDO_FIRST);
                               pCmdUI->Enable(CanUndoOrRedo() && GetRedoableCount() > n);
                           });
    OnCommand(ID_EDIT_CLEAR_UNDO_HISTORY, [this] { OnClearUndoHistory(); });
    OnCommand(ID_FILE_SAVE_AS_TEMPLATE, [this] {
        // The cast runs when the command arrives. In the constructor itself it would fail, because
        // the object is not yet a CTunewrightDoc there.
        if (auto* pDoc = dynamic_cast<CTunewrightDoc*>(this)) {
            pDoc->OnSaveAsTemplate();
        }
    });
    OnUpdateCommandUI(ID_EDIT_CLEAR_UNDO_HISTORY,
                      [this](CCmdUI* pCmdUI) { pCmdUI->Enable(CanClearUndoHistory()); });
}

// If a substitute is still in place, m_pSong is the copy and m_pKeptSong the document's own song,
// and both are owned here. They are deleted in the body, while the history they refer to still
// exists.
CQLDoc::~CQLDoc() {
    DeleteSong();
    delete m_pKeptSong;
}

// The document is passed as the hooks' argument, so the hooks can find their way back to it. Any
// earlier song is deleted by SetSong.
QV::CSong* CQLDoc::MakeNewSong() {
    SetSong(new QV::CSong(BeforeCommandHook, AfterCommandHook, this, &m_undo, 0, true));
    return m_pSong;
}

void CQLDoc::SetSong(QV::CSong* pSong) {
    // Setting the current song again has to do nothing, or DeleteSong would free the very song
    // that is to be kept.
    if (pSong == m_pSong) {
        return;
    }
    DeleteSong();
    m_pSong = pSong;
}

void CQLDoc::DeleteSong() {
    if (m_pSong == nullptr) {
        return;
    }
    // Recording goes off first, so that nothing the song does while it is taken apart enters the
    // history, which outlives it.
    m_pSong->EnableUndo(FALSE);
    delete m_pSong;
    m_pSong = nullptr;
}

CScoreViewPages* CQLDoc::GetFirstScoreView() const {
    for (CView* pView : GetViews()) {
        if (auto* pScoreView = dynamic_cast<CScoreViewPages*>(pView)) {
            return pScoreView;
        }
    }
    return nullptr;
}

// Gives null when the MIDI system or its configuration manager does not exist. The song builders
// test for that and then leave the tracks' instruments as they are.
QV::CMidiDeviceConfig* CQLDoc::CurrentConfig() {
    QV::CMidiSystem* pSystem = QV::GetMidiSystem();
    if (pSystem == nullptr || pSystem->GetConfigManager() == nullptr) {
        return nullptr;
    }
    return pSystem->GetConfigManager()->GetCurrentConfig();
}

bool CQLDoc::IsPlaying() {
    QV::CMidiSystem* pSystem = QV::GetMidiSystem();
    return pSystem != nullptr && pSystem->GetRecordPlayback() != nullptr &&
           pSystem->GetRecordPlayback()->IsPlaying();
}

void CQLDoc::StopPlayback() {
    if (IsPlaying()) {
        // IsPlaying has already checked both pointers that are followed here.
        QV::GetMidiSystem()->GetRecordPlayback()->Stop(TRUE);
    }
}

void CQLDoc::SetTitle(const std::string& title) {
    const std::string ext = LowerExtension(title);
    // "Song.vqs" becomes "Song", while "Song.rmi" keeps its ending. A title that is nothing but
    // ".mid" stays as it is, since cutting it would leave an empty title.
    if (title.size() > 4 && (ext == ".mid" || ext == ".vqs" || ext == ".kar")) {
        CDocument::SetTitle(title.substr(0, title.size() - 4));
    } else {
        CDocument::SetTitle(title);
    }
}

void CQLDoc::SetPathName(const std::string& path, BOOL bAddToMRU) {
    std::string full = path;
    // The device test's name is no file name; made absolute, it would turn into a path in the
    // current folder and no longer match the comparison in OnOpenDocument.
    if (path != kMidiDeviceTestName) {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(path, error);
        // If the absolute path cannot be found, the path is used as it was given.
        if (!error) {
            // Works on the text alone, without looking at the disk: "/songs/a/../b.vqs" becomes
            // "/songs/b.vqs", and symbolic links are not followed.
            full = absolute.lexically_normal().string();
        }
    }
    CDocument::SetPathName(full, path == kMidiDeviceTestName ? FALSE : bAddToMRU);
}

void CQLDoc::SetPathOrClear(const std::string& path) {
    if (!path.empty()) {
        SetPathName(path, TRUE);
    } else {
        // The empty path goes straight to the base class, past the step that makes paths absolute,
        // so the document really ends up without one.
        CDocument::SetPathName(std::string(), FALSE);
    }
}

BOOL CQLDoc::OnOpenDocument(const std::string& path) {
    // Playback has to stop before SetSong deletes the song that may be playing. It stays stopped
    // when the open then fails.
    StopPlayback();
    CUserMessages& messages = GetUserMessages();
    if (path == kMidiDeviceTestName) {
        QV::CSong* pSong = CreateDeviceTestSong(BeforeCommandHook, AfterCommandHook, this, &m_undo);
        if (pSong == nullptr) {
            return FALSE;
        }
        SetSong(pSong);
        SetModifiedFlag(FALSE);
        return TRUE;
    }
    messages.SetStatusText("Opening Quillora file . . .");
    messages.ClearPageIndicator();
    CFileException openError;
    const bool bCanOpen = CanOpenForReading(path, openError);
    QV::CSong* pSong = nullptr;
    if (bCanOpen) {
        // Saves of the file that were killed before their rename left temporaries beside it.
        RemoveStaleReplaceTemporaries(path);
        // The result goes into a local pointer, not into m_pSong, so that the current song
        // survives a file that cannot be read.
        pSong = QV::CSong::LoadFromFile(path, BeforeCommandHook, AfterCommandHook, this, &m_undo);
    } else if (QV::CSong::IsDefaultSongPath(path)) {
        // The song template for MIDI files is built in when no file of its name exists.
        pSong = QV::CSong::LoadDefaultSong(BeforeCommandHook, AfterCommandHook, this, &m_undo);
    }
    if (pSong == nullptr) {
        messages.SetDefaultStatusText();
        std::exception_ptr e;
        if (!bCanOpen) {
            // Only a file that could not be opened travels as an exception. When the loader
            // failed, e stays null and the report asks the engine for its last error.
            e = std::make_exception_ptr(openError);
        }
        ReportSaveLoadException(path, e, FALSE, std::string());
        return FALSE;
    }
    SetSong(pSong);
    // The history may still hold transactions of the song that SetSong has just deleted, and
    // undoing one of them would act on a song that is gone.
    m_undo.Clear();
    m_pSong->SetPathName(path, true);
    if (QV::CSong::IsDefaultSongPath(path)) {
        // With recording off, the default settings do not enter the history just emptied, so the
        // user cannot undo them. The earlier state is put back afterwards rather than simply
        // switched on.
        const BOOL bOld = m_pSong->EnableUndo(FALSE);
        ApplyDefaultSongSettings(TRUE, FALSE);
        m_pSong->EnableUndo(bOld);
    }
    messages.SetDefaultStatusText();
    return TRUE;
}

BOOL CQLDoc::OnSaveDocument(const std::string& path) {
    if (m_pSong == nullptr) {
        return FALSE;
    }
    return IsMidiSaveName(path) ? SaveMidiFile(path) : SaveScoreFile(path);
}

BOOL CQLDoc::SaveScoreFile(const std::string& path) {
    CUserMessages& messages = GetUserMessages();
    messages.SetStatusText("Saving song as Quillora file . . .");
    std::string error;
    // m_pSong may be a prepared copy here, put in by PutSubstituteSong. The names set after the
    // save are then put back by RestoreAfterSaveAs.
    if (!m_pSong->SaveToFile(path, error)) {
        std::string text = FormatFileMessage(kSaveFailedFormat, path);
        if (!error.empty()) {
            text += "\n\n" + error;
        }
        messages.MessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        messages.SetStatusText("WARNING: Could not save Quillora file");
        return FALSE;
    }
    messages.SetStatusText("Quillora file saved");
    SetPathName(path, TRUE);
    m_pSong->SetPathName(path, true);
    UpdateAllViews(nullptr, kHintNone);
    // The song's own flag has to be cleared along with the document's, because SaveModified copies
    // the song's flag over the document's before it asks.
    m_pSong->SetModified(false);
    m_pSong->ClearModifiedSinceAutoSave();
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CQLDoc::SaveMidiFile(const std::string& path) {
    CUserMessages& messages = GetUserMessages();
    messages.SetStatusText("Saving song as MIDI file . . .");
    // The whole file is made in memory; the file on disk is replaced only once all of it
    // was written.
    bool bShortage = false;
    std::vector<BYTE> bytes;
    std::string error;
    // The writing runs as an internal command on the first score view's score, which
    // pauses its repagination worker; whatever the writer changed in the song is undone
    // and the command leaves no trace in the history. A worker that was laying out goes on
    // afterwards.
    // A prepared copy in place of the song is no view's: it is written through its own
    // arrangement, and it goes after the save.
    CScoreViewPages* pView = m_pKeptSong == nullptr ? GetFirstScoreView() : nullptr;
    QV::CScore* pScore = pView != nullptr ? pView->GetScore() : nullptr;
    // Read before BeginCommand, which pauses the worker and would hide that it was running.
    const bool bWasRepaginating = pScore != nullptr && pScore->IsRepaginating();
    QV::CStaffArrangement* pArrangement = pView != nullptr ? pView->GetStaffArrangement() : nullptr;
    // With no score view, or with one that has no arrangement, the song's own arrangement decides
    // how the staves are written.
    if (pArrangement == nullptr) {
        pArrangement = m_pSong->GetStaffArrangement();
    }
    try {
        if (pScore != nullptr) {
            pScore->BeginCommand("Save as MIDI internal transaction", 0);
        }
        CMemFile memory;
        QV::SaveMidiFile(pArrangement, m_pSong, &memory, CurrentConfig(), &bShortage);
        bytes = memory.Detach();
    } catch (const std::exception& e) {
        // The failure is only noted here, so that the command below is closed after an error as
        // well as after success.
        error = e.what();
    }
    if (pScore != nullptr) {
        pScore->CloseCommand(0);
        if (bWasRepaginating) {
            pView->Repaginate(TRUE);
        }
    }
    // The file on disk is touched only when the writer reported no error. The last test supplies a
    // text when the replacement fails without giving a reason.
    if (error.empty() && !ReplaceFileContent(path, bytes, error) && error.empty()) {
        error = "the file cannot be written";
    }
    if (!error.empty()) {
        messages.MessageBox(FormatFileMessage(kCannotSaveFormat, path) + "\n\n" + error,
                            MB_OK | MB_ICONEXCLAMATION);
        messages.SetDefaultStatusText();
        return FALSE;
    }
    // The shortage is a warning, not a failure: the file is already written and the save counts as
    // successful.
    if (bShortage) {
        messages.MessageBox("Warning: This MIDI file was saved with more than 16 tracks. One or "
                            "more tracks assigned to Auto Channel were saved using channel 1.",
                            MB_OK | MB_ICONEXCLAMATION);
    }
    messages.SetStatusText("MIDI file saved");
    // Unlike SaveScoreFile, this leaves the path names of the document and the song alone and
    // sends the views no update.
    m_pSong->SetModified(false);
    m_pSong->ClearModifiedSinceAutoSave();
    SetModifiedFlag(FALSE);
    return TRUE;
}

// Chooses one of three messages: the file could not be opened, could not be saved, or could not be
// read. A null exception is allowed and then gives no reason of its own. Only the third message
// asks the engine for its last error and ends with the hint.
void CQLDoc::ReportSaveLoadException(const std::string& path, std::exception_ptr e, BOOL bSaving,
                                     const std::string&) {
    std::string text;
    std::string reason;
    bool bNotOpened = false;
    if (e) {
        try {
            // An exception_ptr reveals its type only when it is thrown again, so the handlers
            // below do the sorting.
            std::rethrow_exception(e);
        } catch (const CFileException& fe) {
            // Code 0 means that the system gave no error, so strerror would have nothing useful to
            // say and the exception's own text is taken.
            reason = fe.m_lOsError != 0 ? std::string(std::strerror(fe.m_lOsError)) : fe.what();
            // While saving, a file that cannot be opened is still reported in the words for a
            // failed save.
            bNotOpened = !bSaving;
        } catch (const std::exception& other) {
            reason = other.what();
        }
    }
    if (bNotOpened) {
        // The file is not there or may not be read: the message says so, with the reason.
        text = FormatFileMessage(kOpenFailedFormat, path);
    } else if (bSaving) {
        text = FormatFileMessage(kSaveFailedFormat, path);
    } else {
        text = FormatFileMessage(kLoadFailedFormat, path);
        std::string engineText;
        if (QV::GetLastError(&engineText) != 0 && !engineText.empty()) {
            // The engine's text replaces a reason taken from the exception. It is in Windows code
            // page 1252 and is converted before it joins the message.
            reason = Cp1252ToUtf8(engineText);
        }
    }
    // The real cause first: the reader's or the system's reason.
    if (!reason.empty()) {
        text += "\n\n" + reason;
    }
    if (!bNotOpened && !bSaving) {
        text += "\n\n";
        text += kLoadFailedHint;
    }
    GetUserMessages().MessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

BOOL CQLDoc::SaveModified() {
    if (m_pSong != nullptr) {
        // The song's flag decides. It overwrites the document's just before the base class looks,
        // so a change marked on the document alone does not count.
        SetModifiedFlag(m_pSong->IsModified() ? TRUE : FALSE);
    }
    return CDocument::SaveModified();
}

// ---- songs

BOOL CQLDoc::LoadSongTemplate() {
    if (m_pSong == nullptr) {
        return FALSE;
    }
    m_pSong->SetPathName(GetPathName(), true);
    m_pSong->SetTitle(nullptr, GetTitle());
    CopyDefaultFonts();
    // Throws away whatever the steps above recorded; the ones below run with recording off.
    m_undo.Clear();
    const BOOL bOld = m_pSong->EnableUndo(FALSE);
    QV::CTrackList* pList = m_pSong->GetTrackList();
    // The existing tracks go first, so that the song ends with exactly the one track added next.
    pList->RemoveAllTracks(nullptr, true);
    QV::CTrack* pTrack = pList->AddTrack(nullptr, true, nullptr, true);
    if (pTrack != nullptr && CurrentConfig() != nullptr) {
        m_pSong->UpdateTrackInstruments(nullptr, CurrentConfig());
    }
    static constexpr QV::METER k4over4 = QV::METER::FromGroups(4, 0, 0, 0, 4);
    m_pSong->GetConductor()->AppendMeasures(nullptr, 16, true, &k4over4, nullptr);
    m_pSong->RewriteInitialVolumes(nullptr);
    // Comes after the track and the measures have been made, so that the arrangements are matched
    // with the final set of staves.
    m_pSong->SyncStaffArrangements(nullptr);
    m_pSong->EnableUndo(bOld);
    return TRUE;
}

void CQLDoc::CopyDefaultFonts() {
    if (m_pSong == nullptr) {
        return;
    }
    const CQLAppSettings& settings = GetShellSettings();
    QV::CStaffArrangement* pArrangement = m_pSong->GetStaffArrangement();
    // Slot i of the settings becomes font i of the song, so the two must keep the same order.
    for (int i = 0; i < kDefaultFontSlots; ++i) {
        const CDefaultFontSetting& font = settings.m_DefaultFonts[i];
        m_pSong->GetFontManager()->SetFont(
            nullptr, pArrangement, i,
            QV::CFontDescription(nullptr, 0, font.face, font.nSize, font.nWeight, font.bItalic));
    }
}

// With bApply FALSE only the initial volumes are rewritten and bTitleFromFile has no effect. The
// wizard's path uses both forms: TRUE before the wizard asks, FALSE once the song is built.
void CQLDoc::ApplyDefaultSongSettings(BOOL bApply, BOOL bTitleFromFile) {
    if (m_pSong == nullptr) {
        return;
    }
    if (!bApply) {
        m_pSong->RewriteInitialVolumes(nullptr);
        return;
    }
    CQLAppSettings& settings = GetShellSettings();
    CUndoManager* pUndo = m_pSong->GetRecordingManager();
    if (bTitleFromFile) {
        std::string name;
        m_pSong->GetFileName(name, false);
        m_pSong->SetTitle(pUndo, name);
    }
    CopyDefaultFonts();
    m_pSong->SetPageTurnAnticipation(pUndo, settings.GetDefaultPageTurnAnticipation(0));
    m_pSong->GetPickupBeatsOptions()->SetOptions(
        pUndo, settings.m_nAdditionalPickupBeats, settings.m_bCountPartialStartMeasure,
        settings.m_nFullMeasures, settings.m_bCountHangoverBeats,
        settings.m_nAdditionalHangoverMeasures, settings.m_bPlayPickupBeatsEvenIfNoMetronome,
        settings.m_bPickupRecordingOnly, settings.m_nPickupMeasureCountForPractice);
    int nStretch = 100;
    int nMinSpacing = 0;
    int nMaxSpacing = 0;
    settings.GetSpacingOptions(nStretch, nMinSpacing, nMaxSpacing);
    if (m_pSong->GetStaffArrangement() != nullptr) {
        m_pSong->GetStaffArrangement()->SetHorizontalSpacingPercent(pUndo, nStretch);
    }
    settings.ReadDurationAdjustments(*m_pSong->GetDurationAdjustments());
    // Songs that did not come from a MIDI file keep the value they already have.
    if (m_bFromMidi) {
        m_pSong->SetCollapseMultipleMeasureRests(settings.m_bCollapseMultipleMeasureRests);
    }
}

// ---- hooks

int CQLDoc::BeforeCommandHook(QV::CSong*, void* pArgument) {
    // The views' workers read the song that the command (or the roll-back) is about to
    // change: they pause first.
    if (auto* pDoc = static_cast<CQLDoc*>(pArgument)) {
        pDoc->PauseViewWorkers();
    }
    return 1;
}

void CQLDoc::PauseViewWorkers() {
    for (CView* pView : GetViews()) {
        // For a view of another kind the cast gives null, which PauseRepagination ignores.
        PauseRepagination(dynamic_cast<CScoreViewPages*>(pView));
    }
}

// The first match wins, so the order matters: a song with changed tracks and changed page texts
// gives kHintTracksChanged alone. A view that handles a hint must therefore also cover the changes
// tested after it.
int CQLDoc::ChooseUpdateHint(const QV::CSong& song) {
    if (song.AreTracksChanged()) {
        return kHintTracksChanged;
    }
    if (song.AreStavesChanged()) {
        return kHintStavesChanged;
    }
    if (song.AnyMeasureNeedsEngraving()) {
        return kHintEngrave;
    }
    if (song.AnyMeasureNeedsLayout()) {
        return kHintConductorLayout;
    }
    if (song.ArePageTextsChanged()) {
        return kHintPageTexts;
    }
    return kHintNone;
}

// A result of 1 lets the command stand and 0 has the song take it back. A command whose layout
// fails passes through here twice: the first call sets m_bTakingBack and returns 0, the second,
// made after the song has undone the command, finds the flag set, engraves everything again and
// tells the user.
int CQLDoc::AfterCommandHook(QV::CSong* pSong, void* pArgument, int nHintMeasure) {
    auto* pDoc = static_cast<CQLDoc*>(pArgument);
    if (pDoc == nullptr || pSong == nullptr) {
        return 1;
    }
    // Collected once, so that views[i] and failures[i] belong together for the whole call.
    std::vector<CScoreViewPages*> views;
    for (CView* pView : pDoc->GetViews()) {
        if (auto* p = dynamic_cast<CScoreViewPages*>(pView)) {
            views.push_back(p);
        }
    }
    if (pDoc->m_bTakingBack) {
        // The song took the command back: the views engrave the restored song whole (the
        // failed layout's tree still read the records the command made), and the user is
        // told once.
        pDoc->m_bTakingBack = FALSE;
        for (CScoreViewPages* pView : views) {
            pView->ReengraveAll();
        }
        GetUserMessages().MessageBox(
            "Quillora could not lay out the score after this change" +
                (pDoc->m_strTakenBackWhy.empty() ? std::string(".")
                                                 : ": " + pDoc->m_strTakenBackWhy) +
                "\n\nThe change was undone.",
            MB_OK | MB_ICONEXCLAMATION);
        return 1;
    }
    // At the end of a command (its transaction still open) a failure of the views' layout
    // takes the command back: the song undoes it whole and calls again.
    const CUndoManager* pUndo = pSong->GetRecordingManager();
    // At a depth of 2 or more an outer command is still running, and at 0 no transaction is open;
    // in both cases the command cannot be taken back here and no failures are collected from the
    // views.
    const bool bCanTakeBack = pUndo != nullptr && pUndo->GetDepth() == 1;
    std::vector<CLayoutFailure> failures(views.size());
    if (bCanTakeBack) {
        for (size_t i = 0; i < views.size(); ++i) {
            views[i]->KeepLayoutFailureIn(&failures[i]);
        }
    }
    CLayoutFailure thrown;
    try {
        const int nHint = ChooseUpdateHint(*pSong);
        if (nHint == kHintEngrave) {
            // The hint lives on the stack, so views may use it only during the UpdateAllViews
            // call.
            CUpdateHintDoEngraving hint(nHintMeasure);
            pDoc->UpdateAllViews(nullptr, nHint, &hint);
        } else {
            pDoc->UpdateAllViews(nullptr, nHint);
        }
    } catch (const QV::CNotationException& e) {
        // The views stay as they were, their workers paused.
        for (CScoreViewPages* pView : views) {
            PauseRepagination(pView);
        }
        thrown = {true, e.GetCode(), e.GetText()};
    }
    // The views hold pointers into failures. They are withdrawn before the push_back below, which
    // may move the elements, and this is reached after a caught exception too.
    for (CScoreViewPages* pView : views) {
        pView->KeepLayoutFailureIn(nullptr);
    }
    // Added last, so that a failure kept by a view is reported before the one that was thrown.
    failures.push_back(thrown);
    for (const CLayoutFailure& f : failures) {
        if (f.bFailed && bCanTakeBack) {
            pDoc->m_bTakingBack = TRUE;
            pDoc->m_strTakenBackWhy = f.text;
            QV::SetLastError(f.nCode, f.text.c_str());
            return 0;
        }
    }
    // Without a history to take it back, the command stands.
    return 1;
}

// ---- save preparation

void CQLDoc::PutSubstituteSong(QV::CSong* pSubstitute) {
    // Only the first substitute sets the document's own song aside, with its path and title. A
    // second one deletes the first; without this test that first copy would be kept as if it were
    // the document's song.
    if (m_pKeptSong == nullptr) {
        m_pKeptSong = m_pSong;
        m_strKeptPath = GetPathName();
        m_strKeptTitle = GetTitle();
    } else {
        DeleteSong();
    }
    // Assigned directly, because SetSong would delete the song that has just been set aside.
    m_pSong = pSubstitute;
}

void CQLDoc::RestoreAfterSaveAs() {
    // Worked out before both members are reset below. Calling this twice does no harm:
    // OnFileSaveAs calls it after DoSave already has, and the second call finds nothing to
    // restore.
    const bool bPrepared = m_pKeptSong != nullptr || m_bPreparedForSave;
    if (m_pKeptSong != nullptr) {
        // The copy was never the document's: it goes without touching the history.
        delete m_pSong;
        m_pSong = m_pKeptSong;
        m_pKeptSong = nullptr;
        // The base class is called directly, so the kept path returns exactly as it was, even when
        // empty, and does not enter the recent files.
        CDocument::SetPathName(m_strKeptPath, FALSE);
        SetTitle(m_strKeptTitle);
        m_pSong->SetPathName(m_strKeptPath, true);
    }
    m_bPreparedForSave = FALSE;
    // The preparation's command on the song is taken back: the song is as it was.
    if (bPrepared) {
        if (CScoreViewPages* pView = GetFirstScoreView()) {
            if (QV::CScore* pScore = pView->GetScore()) {
                pScore->CloseCommand(0);
            }
        }
    }
}

// ---- commands

BOOL CQLDoc::OnCmdMsg(UINT nID, CmdCode code, CCmdUI* pCmdUI) {
    // Only the command itself is caught here; the question whether the item is enabled goes on to
    // the base class.
    if (nID == ID_FILE_SAVE_AS && code == CmdCode::Command) {
        OnFileSaveAs();
        return TRUE;
    }
    return CDocument::OnCmdMsg(nID, code, pCmdUI);
}

namespace {
// Null except while a DoSave is running.
CQLDoc* g_pDocumentBeingSaved = nullptr;
} // namespace

CQLDoc* CQLDoc::GetDocumentBeingSaved() {
    return g_pDocumentBeingSaved;
}

BOOL CQLDoc::DoSave(const std::string& path, BOOL bReplace) {
    // The previous value is kept and put back, so a save started inside another one leaves the
    // outer document in place when it ends.
    CQLDoc* pOuter = g_pDocumentBeingSaved;
    g_pDocumentBeingSaved = this;
    const BOOL bSaved = CDocument::DoSave(path, bReplace);
    g_pDocumentBeingSaved = pOuter;
    // Runs whatever the result, so a failed or abandoned save also gets the document's own song
    // back.
    RestoreAfterSaveAs();
    return bSaved;
}

void CQLDoc::OnFileSaveAs() {
    DoSave(std::string());
    RestoreAfterSaveAs();
}

BOOL CQLDoc::CanUndoOrRedo() const {
    return IsPlaying() ? FALSE : TRUE;
}

// The history is one chain, with the undone transactions at its newer end. With five transactions
// of which two are undone, GetRedoTransaction gives the fourth: three older ones can be undone,
// and GetRedoableCount finds the fourth and fifth.
int CQLDoc::GetUndoableCount() const {
    const CUndoTransaction* pRedo = m_undo.GetRedoTransaction();
    const CUndoTransaction* p = pRedo != nullptr ? pRedo->GetOlder() : m_undo.GetNewestTransaction();
    // A transaction that is still open is not finished, so it does not count as a step.
    if (p != nullptr && p == m_undo.GetOpenTransaction())
        p = p->GetOlder();
    int n = 0;
    for (; p != nullptr; p = p->GetOlder())
        ++n;
    return n;
}

int CQLDoc::GetRedoableCount() const {
    int n = 0;
    for (const CUndoTransaction* p = m_undo.GetRedoTransaction(); p != nullptr; p = p->GetNewer())
        ++n;
    return n;
}

void CQLDoc::OnUndo(int nCount) {
    // Tested again here although the menu item is disabled in these cases, since the command may
    // arrive without its state having been updated.
    if (IsPlaying() || m_undo.GetTransactionCount() == 0 || m_pSong == nullptr) {
        return;
    }
    // Every view's worker reads the song that the history changes.
    PauseViewWorkers();
    CUserMessages& messages = GetUserMessages();
    CWaitCursor wait;
    messages.SetStatusText("Undo operation may take a while...");
    for (int i = 0; i < nCount; ++i) {
        // Asking for more steps than the history holds is harmless: the loop ends at the first one
        // that fails.
        if (!m_undo.Undo()) {
            break;
        }
    }
    // One update serves all the steps together.
    UpdateAllViews(nullptr, kHintUndone);
    // The song counts as modified even when the undo has led back to the state that was saved.
    m_pSong->SetModified(true);
    SetModifiedFlag(TRUE);
    messages.SetDefaultStatusText();
}

void CQLDoc::OnRedo(int nCount) {
    if (IsPlaying() || m_undo.GetRedoTransaction() == nullptr || m_pSong == nullptr) {
        return;
    }
    // Every view's worker reads the song that the history changes.
    PauseViewWorkers();
    CUserMessages& messages = GetUserMessages();
    CWaitCursor wait;
    messages.SetStatusText("Redo operation may take a while...");
    // True only while the history is being applied; it is reset before the views update.
    m_bRedoRunning = TRUE;
    for (int i = 0; i < nCount; ++i) {
        if (!m_undo.Redo()) {
            break;
        }
    }
    m_bRedoRunning = FALSE;
    UpdateAllViews(nullptr, kHintRedone);
    m_pSong->SetModified(true);
    SetModifiedFlag(TRUE);
    messages.SetDefaultStatusText();
}

BOOL CQLDoc::CanClearUndoHistory() const {
    return m_undo.GetTransactionCount() > 0 && !IsPlaying() ? TRUE : FALSE;
}

void CQLDoc::OnClearUndoHistory() {
    CUserMessages& messages = GetUserMessages();
    if (messages.MessageBox("The Clear Undo History command itself cannot be undone.\nDo you "
                            "wish to continue?",
                            MB_YESNO | MB_ICONQUESTION) == IDYES) {
        m_undo.Clear();
    } else {
        messages.SetStatusText("Clear Undo History command was not executed");
    }
}

// ---- CTunewrightDoc

BOOL CTunewrightDoc::OnNewDocument() {
    if (!CDocument::OnNewDocument()) {
        return FALSE;
    }
    GetUserMessages().ClearPageIndicator();
    MakeNewSong();
    const BOOL bOld = m_pSong->EnableUndo(FALSE);
    if (NewSongFromClipboardRunning()) {
        // One staff and two measures of 4/4, which the clipboard's tracks replace.
        m_pSong->GetTrackList()->RemoveAllTracks(nullptr, true);
        m_pSong->GetTrackList()->AddTrack(nullptr, true, nullptr, true);
        static constexpr QV::METER k4over4 = QV::METER::FromGroups(4, 0, 0, 0, 4);
        const QV::METER grouping = k4over4.GetBeamGrouping();
        m_pSong->GetConductor()->AppendMeasures(nullptr, 2, true, &k4over4, &grouping);
        m_pSong->SyncStaffArrangements(nullptr);
    } else if (!LoadSongTemplate()) {
        return FALSE;
    }
    // Replaces whatever title the template or the default settings gave, on each of the ways
    // above.
    m_pSong->SetTitle(nullptr, "Title");
    m_bNewSong = TRUE;
    // This may be another song than the one recording was switched off on, because a template
    // replaces it; the state remembered from the first is applied to the song that now stands.
    m_pSong->EnableUndo(bOld);
    m_undo.Clear();
    return TRUE;
}

void CTunewrightDoc::OnSaveAsTemplate() {
    CQLAppSettings& settings = GetShellSettings();
    std::string songs;
    std::string templates;
    settings.GetSongsFolder(songs);
    settings.GetTemplatesFolder(templates);
    // The Songs folder setting points to the Templates folder while Save As runs, and the line
    // after the save puts the user's own folder back.
    settings.WriteSongsFolder(templates);
    OnFileSaveAs();
    settings.WriteSongsFolder(songs);
}

// Tries the sources in a fixed order: an armed preset, then the plain song when there is no
// wizard, then the wizard. The wizard's choices lead either to a template or to a single staff
// built here.
BOOL CTunewrightDoc::LoadSongTemplate() {
    CNewSongPreset& preset = GetNewSongPreset();
    CNewSongChoices choices;
    if (preset.bArmed) {
        choices.templatePath = preset.templatePath;
        choices.nMeasures = preset.nMeasures;
        // The meter is stored in bytes, so the preset's numerator and denominator must lie between
        // 0 and 255.
        choices.meter = QV::METER::FromGroups(static_cast<BYTE>(preset.nNumerator), 0, 0, 0,
                                              static_cast<BYTE>(preset.nDenominator));
        choices.beamGrouping = choices.meter.GetBeamGrouping();
        choices.key = QV::KEYSIG(preset.nKeyAccidentals, 0);
        return BuildSongFromTemplate(choices);
    }
    if (!NewSongWizard() || NewSongWizardSuspended()) {
        // Without the wizard (and for a song made from the clipboard, which takes the
        // clipboard's tracks): one staff, 16 measures of 4/4.
        return CQLDoc::LoadSongTemplate();
    }
    // The wizard asks on a song holding the conductor only.
    ApplyDefaultSongSettings(TRUE, TRUE);
    m_undo.Clear();
    {
        const BOOL bOld = m_pSong->EnableUndo(FALSE);
        m_pSong->GetTrackList()->RemoveAllTracks(nullptr, true);
        m_pSong->EnableUndo(bOld);
    }
    CView* pView = GetViews().empty() ? nullptr : GetViews().front();
    // When the wizard returns false, OnNewDocument returns FALSE too and no new document results.
    if (!NewSongWizard()(m_pSong, pView, choices))
        return FALSE;
    if (choices.bUseTemplate)
        return BuildSongFromTemplate(choices);
    // One staff set up on the MIDI device.
    const BOOL bOld = m_pSong->EnableUndo(FALSE);
    QV::CConductor* pConductor = m_pSong->GetConductor();
    pConductor->EnsureInitialEvents(nullptr);
    pConductor->AppendMeasures(nullptr, choices.nMeasures, true, &choices.meter,
                               &choices.beamGrouping);
    // The chosen key is the sounding one, which the score shows; the written one follows.
    m_pSong->SetKeySignatureRangeAllTracks(0, choices.nMeasures - 1, choices.key.m_nAccidentals,
                                           choices.key.m_nKind, true, false);
    if (choices.pDeviceTrack != nullptr && choices.pDeviceTrack->IsDrum()) {
        for (int i = 0; i < pConductor->GetMeasureCount(); ++i) {
            // The last argument makes measures the track does not have yet, so the percussion clef
            // reaches every measure of the conductor.
            if (QV::CTrackMeasure* pMeasure = choices.pDeviceTrack->GetMeasure(i, nullptr, true))
                pMeasure->SetClef(nullptr, QV::CLEF_PERCUSSION);
        }
    }
    m_pSong->SyncStaffArrangements(nullptr);
    // With FALSE first, this only rewrites the initial volumes; the defaults were applied before
    // the wizard ran.
    ApplyDefaultSongSettings(FALSE, TRUE);
    m_pSong->EnableUndo(bOld);
    m_undo.Clear();
    m_bNewSong = TRUE;
    return TRUE;
}

BOOL CTunewrightDoc::BuildSongFromTemplate(const CNewSongChoices& choices) {
    // The chosen template when it can be read; a preset falls back on the built-in song
    // template.
    const bool bPreset = GetNewSongPreset().bArmed;
    QV::CSong* pSong = nullptr;
    CFileException error;
    if (!choices.templatePath.empty() && CanOpenForReading(choices.templatePath, error)) {
        pSong = QV::CSong::LoadFromFile(choices.templatePath, BeforeCommandHook, AfterCommandHook,
                                        this, &m_undo);
    }
    // A template chosen in the wizard gets no such replacement: if it cannot be read, the user is
    // told and the new song is given up.
    if (pSong == nullptr && bPreset) {
        pSong = QV::CSong::LoadDefaultSong(BeforeCommandHook, AfterCommandHook, this, &m_undo);
    }
    if (pSong == nullptr) {
        GetUserMessages().MessageBox("Cannot open the song template file.", MB_OK);
        return FALSE;
    }
    SetSong(pSong);
    const BOOL bOld = m_pSong->EnableUndo(FALSE);
    QV::CConductor* pConductor = m_pSong->GetConductor();
    // Also the index of the first new measure. With 4 measures in the template and 32 chosen,
    // there are 36 for a while; measure 4 is the first new one, and deleting the first 4 leaves
    // the 32.
    const int nOld = pConductor->GetMeasureCount();
    pConductor->AppendMeasures(nullptr, choices.nMeasures, true, &choices.meter,
                               &choices.beamGrouping);
    if (nOld > 0) {
        // Each staff's first new measure is made while the template's measures still stand,
        // so that it takes the clef the template gives the staff (and the later ones its).
        POSITION pos = nullptr;
        for (QV::CTrack* p = m_pSong->GetFirstTrackPosition(pos, true); p != nullptr;
             p = m_pSong->GetTrackList()->GetNextTrack(pos)) {
            // A track without any measures has no clef to pass on and is skipped.
            if (p->GetMeasureCount() > 0)
                p->GetMeasure(nOld, nullptr, true);
        }
        pConductor->DeleteMeasures(nullptr, 0, nOld, true);
    }
    // Comes after the deletion, when the last measure of the song is settled.
    pConductor->EnsureFinalBarline(nullptr, false, true);
    if (CurrentConfig() != nullptr) {
        m_pSong->UpdateTrackInstruments(nullptr, CurrentConfig());
    }
    if (bPreset) {
        m_pSong->SetKeySignatureAllTracks(nullptr, choices.key.m_nAccidentals,
                                          choices.key.m_nKind, true);
    } else {
        // Every measure of every staff, also those its track has not made yet: the chosen key
        // is the sounding one, which the score shows; the written one follows.
        m_pSong->SetKeySignatureRangeAllTracks(0, choices.nMeasures - 1,
                                               choices.key.m_nAccidentals, choices.key.m_nKind,
                                               true, false);
    }
    // The song's own key, the conductor's, is the chosen one as well: a transposition moves
    // it with the staves, and a MIDI file written from the song carries it.
    pConductor->SetKeySignatureInAllMeasures(nullptr, choices.key.m_nAccidentals,
                                             choices.key.m_nKind, false, true);
    // These adjustments come from the user's settings and replace those the template brought.
    GetShellSettings().ReadDurationAdjustments(*m_pSong->GetDurationAdjustments());
    m_pSong->SyncStaffArrangements(nullptr);
    m_pSong->EnableUndo(bOld);
    m_undo.Clear();
    m_bNewSong = TRUE;
    return TRUE;
}
