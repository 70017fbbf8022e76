// Score documents: one song with its undo history for as long as the document is open.
//
// CQLDoc reads and writes score files (".vqs"), writes Standard MIDI Files when it is saved
// under a ".mid" or ".kar" name, gives every song it makes or loads its two command hooks
// (the after-command hook updates the views), and carries the Undo, Redo and Clear Undo
// History commands. CTunewrightDoc is the edition's score document and the base of the
// MIDI document (MidiDoc.h).
//
// Every file is replaced only when its new content was written in full: the content goes
// to a temporary file in the same folder, which is renamed over the old file, so a save
// that fails leaves the old file as it was.
#pragma once

#include "app/shell/documents/SongViewSource.h"
#include "platform/core/Object.h"
#include "platform/ui/Document.h"

#include "Undo/src/Undotrns.h"
#include "engine/song/music/Notedefs.h"

#include <functional>
#include <string>
#include <vector>

namespace QV {
class CSong;
class CMidiDeviceConfig;
class CTrack;
} // namespace QV
class CView;

// The update hints the documents send to their views.
enum EScoreUpdateHint : int {
    kHintNone = 0,
    kHintEngrave = 1,
    kHintTracksChanged = 2,
    kHintStavesChanged = 3,
    kHintConductorLayout = 4,
    kHintPageTexts = 5,
    kHintUndone = 8,
    kHintRedone = 9,
};

// The document name of the built-in device test song, and the file name of the song
// template for MIDI files.
extern const char* const kMidiDeviceTestName;
extern const char* const kMidiFileDefaultName;

// The command ids the score documents handle.
inline constexpr UINT ID_EDIT_UNDO_FIRST = 35100; // Undo 1 .. 12 transactions
inline constexpr UINT ID_EDIT_REDO_FIRST = 35200; // Redo 1 .. 12 transactions
inline constexpr int kUndoRedoCommandCount = 12;
inline constexpr UINT ID_EDIT_CLEAR_UNDO_HISTORY = 42032;
inline constexpr UINT ID_FILE_SAVE_AS_TEMPLATE = 41008;

class CQLDoc : public CDocument, public CSongViewSource {
public:
    CQLDoc();
    ~CQLDoc() override;

    QV::CSong* GetSong() const { return m_pSong; }
    // The document's number in the run: from 1, never reused (its backups' name).
    unsigned GetDocumentSerial() const { return m_nDocumentSerial; }
    // The score view shows the document's song.
    QV::CSong* GetViewSong() override { return m_pSong; }
    CUndoManager& GetUndoManager() { return m_undo; }

    // ---- the framework's document
    void SetTitle(const std::string& title) override;
    void SetPathName(const std::string& path, BOOL bAddToMRU = TRUE) override;
    BOOL OnOpenDocument(const std::string& path) override;
    BOOL OnSaveDocument(const std::string& path) override;
    void ReportSaveLoadException(const std::string& path, std::exception_ptr e, BOOL bSaving,
                                 const std::string& defaultText) override;
    BOOL SaveModified() override;
    // Every save that asked for a name ends the preparation its dialog asked for.
    BOOL DoSave(const std::string& path, BOOL bReplace = TRUE) override;
    // The document whose save is asking for a name, or null.
    static CQLDoc* GetDocumentBeingSaved();

    // ---- songs
    // Fills a new song: the base gives it the document's path and title, the default
    // fonts, one track on the current device configuration and 16 measures of 4/4.
    virtual BOOL LoadSongTemplate();
    // With bApply the program's defaults (fonts, page-turn anticipation, pickup beats,
    // spacing, duration adjustments, collapsed rests for a MIDI file; with bTitleFromFile
    // the title from the file name); without it only the missing start volumes.
    virtual void ApplyDefaultSongSettings(BOOL bApply, BOOL bTitleFromFile);
    // Turns undo recording off and deletes the song.
    void DeleteSong();
    // A non-empty path becomes the document's path (and a recent file); empty clears it.
    void SetPathOrClear(const std::string& path);
    // The application's 19 default fonts into the song's font slots.
    void CopyDefaultFonts();
    // A new song with the document's hooks and undo history, made the document's song.
    QV::CSong* MakeNewSong();
    // The first of the document's views that is a score view, or null.
    CScoreViewPages* GetFirstScoreView() const;
    // The repagination workers of all the document's score views pause.
    void PauseViewWorkers();

    // ---- save preparation
    // While a prepared copy of the song is saved (repeats written out), the document's
    // own song and path wait aside; the copy is made with the document's hooks.
    void PutSubstituteSong(QV::CSong* pSubstitute);
    // After Save As: the copy goes and the document's song and path come back.
    void RestoreAfterSaveAs();
    BOOL HasSubstituteSong() const { return m_pKeptSong != nullptr; }

    // ---- commands
    BOOL OnCmdMsg(UINT nID, CmdCode code, CCmdUI* pCmdUI) override;
    // The framework's Save As, then the song and path as they were before any preparation.
    void OnFileSaveAs();
    // Undo or redo n transactions (stops when the history has no more).
    void OnUndo(int nCount);
    void OnRedo(int nCount);
    BOOL CanUndoOrRedo() const;
    // The transactions Undo (newest first) and Redo (oldest undone first) can apply.
    int GetUndoableCount() const;
    int GetRedoableCount() const;
    void OnClearUndoHistory();
    BOOL CanClearUndoHistory() const;

    // The two command hooks every song of the document gets.
    static int BeforeCommandHook(QV::CSong* pSong, void* pArgument);
    static int AfterCommandHook(QV::CSong* pSong, void* pArgument, int nHintMeasure);
    // The hint the after-command hook sends for the song's state.
    static int ChooseUpdateHint(const QV::CSong& song);

    // A command whose layout failed is being taken back, and the engine's text of why.
    BOOL m_bTakingBack = FALSE;
    std::string m_strTakenBackWhy;

    const unsigned m_nDocumentSerial;
    BOOL m_bNewSong = FALSE;
    BOOL m_bRecordingSave = FALSE;
    BOOL m_bFromMidi = FALSE;
    int m_nKaraoke = 0;
    BOOL m_bRedoRunning = FALSE;
    BOOL m_bPreparedForSave = FALSE;

protected:
    // Makes the song the document's (the old one is deleted).
    void SetSong(QV::CSong* pSong);
    // Writes the song as a Standard MIDI File (".mid", ".kar").
    BOOL SaveMidiFile(const std::string& path);
    BOOL SaveScoreFile(const std::string& path);
    // The device configuration in use, or null.
    static QV::CMidiDeviceConfig* CurrentConfig();
    static void StopPlayback();
    static bool IsPlaying();

    QV::CSong* m_pSong = nullptr;
    QV::CSong* m_pKeptSong = nullptr;
    std::string m_strKeptPath;
    std::string m_strKeptTitle;
    CUndoManager m_undo;
};

class CTunewrightDoc : public CQLDoc {
public:
    BOOL OnNewDocument() override;
    // A new song from the new-song wizard, or from the preset that the device services
    // arm (the wizard then does not show). Without an installed wizard a new song is the
    // base class's: one track and 16 measures of 4/4.
    BOOL LoadSongTemplate() override;
    // The new song from the template file: the chosen measures, meter, grouping and key
    // replace the template's measures. FALSE, after the message, when it cannot be read.
    BOOL BuildSongFromTemplate(const struct CNewSongChoices& choices);
    // Save As in the Templates folder: it stands as the Songs folder while the dialog runs.
    void OnSaveAsTemplate();
};

// What the new-song wizard gives when its pages were preset and it does not show.
struct CNewSongPreset {
    bool bArmed = false;
    std::string templatePath;
    int nMeasures = 32;
    int nNumerator = 4;
    int nDenominator = 4;
    int nKeyAccidentals = 0;
};
CNewSongPreset& GetNewSongPreset();

// The answers of the new-song wizard.
struct CNewSongChoices {
    bool bUseTemplate = true;
    std::string templatePath;
    int nMeasures = 16;
    QV::METER meter = QV::METER::FromGroups(4, 0, 0, 0, 4);
    QV::METER beamGrouping = QV::METER::FromGroups(4, 0, 0, 0, 4).GetBeamGrouping();
    QV::KEYSIG key;
    // The track the MIDI-device choice added to the song, or null.
    QV::CTrack* pDeviceTrack = nullptr;
};
// The new-song wizard, installed by the dialogs: asks the answers for the new song shown in
// the view (null before the document has one); false when the user cancelled.
using NewSongWizardFunction =
    std::function<bool(QV::CSong* pSong, CView* pView, CNewSongChoices& choices)>;
void SetNewSongWizard(NewSongWizardFunction wizard);
// While set (tests), new songs are made without the wizard.
bool& NewSongWizardSuspended();
// While set (the New from clipboard command runs), a new song starts with one track and
// two measures of 4/4, without the wizard, and takes the clipboard's tracks after.
bool& NewSongFromClipboardRunning();

// The path of a file that names it in a message: the path itself, or the file's name (the
// part after the last separator, up to its last dot) when the text would reach 127
// characters.
std::string FormatFileMessage(const char* pszFormat, const std::string& path);
