/*
 * Sets up the edition's application object and the file handling around it. The constructor
 * connects menu commands to their handlers and to the checks that tick or gray them.
 * RegisterDocTemplates creates one template for scores and three for MIDI kinds; File New, the
 * device test song and the drum-note song open their documents through these stored pointers and
 * give up while the pointer they need is null. The document manager runs the file dialog and, for
 * a save under a MIDI name, hands the dialog's switches to the score view before the name goes
 * back to the caller.
 */
#include "app/shell/program/TunewrightApp.h"

#include "app/shell/documents/AppDocuments.h"

#include "app/shell/documents/CustomFileDialog.h"
#include "app/shell/documents/QLDoc.h"
#include "app/shell/documents/SongViewSource.h"
#include "app/shell/frames/ChildFrm.h"
#include "app/shell/frames/FrameCommands.h"
#include "app/shell/frames/MainFrm.h"
#include "app/shell/program/SplashWnd.h"
#include "app/shell/services/AppCallbacks.h"
#include "app/shell/services/AppMidiDevices.h"
#include "app/shell/services/AppServices.h"
#include "app/shell/services/ShellContext.h"
#include "engine/song/Clipbrd.h"
#include "engine/midi/config/Config.h"
#include "engine/midi/config/Bank.h"
#include "engine/midi/config/Device.h"
#include "engine/engrave/Entextc.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/music/Location.h"
#include "engine/song/music/Utility.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/tracks/Track.h"
#include "platform/ui/Document.h"
#include "platform/ui/TextCompare.h"
#include "platform/ui/View.h"
#include "Undo/src/Undotrns.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

// The document of a template whose class is not there yet: it only checks that its file
// can be read.
class CReadableFileDoc : public CDocument {
public:
    // The base class decides first, and its failure is passed on without a message from here. The
    // stream is opened only to see whether the file can be read; it closes on return and nothing
    // of the content is kept.
    BOOL OnOpenDocument(const std::string& path) override {
        if (!CDocument::OnOpenDocument(path))
            return FALSE;
        std::ifstream file(path, std::ios::binary);
        if (file)
            return TRUE;
        ReportSaveLoadException(path, nullptr, FALSE, "Cannot open file " + path + ".");
        return FALSE;
    }
};

// An empty white view.
class CBlankView : public CView {
public:
    CBlankView() {
        // Qt fills a child widget with its Window colour only when this flag is set; without it
        // the white palette entry would have no effect.
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::white);
        setPalette(p);
    }
};

// These numbers tell the three MIDI-kind templates apart when RegisterDocTemplates builds them.
// The menu does not follow from them, since LoadTemplate sets the score menu for each.
constexpr UINT IDR_MIDI_FILE = 130;
constexpr UINT IDR_KARAOKE_FILE = 139;
constexpr UINT IDR_RMID_FILE = 140;

} // namespace

// Holds until LoadViewOptions replaces it with the setting; OnViewRuler writes each change back.
BOOL CTunewrightApp::s_bShowRuler = TRUE;

// The one shared instance is built at the first call, so code that sets its own classes early
// never meets an unconstructed object. RegisterDocTemplates reads it after InstallScoreDocuments
// has run.
CDocumentClasses& DocumentClasses() {
    static CDocumentClasses classes{[] { return new CReadableFileDoc; },
                                    [] { return new CReadableFileDoc; },
                                    [] { return new CBlankView; }};
    return classes;
}

// The base load runs first, so that the score menu set here is the one that stays.
void CMidiFileDocTemplate::LoadTemplate() {
    CMultiDocTemplate::LoadTemplate();
    SetMenuId(IDR_SCORE_MENU);
}

// Asks the templates whether the path is open before the base class acts, because afterwards a
// freshly opened document could not be told from one that was there already. The search only
// decides on the status text; opening the file or showing its window is left to the base class.
CDocument* CQLDocManager::OpenDocumentFile(const std::string& path) {
    bool bOpen = false;
    for (CDocTemplate* pTemplate : GetTemplates()) {
        CDocument* pMatch = nullptr;
        if (pTemplate->MatchDocType(path, pMatch) == CDocTemplate::yesAlreadyOpen) {
            bOpen = true;
            break;
        }
    }
    CDocument* pDoc = CDocManager::OpenDocumentFile(path);
    // A null document means the base class failed, and then no text claims that a window is shown.
    // The text leaves out the folder: "/songs/Waltz.mid" is reported as "Waltz.mid is already
    // open: its window is shown."
    if (bOpen && pDoc != nullptr) {
        const std::string name = std::filesystem::path(path).filename().string();
        GetUserMessages().SetStatusText(name + " is already open: its window is shown.");
    }
    return pDoc;
}

bool CQLDocManager::IsMidiFileName(const std::string& name) {
    // The length test turns down a name that is nothing but the extension: ".mid" has four
    // characters and fails, "a.mid" has five and passes.
    return name.size() > 4 &&
           (EndsWithNoCaseAscii(name, ".mid") || EndsWithNoCaseAscii(name, ".kar"));
}

// Cuts at the last dot first and then removes everything up to the last slash of either kind:
// "/songs/Waltz.vqs" becomes "/songs/Waltz" and then "Waltz". A name with neither dot nor slash
// comes back unchanged.
std::string CQLDocManager::InitialFileName(const std::string& name) {
    std::string result = name;
    std::size_t dot = result.find_last_of('.');
    if (dot != std::string::npos)
        result.resize(dot);
    std::size_t slash = result.find_last_of("\\/");
    if (slash != std::string::npos)
        result.erase(0, slash + 1);
    return result;
}

// Empty until a dialog is accepted. Open and save dialogs share it, so an open can start where the
// last save ended.
std::string CQLDocManager::s_lastFolder;

std::string CQLDocManager::StartFolder(const std::string& name, BOOL bOpenFileDialog) {
    if (!bOpenFileDialog) {
        const std::size_t slash = name.find_last_of('/');
        if (slash != std::string::npos) {
            // "/songs/Waltz.vqs" gives "/songs". For a file directly in the root the slash is at 0
            // and the cut would leave an empty string, so "/" is written out.
            const std::string folder = slash == 0 ? std::string("/") : name.substr(0, slash);
            // With an error code, is_directory does not throw for a folder that cannot be
            // examined; such a folder simply counts as absent and the next choice is tried.
            std::error_code error;
            if (std::filesystem::is_directory(folder, error))
                return folder;
        }
    }
    std::error_code error;
    // The folder is tested again because it may have been removed since a dialog was accepted in
    // it.
    if (!s_lastFolder.empty() && std::filesystem::is_directory(s_lastFolder, error))
        return s_lastFolder;
    return std::string();
}

// Prepares filter, extension and start folder, runs the dialog and writes results back only once
// it is accepted: the name, the remembered folder and the two save switches. A cancelled dialog
// returns FALSE and leaves all of these as they were.
BOOL CQLDocManager::DoPromptFileName(std::string& fileName, UINT, DWORD, BOOL bOpenFileDialog,
                                     CDocTemplate* pTemplate) {
    std::string filter;
    if (bOpenFileDialog) {
        if (CTunewrightApp* app = GetTheApp())
            app->BuildOpenFileFilter(filter);
    } else {
        filter = CTunewrightApp::SaveFileFilter();
    }
    // Each '\0' is added as a character of its own, because a NUL inside a literal would end its
    // conversion to std::string. Label and pattern are each closed by one, like the pairs before
    // them.
    filter += std::string("All Files (*.*)") + '\0' + "*.*" + '\0';
    std::string ext;
    if (pTemplate != nullptr)
        pTemplate->GetDocString(ext, CDocTemplate::filterExt);
    CTunewrightApp* app = GetTheApp();
    // The cast gives null when there is no main window, and the dialog then has no parent.
    CCustomFileDialog dialog(bOpenFileDialog, FALSE, ext, filter,
                             StartFolder(fileName, bOpenFileDialog),
                             app == nullptr ? nullptr : dynamic_cast<QWidget*>(app->m_pMainWnd));
    dialog.selectFile(QString::fromStdString(InitialFileName(fileName)));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return FALSE;
    fileName = dialog.selectedFiles().front().toStdString();
    s_lastFolder = dialog.directory().absolutePath().toStdString();
    // Cleared for every accepted dialog, so an open or a save under another kind of name does not
    // carry over the boxes ticked for an earlier MIDI save.
    m_bLastQuantize = FALSE;
    m_bLastWriteRepeats = FALSE;
    if (!bOpenFileDialog && IsMidiFileName(fileName)) {
        // The score view prepares the song for the MIDI save with these switches.
        m_bLastQuantize = dialog.m_bQuantize;
        m_bLastWriteRepeats = dialog.m_bWriteRepeats;
        // The saved document's own score view prepares its song.
        CQLDoc* pDoc = CQLDoc::GetDocumentBeingSaved();
        // With no document being saved, or none of its views a score view, the switches stay in
        // the members but no song is prepared.
        CScoreViewPages* pView = pDoc == nullptr ? nullptr : pDoc->GetFirstScoreView();
        if (pView != nullptr)
            pView->PrepareForFileSave(m_bLastQuantize, m_bLastWriteRepeats);
    }
    return TRUE;
}

// Goes straight to the score template, so no kind of document has to be chosen. The maximise flag
// is dropped only when a document exists; a failed first attempt leaves it for the next one.
void CTunewrightDocManager::OnFileNew() {
    CTunewrightApp* app = GetTheApp();
    CDocTemplate* pTemplate = app == nullptr ? nullptr : app->GetScoreTemplate();
    if (pTemplate == nullptr)
        return;
    // A null path asks for a new document instead of a file to read.
    CDocument* pDoc = pTemplate->OpenDocumentFile(nullptr);
    if (pDoc == nullptr || !m_bMaximizeNextNew)
        return;
    m_bMaximizeNextNew = FALSE;
    // Views without a frame are passed over; the first one with a frame is enough, as only one
    // window is to be maximised.
    for (CView* pView : pDoc->GetViews()) {
        if (CMDIChildWnd* pFrame = pView->GetParentFrame()) {
            pFrame->MDIMaximize();
            break;
        }
    }
}

CTunewrightApp::CTunewrightApp(int& argc, char** argv) : CQLApp(argc, argv) {
    // Comes first so that GetTheApp finds this object from here on. The destructor clears it last,
    // after the documents and the frame are gone.
    SetTheApp(this);
    OnCommand(ID_VIEW_RULER, [this] { OnViewRuler(); });
    OnCommand(ID_FILE_NEW_FROM_CLIPBOARD, [this] { OnFileNewFromClipboard(); });
    OnUpdateCommandUI(ID_FILE_NEW_FROM_CLIPBOARD, [this](CCmdUI* ui) {
        // This looks for tracks, while the handler tests playback again and looks for measures, so
        // a command that arrives in spite of the grayed entry still meets a check.
        ui->Enable(!IsPlaying() && m_pClipboard != nullptr && !m_pClipboard->HasNoTracks());
    });
    // The ruler is not drawn yet: its command is disabled until it is.
    OnUpdateCommandUI(ID_VIEW_RULER, [](CCmdUI* ui) {
        ui->SetCheck(s_bShowRuler ? 1 : 0);
        ui->Enable(FALSE);
    });
    // The note tool reads the setting at each press.
    OnCommand(ID_TOGGLE_DRAG_NOTE_PITCHES,
              [this] { SetDragNotePitches(m_bDragNotePitches != 0 ? FALSE : TRUE); });
    OnUpdateCommandUI(ID_TOGGLE_DRAG_NOTE_PITCHES,
                      [this](CCmdUI* ui) { ui->SetCheck(m_bDragNotePitches != 0 ? 1 : 0); });
    // The metronome setup without a score view (a score view takes the command itself).
    OnCommand(ID_METRONOME_SETUP, [] {
        // Looked up when the command arrives, not while the constructor runs, so a window function
        // installed afterwards is still found. The other setup commands below work the same way.
        if (const auto& open = GetMidiSetupWindows().metronomeSetup)
            open(nullptr);
    });
    OnUpdateCommandUI(ID_METRONOME_SETUP, [](CCmdUI* ui) {
        ui->Enable(GetMidiSetupWindows().metronomeSetup ? TRUE : FALSE);
    });

    // Zero milliseconds starts no timer, so the window stays until a key press or a click.
    OnCommand(ID_APP_ABOUT, [] { CSplashWnd::Create(0); });
    OnCommand(ID_ERROR_REPORTS_TOGGLE, [this] {
        // Flipped before the message is chosen, so the text tells the new state.
        m_bErrorReporting = m_bErrorReporting ? FALSE : TRUE;
        MessageBox(m_bErrorReporting ? kErrorReportOnMessage : kErrorReportOffMessage);
    });
    OnCommand(ID_MIDI_IGNORE_REPEATS, [] { GetAppMidiDevices().OnIgnoreRepeats(); });
    OnUpdateCommandUI(ID_MIDI_IGNORE_REPEATS, [this](CCmdUI* ui) {
        ui->SetCheck(GetAppMidiDevices().IsIgnoringRepeats() ? 1 : 0);
        ui->Enable(!IsPlaying());
    });
    OnCommand(ID_MIDI_PITCH_TO_COMMAND, [this] {
        // Repeats the test of the menu state, so a command that arrives by another way during
        // playback changes nothing.
        if (!IsPlaying())
            GetAppMidiDevices().OnTogglePitchToCommand();
    });
    OnUpdateCommandUI(ID_MIDI_PITCH_TO_COMMAND, [this](CCmdUI* ui) {
        // Read with load() because the flag is shared with HandleMidiInput, which consults it as
        // messages arrive.
        ui->SetCheck(GetPitchToCommand().bEnabled.load() != 0 ? 1 : 0);
        ui->Enable(!IsPlaying());
    });
    // The windows of the MIDI setup, when its library installed them.
    OnCommand(ID_MIDI_SELECT_CONFIGURATION, [] {
        if (const auto& open = GetMidiSetupWindows().selectConfiguration)
            open();
    });
    OnUpdateCommandUI(ID_MIDI_SELECT_CONFIGURATION, [this](CCmdUI* ui) {
        // The three configuration windows are also held back during playback; the metronome and
        // pitch-to-command setups only need their window function to be installed.
        ui->Enable(GetMidiSetupWindows().selectConfiguration && !IsPlaying());
    });
    OnCommand(ID_MIDI_QUICK_SETUP, [] {
        if (const auto& open = GetMidiSetupWindows().quickSetup)
            open();
    });
    OnUpdateCommandUI(ID_MIDI_QUICK_SETUP, [this](CCmdUI* ui) {
        ui->Enable(GetMidiSetupWindows().quickSetup && !IsPlaying());
    });
    OnCommand(ID_MIDI_DEVICE_CONFIGURATION, [] {
        if (const auto& open = GetMidiSetupWindows().configurationWindow)
            open();
    });
    OnUpdateCommandUI(ID_MIDI_DEVICE_CONFIGURATION, [this](CCmdUI* ui) {
        ui->Enable(GetMidiSetupWindows().configurationWindow && !IsPlaying());
    });
    // Commands whose windows come with later parts of the program (the device dialogs):
    // routed here and grayed until their handlers take them.
    OnCommand(ID_MIDI_PITCH_TO_COMMAND_SETUP, [] {
        if (const auto& open = GetMidiSetupWindows().pitchToCommandSetup)
            open();
    });
    OnUpdateCommandUI(ID_MIDI_PITCH_TO_COMMAND_SETUP, [](CCmdUI* ui) {
        ui->Enable(GetMidiSetupWindows().pitchToCommandSetup ? TRUE : FALSE);
    });
    for (UINT nID : {ID_MIDI_HIGHLIGHTING_OPTIONS, ID_MIDI_TRANSCRIPTION_OPTIONS}) {
        OnCommand(nID, [] {});
        OnUpdateCommandUI(nID, [](CCmdUI* ui) { ui->Enable(FALSE); });
    }
    InstallPageCommands();
}

CTunewrightApp::~CTunewrightApp() {
    // Windows and documents go while the object is still the edition's.
    if (m_pDocManager != nullptr)
        m_pDocManager->CloseAllDocuments(TRUE);
    if (auto* frame = dynamic_cast<CMainFrame*>(m_pMainWnd)) {
        // Cleared before the delete, so that code asking for the main window while the frame is
        // being destroyed gets null and not a half-destroyed object.
        m_pMainWnd = nullptr;
        delete frame;
    }
    SetTheApp(nullptr);
}

void CTunewrightApp::LoadViewOptions() {
    s_bShowRuler = GetShowRuler();
}

CWnd* CTunewrightApp::GetMainWindow() {
    return m_pMainWnd;
}

void CTunewrightApp::BuildOpenFileFilter(std::string& filter) {
    filter = OpenFileFilter("Quillora and MIDI files");
}

std::string CTunewrightApp::SaveFileFilter() {
    // Labels and patterns alternate, and DoPromptFileName appends its "All Files" pair to the
    // joined text, so entries must be added in twos.
    return JoinFileFilter({"Quillora File (*.vqs)", "*.vqs", "MIDI File (*.mid)", "*.mid",
                           "Karaoke File (*.kar)", "*.kar"});
}

void CTunewrightApp::AddDocTemplateToManager(CDocTemplate* pTemplate) {
    if (m_pDocManager == nullptr)
        m_pDocManager = new CTunewrightDocManager;
    m_pDocManager->AddDocTemplate(pTemplate);
}

CMainFrame* CTunewrightApp::CreateMainFrame() {
    return new CTunewrightMainFrame;
}

void CTunewrightApp::RegisterDocTemplates() {
    // Has to run before the classes are taken below, so that any it installs are the ones the
    // templates receive.
    InstallScoreDocuments(*this);
    CDocumentClasses& classes = DocumentClasses();
    auto frame = [] { return new CTunewrightChildFrame; };
    // The parts of the string are divided by '\n'. The first is empty, then come the two names,
    // the filter label and, in fifth place, the extension ".vqs", which DoPromptFileName fetches
    // with filterExt. Dropping an empty part would shift the others.
    m_pScoreTemplate =
        new CMultiDocTemplate(IDR_SCORE_MENU, "\nSong\nSong\n Quillora File\n.vqs\n\n",
                              classes.makeScoreDocument, frame, classes.makeScoreView);
    AddDocTemplateToManager(m_pScoreTemplate);
    // The slot is the address of the member that keeps the template, so one loop body can both
    // fill the three members and register the templates. A new MIDI kind needs a row here and a
    // member to point to.
    struct Midi {
        UINT id;
        const char* docString;
        CDocTemplate** slot;
    } midi[] = {
        {IDR_MIDI_FILE, "\nMidi\nMidi\nMidi File\n.mid\n\n", &m_pMidiTemplate},
        {IDR_KARAOKE_FILE, "\nKaraoke\nKaraoke\nKaraoke File\n.kar\n\n", &m_pKaraokeTemplate},
        {IDR_RMID_FILE, "\nRMID\nRMID\nRMIDI File\n.rmi\n\n", &m_pRmidTemplate},
    };
    for (const Midi& m : midi) {
        *m.slot = new CMidiFileDocTemplate(m.id, m.docString, classes.makeMidiDocument, frame,
                                           classes.makeScoreView);
        AddDocTemplateToManager(*m.slot);
    }
    // The built-in pages, the bookmarks window and the web view.
    RegisterPageTemplates();
}

// Opens the song by its name through the score template, sets one tempo from tick 0 to the end,
// gives the tracks their program, has the views engrave and then starts playback in the first
// score view.
CScoreViewPages* CTunewrightApp::PlayDeviceTestSong(QV::CMidiDevice* pDevice, HWND hListener,
                                                   int nTempo, int nProgram) {
    if (m_pScoreTemplate == nullptr)
        return nullptr;
    const std::string name = kMidiDeviceTestName;
    auto* pDoc = dynamic_cast<CQLDoc*>(m_pScoreTemplate->OpenDocumentFile(&name, TRUE));
    QV::CSong* pSong = pDoc != nullptr ? pDoc->GetSong() : nullptr;
    if (pSong == nullptr)
        return nullptr;
    // Switched off ahead of the tempo and program changes, so these leave nothing to undo in the
    // test song.
    pSong->EnableUndo(FALSE);
    QV::CConductor* pConductor = pSong->GetConductor();
    pConductor->SetTempoRange(nullptr, nTempo, 0, pConductor->GetSongEndTick(), 0);
    QV::CMidiDeviceConfig* pConfig = GetCurrentMidiDeviceConfiguration();
    // pPlayOn is the device that sounds, while pDevice still tells whether one was asked for,
    // which decides on the break in the loop. With neither a given nor a default device pPlayOn
    // stays null and no track is changed.
    QV::CMidiDevice* pPlayOn = pDevice;
    if (pPlayOn == nullptr && pConfig != nullptr)
        pPlayOn = pConfig->GetDefaultOutputDevice();
    POSITION pos = nullptr;
    for (QV::CTrack* pTrack = pSong->GetTrackList()->GetFirstTrack(pos); pTrack != nullptr;
         pTrack = pSong->GetTrackList()->GetNextTrack(pos)) {
        if (pTrack->IsConductor() || pPlayOn == nullptr)
            continue;
        pTrack->SetProgram(nullptr, pPlayOn, pPlayOn->GetFirstBankValue(), nProgram, true);
        // A given device plays the first track only; without one every track plays.
        if (pDevice != nullptr)
            break;
    }
    CUpdateHintDoEngraving hint(10000);
    // A null sender leaves no view out. The engraving is requested before playback starts in the
    // view.
    pDoc->UpdateAllViews(nullptr, kHintEngrave, &hint);
    CScoreViewPages* pView = pDoc->GetFirstScoreView();
    if (pView != nullptr)
        pView->PlayWholeSong(nullptr, hListener);
    return pView;
}

CScoreViewPages* CTunewrightApp::TestDevicePlayback(QV::CMidiDevice* pDevice, HWND hListener) {
    // Tested before any document is opened, so a device that fails leaves no test window behind.
    if (!GetAppMidiDevices().CheckDeviceChannelsForTest(pDevice))
        return nullptr;
    return PlayDeviceTestSong(pDevice, hListener, QV::kDefaultTempo, 0);
}

namespace {
// The drum-note song's notes: quarter notes.
constexpr int kDrumNoteTicks = 480;
constexpr int kDrumNoteVelocity = 100;
} // namespace

CScoreViewPages* CTunewrightApp::CreateDrumNotesSong(const QV::CListDrumNote& notes,
                                                    QV::CMidiDevice* pDevice,
                                                    QV::CMidiBank* pBank,
                                                    QV::CMidiProgram* pPatch,
                                                    BOOL bPlaybackPitches) {
    if (m_pMidiTemplate == nullptr)
        return nullptr;
    // 1. A new MIDI document of 32 measures of 4/4 from the MIDI files' template, without
    // the wizard.
    CNewSongPreset& preset = GetNewSongPreset();
    std::string templates;
    GetTemplatesFolder(templates);
    // Armed only around the one open call and reset before the test for failure, so the preset
    // cannot stay on for a later new document when this one fails.
    preset.bArmed = true;
    preset.templatePath = (std::filesystem::path(templates) / "MidiFileDefault.vqs").string();
    preset.nMeasures = 32;
    preset.nNumerator = 4;
    preset.nDenominator = 4;
    preset.nKeyAccidentals = 0;
    auto* pDoc = dynamic_cast<CQLDoc*>(m_pMidiTemplate->OpenDocumentFile(nullptr, TRUE));
    preset.bArmed = false;
    QV::CSong* pSong = pDoc != nullptr ? pDoc->GetSong() : nullptr;
    if (pSong == nullptr)
        return nullptr;
    // 2. The song records no undo.
    pSong->EnableUndo(FALSE);
    pSong->SetTitle(nullptr, bPlaybackPitches ? "Drum Note Playback Pitches"
                                              : "Drum Note Recording Pitches");
    pSong->SetMeasureNumbering(TRUE, 0);
    // 3. The first track plays on the device's drum channel.
    QV::CTrack* pTrack = nullptr;
    POSITION pos = nullptr;
    for (QV::CTrack* p = pSong->GetTrackList()->GetFirstTrack(pos); p != nullptr;
         p = pSong->GetTrackList()->GetNextTrack(pos)) {
        // The track list can also hold the conductor, which is passed over; the search ends at the
        // first other track.
        if (!p->IsConductor()) {
            pTrack = p;
            break;
        }
    }
    // The document is open even without such a track, so its view is returned rather than null.
    if (pTrack == nullptr)
        return pDoc->GetFirstScoreView();
    if (pDevice != nullptr) {
        pTrack->SetDeviceName(nullptr, pDevice->m_strName);
        pTrack->SetChannel(nullptr, pDevice->GetDrumChannel(pTrack->GetChannel()));
    }
    pTrack->SetName(nullptr, "Drum Notes");
    (void)pBank;
    (void)pPatch;
    // 5. One quarter note for each drum note, at the pitch the song shows.
    struct Entry {
        QV::CLocation location;
        std::string lyric;
    };
    // Keeps the location and text of each note, so the lyric loop below finds the slices without
    // converting ticks a second time.
    std::vector<Entry> entries;
    int nTick = 0;
    for (const QV::CDrumNote* pNote : notes) {
        const int nPitch = bPlaybackPitches ? pNote->m_nPlaybackPitch : pNote->m_nRecordingPitch;
        const int nOther = bPlaybackPitches ? pNote->m_nRecordingPitch : pNote->m_nPlaybackPitch;
        QV::CLocation location;
        // Note n, counted from 0, starts at tick n * 480. The fifth note is at 1920, the start of
        // the second 4/4 measure, and the 32 measures of the preset hold 128 notes.
        pSong->GetConductor()->TicksToLocation(nTick, location);
        pTrack->CreateNote(location, kDrumNoteTicks, 0, 0, nPitch, kDrumNoteVelocity, false,
                           false, nullptr);
        std::string lyric = pNote->m_strName;
        // With playback pitch 38, recording pitch 40 and bPlaybackPitches set, the note stands at
        // 38 and its lyric gets a second line, "Recording Pitch: " and the name of 40. Equal
        // pitches leave the name alone.
        if (nPitch != nOther)
            lyric += std::string("\n") + (bPlaybackPitches ? "Recording" : "Playback") +
                     " Pitch: " + QV::GetPitchName(nOther, true);
        entries.push_back({location, lyric});
        nTick += kDrumNoteTicks;
    }
    // Each note's name under it, in the track's lyric records of the notes' slices.
    for (const Entry& entry : entries) {
        if (QV::CEngraveLyric* pLyric = pTrack->GetOrCreateEngraveLyric(
                entry.location.m_nMeasure, entry.location.m_offset, pSong->GetRecordingManager(),
                true)) {
            pLyric->SetVerseText(pSong->GetRecordingManager(), 0, entry.lyric);
            pLyric->SetNeedsEngraving();
        }
    }
    // 6.
    CScoreViewPages* pView = pDoc->GetFirstScoreView();
    if (QV::CScore* pScore = pView != nullptr ? pView->GetScore() : nullptr)
        pScore->ClearSelection(FALSE);
    CUpdateHintDoEngraving hint(10000);
    pDoc->UpdateAllViews(nullptr, kHintEngrave, &hint);
    return pView;
}

// Without a main frame nothing counts as playing, so callers need no test of their own.
BOOL CTunewrightApp::IsPlaying() const {
    CMainFrame* frame = GetMainFrame();
    return frame != nullptr && frame->IsPlaybackActive();
}

void CTunewrightApp::OnFileNewFromClipboard() {
    if (IsPlaying() || m_pClipboard == nullptr)
        return;
    QV::CConductor* conductor = m_pClipboard->GetConductor();
    // Tested before OnFileNew, so an empty clipboard leads to the message and not to an unwanted
    // new document.
    if (conductor == nullptr || conductor->GetMeasureCount() == 0) {
        MessageBox(
            "The clipboard is empty. Therefore, a new file cannot be created from the clipboard.");
        return;
    }
    // The score document starts such a song with one track and two measures.
    NewSongFromClipboardRunning() = true;
    OnFileNew();
    NewSongFromClipboardRunning() = false;
    CMainFrame* frame = GetMainFrame();
    auto* pDoc = frame == nullptr ? nullptr : dynamic_cast<CQLDoc*>(frame->GetActiveScoreDoc());
    QV::CSong* pSong = pDoc == nullptr ? nullptr : pDoc->GetSong();
    if (pSong == nullptr)
        return;
    {
        CWaitCursor wait;
        // The copied tracks and the view range form one transaction.
        pSong->BeginTransaction("Copy New Song From Clipboard", 0);
        m_pClipboard->CopyTracksToSong(pSong);
        CUndoManager* pUndo = pSong->GetRecordingManager();
        pSong->SetViewRangeFirstMeasure(pUndo, 0);
        // Measures count from 0 and the count is read after the copy, so the range covers what was
        // copied: with 8 measures it runs from 0 to 7.
        pSong->SetViewRangeLastMeasure(pUndo, pSong->GetConductor()->GetMeasureCount() - 1);
        pSong->EndTransaction(-1, TRUE);
    }
    // The copy is the document's starting state and not an edit, so it must not be undone. The
    // list is cleared after EndTransaction, since a transaction closed later could put the copy
    // back on it.
    pDoc->GetUndoManager().Clear();
}

void CTunewrightApp::OnViewRuler() {
    s_bShowRuler = !s_bShowRuler;
    // Written before the early return, so that switching the ruler on is stored as well as
    // switching it off.
    WriteShowRuler(s_bShowRuler);
    if (s_bShowRuler || m_pScoreTemplate == nullptr)
        return;
    // Without the ruler the score views of the score files lay their scores out again.
    for (CDocument* pDoc : m_pScoreTemplate->GetDocuments()) {
        for (CView* pView : pDoc->GetViews()) {
            auto* pScoreView = dynamic_cast<CScoreViewPages*>(pView);
            // Views of other kinds, and score views that have no score, are passed over.
            if (pScoreView != nullptr && pScoreView->GetScore() != nullptr) {
                pScoreView->Relayout(-1, 0, FALSE);
                pScoreView->InvalidateScore(TRUE);
            }
        }
    }
}
