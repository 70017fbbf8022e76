// The edition application: its document templates, open-file filter, document manager
// with the program's file dialog, File New (always a score, the first one maximised) and
// the commands it handles itself.
#pragma once

#include "app/shell/program/QLApp.h"
#include "platform/ui/DocTemplate.h"

#include <functional>
#include <string>

class CDocument;
class CScoreViewPages;
class CView;
namespace QV {
class CListDrumNote;
class CMidiBank;
class CMidiDevice;
class CMidiProgram;
} // namespace QV

// Commands of the edition application.
constexpr UINT ID_FILE_NEW_FROM_CLIPBOARD = 41002;
constexpr UINT ID_VIEW_RULER = 42371;
// Dragging the pitch of new and selected notes with the mouse, on or off.
constexpr UINT ID_TOGGLE_DRAG_NOTE_PITCHES = 42828;
constexpr UINT ID_METRONOME_SETUP = 33886;

// The classes of the score and MIDI templates. The documents' and views' own files set
// them; until then a template makes a document that only checks that its file can be
// read, shown in an empty view.
struct CDocumentClasses {
    std::function<CDocument*()> makeScoreDocument;
    std::function<CDocument*()> makeMidiDocument;
    std::function<CView*()> makeScoreView;
};
CDocumentClasses& DocumentClasses();

// MIDI, karaoke and RIFF MIDI files show the score documents' menu.
class CMidiFileDocTemplate : public CMultiDocTemplate {
public:
    using CMultiDocTemplate::CMultiDocTemplate;
    void LoadTemplate() override;
    // A MIDI document read from the path is already open (AppDocuments.cpp).
    Confidence MatchDocType(const std::string& path, CDocument*& rpDocMatch) override;
};

class CQLDocManager : public CDocManager {
public:
    // The program's file dialog: the filters, the start name without folder and extension,
    // and for a save the song's preparation for a MIDI name.
    BOOL DoPromptFileName(std::string& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                          CDocTemplate* pTemplate) override;
    // A file already open in a window: the window comes to the front and the status bar
    // says so; else the file opens.
    CDocument* OpenDocumentFile(const std::string& path) override;
    // A MIDI name: longer than four characters, ending in ".mid" or ".kar" in any case.
    static bool IsMidiFileName(const std::string& name);
    // The dialog's start name: without the folder and the extension.
    static std::string InitialFileName(const std::string& name);
    // The folder a file dialog starts in: for a save, the document's own folder when its
    // name has one that exists; else the last folder a dialog was accepted in; else none
    // (the first dialog of the run then starts in the songs folder).
    static std::string StartFolder(const std::string& name, BOOL bOpenFileDialog);
    // The folder of the last accepted dialog.
    static std::string s_lastFolder;

    BOOL m_bMaximizeNextNew = TRUE;
    // The last dialog's save boxes (quantise, write out repeats).
    BOOL m_bLastQuantize = FALSE;
    BOOL m_bLastWriteRepeats = FALSE;
};

class CTunewrightDocManager : public CQLDocManager {
public:
    // Always the score template; the first new document of the run is maximised.
    void OnFileNew() override;
};

class CTunewrightApp : public CQLApp {
public:
    CTunewrightApp(int& argc, char** argv);
    ~CTunewrightApp() override;

    void LoadViewOptions() override;
    CWnd* GetMainWindow() override;
    void BuildOpenFileFilter(std::string& filter) override;
    void AddDocTemplateToManager(CDocTemplate* pTemplate) override;
    CMainFrame* CreateMainFrame() override;
    void RegisterDocTemplates() override;

    CDocTemplate* GetScoreTemplate() const { return m_pScoreTemplate; }

    // The device test song "MIDI Device Test" played on the device (null: every track on
    // the configuration's default output) at the tempo (microseconds per quarter note) with
    // the program; the score view that plays, or null.
    CScoreViewPages* PlayDeviceTestSong(QV::CMidiDevice* pDevice, HWND hListener, int nTempo,
                                        int nProgram);
    // The test song on the device, unless none of its channels is switched on (a message).
    CScoreViewPages* TestDevicePlayback(QV::CMidiDevice* pDevice, HWND hListener);
    // A new MIDI document whose song shows the drum notes of the list as a score, one
    // quarter note each on the device's drum channel, with the note's name (and its other
    // pitch when the two differ) as lyric; at the playback pitches, or at the recording
    // pitches. The song's first score view, or null.
    CScoreViewPages* CreateDrumNotesSong(const QV::CListDrumNote& notes, QV::CMidiDevice* pDevice,
                                         QV::CMidiBank* pBank, QV::CMidiProgram* pPatch,
                                         BOOL bPlaybackPitches);

    // The open and save filters: label, pattern, ... (the system's NUL-separated form).
    static std::string SaveFileFilter();

    // The process-wide ruler flag.
    static BOOL s_bShowRuler;

    // The built-in pages, the bookmarks window and the web view (PageCommands.cpp).
    // A built-in page in a window of its own.
    void ShowHtmlPage(UINT nPageId, const std::string& substitutions, BOOL bFullWidth);
    // The address in the built-in web view (when there is one and the browse option says
    // so), its window captioned with the string nCaptionId, or in the desktop's browser;
    // FALSE when nothing opened it. A web window that cannot show the page stays and says
    // so, unless bCloseOnFailure.
    BOOL OpenWebAddress(const std::string& address, bool bInternal = true,
                        UINT nCaptionId = kBrowseCaptionId, bool bCloseOnFailure = false);
    // "Browse the Internet", the web window's own caption.
    static constexpr UINT kBrowseCaptionId = 62235;
    void OpenBookmarksWindow();

private:
    void RegisterPageTemplates();
    void InstallPageCommands();
    CDocTemplate* m_pHtmlTemplate = nullptr;
    CDocTemplate* m_pBookmarksTemplate = nullptr;
    CDocTemplate* m_pWebTemplate = nullptr;
    void OnViewRuler();
    void OnFileNewFromClipboard();
    BOOL IsPlaying() const;
};
