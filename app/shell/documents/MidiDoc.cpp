/*
 * Opens a MIDI file as a score: the file is imported into a new song, transcribed into notation,
 * then named and given the user's settings. A refusal after the new song is made drops that song
 * and its undo history, tells the user and returns FALSE. The document keeps two paths, the MIDI
 * file's own and a ".vqs" path beside it for the score. A refused file that was just downloaded
 * gets an extra check, since it may be a web page in place of the music.
 */
#include "app/shell/documents/MidiDoc.h"

#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "engine/notation/texts/Pagetext.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Trcklist.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/tracks/Track.h"
#include "engine/song/runtime/Engine.h"
#include "engine/transcribe/Transcription.h"
#include "engine/transcribe/TranscriptionOptions.h"
#include "platform/core/Codec.h"
#include "platform/core/File.h"
#include "platform/ui/WinApp.h"

#include <cstring>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <filesystem>
#include <fstream>

// Set once a refused download has been probed, whatever the probe found; opening a file never sets
// it back.
bool g_bMidiFileTestedForWebPage = false;
// Compared exactly with the path being opened, so the same file spelled another way is treated as
// an ordinary MIDI file.
std::string g_strDownloadedMidiFile;
const char* const kCannotDownloadPageName = "CannotDownloadMidiFile.html";

namespace {

constexpr int kNoMThdError = 908;
constexpr long long kWebPageSizeLimit = 30000;
constexpr std::streamsize kWebPageProbeBytes = 499;
constexpr UINT kCannotDownloadTitleId = 62255;

std::string LowerLast4(const std::string& name) {
    // A name shorter than four characters is returned whole. "SONG.MID" gives ".mid", but
    // "Song.midi" gives "midi" without the dot and so matches none of the extensions.
    std::string ext = name.size() >= 4 ? name.substr(name.size() - 4) : name;
    for (char& c : ext) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return ext;
}

// Whether the file's first bytes hold "<HTML>" (upper case only).
bool StartsLikeWebPage(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string head(static_cast<size_t>(kWebPageProbeBytes), '\0');
    in.read(head.data(), kWebPageProbeBytes);
    // A file shorter than the probe makes the read fail, but gcount still tells how many bytes
    // came, and the zero padding is cut off. A file that could not be opened leaves an empty head,
    // so the answer is false.
    head.resize(static_cast<size_t>(in.gcount()));
    return head.find("<HTML>") != std::string::npos;
}

// The engine's error (code and text) when bEngineError.
std::string FormatMidiFileText(bool bEngineError, int nCode, const std::string& engineText,
                               BOOL bTranscribing) {
    std::string text;
    if (bEngineError) {
        text = Cp1252ToUtf8(engineText);
    }
    // The fixed sentence stands in when the engine gave no text, and the code is still added:
    // error 908 without text while reading becomes "Cannot read MIDI file (error 908)".
    if (text.empty()) {
        text = bTranscribing ? "Error transcribing MIDI file, perhaps due to bad data"
                             : "Cannot read MIDI file";
    }
    if (bEngineError) {
        text += " (error " + std::to_string(nCode) + ")";
    }
    return text;
}

void ShowMidiFileError(const std::string& path, const std::string& text) {
    CUserMessages& messages = GetUserMessages();
    messages.SetStatusText(text);
    messages.MessageBox(FormatFileMessage("Cannot open file %s", path) + "\n\n" + text,
                        MB_OK | MB_ICONEXCLAMATION);
}

// Whether a track of the song other than the conductor holds a note.
bool SongHasNotes(QV::CSong* pSong) {
    QV::CTrackList* pTracks = pSong == nullptr ? nullptr : pSong->GetTrackList();
    if (pTracks == nullptr)
        return false;
    POSITION pos = nullptr;
    for (QV::CTrack* p = pTracks->GetFirstTrack(pos); p != nullptr; p = pTracks->GetNextTrack(pos)) {
        if (!p->IsConductor() && p->HasNoteEvents())
            return true;
    }
    return false;
}

} // namespace

const char* const kMidiFileWithoutNotesFormat =
    "The MIDI file %s holds no notes: it opens as an empty score.";

std::string FormatMidiFileError(BOOL bEngineError, BOOL bTranscribing) {
    std::string text;
    int nCode = 0;
    // Without bEngineError the engine is not asked, and the message is the fixed sentence with no
    // code.
    if (bEngineError) {
        nCode = QV::GetLastError(&text);
    }
    return FormatMidiFileText(bEngineError != FALSE, nCode, text, bTranscribing);
}

// Takes code and text from the exception itself, not from the engine's last error.
std::string FormatMidiFileError(const QV::CNotationException& error, BOOL bTranscribing) {
    return FormatMidiFileText(true, error.GetCode(), error.GetText(), bTranscribing);
}

void ReportMidiFileError(const std::string& path, BOOL bEngineError, BOOL bTranscribing) {
    ShowMidiFileError(path, FormatMidiFileError(bEngineError, bTranscribing));
}

void ReportMidiFileError(const std::string& path, const QV::CNotationException& error,
                         BOOL bTranscribing) {
    ShowMidiFileError(path, FormatMidiFileError(error, bTranscribing));
}

CMidiDoc::CMidiDoc() {
    m_bNewSong = TRUE;
}

void CMidiDoc::SetPathName(const std::string& path, BOOL bAddToMRU) {
    const std::string ext = LowerLast4(path);
    // The length test keeps out a bare ".mid", which has no name before the extension.
    if (path.size() > 4 && (ext == ".mid" || ext == ".kar" || ext == ".rmi")) {
        std::error_code error;
        std::filesystem::path full = std::filesystem::absolute(path, error);
        // If the absolute path cannot be formed, the path is used as given. The normal form folds
        // "." and ".." by text alone, without following links on disk.
        const std::string midiPath = error ? path : full.lexically_normal().string();
        m_strMidiFilePath = midiPath;
        if (bAddToMRU) {
            CWinApp* pApp = CWinApp::Current();
            if (pApp != nullptr) {
                pApp->AddToRecentFileList(midiPath);
            }
        }
        // The three extensions all have three letters, so cutting three characters leaves the dot:
        // "/songs/Waltz.mid" becomes "/songs/Waltz.vqs". FALSE keeps this derived name off the
        // recent list, which has received the MIDI path instead.
        CQLDoc::SetPathName(midiPath.substr(0, midiPath.size() - 3) + "vqs", FALSE);
        return;
    }
    CQLDoc::SetPathName(path, bAddToMRU);
}

void CMidiDoc::DropRefusedSong() {
    DeleteSong();
    // The history belonged to the song just deleted, so it must go with it.
    m_undo.Clear();
    // The song of a large file is many small blocks; once they are free the allocator
    // gives its empty pages back to the system, so a refused file leaves nothing held.
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

BOOL CMidiDoc::OnOpenDocument(const std::string& path) {
    StopPlayback();
    CUserMessages& messages = GetUserMessages();
    CFile file;
    CFileException openError;
    // The file is opened before the new song is made, so a failure here leaves the document's song
    // in place; only playback has been stopped.
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite, &openError)) {
        ReportSaveLoadException(path, std::make_exception_ptr(openError), FALSE, std::string());
        return FALSE;
    }
    messages.SetStatusText("Opening MIDI file . . .");
    messages.ClearPageIndicator();
    MakeNewSong();
    m_pSong->EnableUndo(FALSE);
    DeleteContents();
    m_bFromMidi = TRUE;
    m_pSong->SetPathName(path, true);
    ApplyDefaultSongSettings(TRUE, TRUE);

    // Reading and transcribing may take a while.
    CWaitCursor wait;
    try {
        // An empty file skips the import and goes on as an empty song, which ends in the message
        // about missing notes. From the import, 0 means failure.
        if (file.GetLength() > 0) {
            if (QV::ImportMidiFileToOpen(&file, m_pSong, CurrentConfig(), &m_nKaraoke) == 0) {
                // The size is taken while the file is still open, because the check below comes
                // after Abort.
                const long long nSize = static_cast<long long>(file.GetLength());
                file.Abort();
                bool bWebPage = false;
                // The probe runs only for a file without a MIDI header that is under 30000 bytes
                // and is the last download; other refused files get the normal error message.
                if (QV::GetLastError(nullptr) == kNoMThdError && nSize < kWebPageSizeLimit &&
                    !path.empty() && path == g_strDownloadedMidiFile) {
                    bWebPage = StartsLikeWebPage(path);
                    g_bMidiFileTestedForWebPage = true;
                }
                messages.SetDefaultStatusText();
                DropRefusedSong();
                if (bWebPage) {
                    // The page is copied, so the file the user opened stays where it is.
                    std::string songs;
                    GetShellSettings().GetSongsFolder(songs);
                    const std::string target = songs + "/" + kCannotDownloadPageName;
                    std::error_code error;
                    std::filesystem::create_directories(songs, error);
                    // copy_file without an overwrite option fails when the target exists, so an
                    // earlier copy is removed first. Errors of these two preparing steps are not
                    // tested themselves; if they matter, the copy fails and the message box
                    // appears.
                    std::filesystem::remove(target, error);
                    const bool bCopied = std::filesystem::copy_file(path, target, error);
                    if (!bCopied || !messages.OpenWebPage(target, kCannotDownloadTitleId)) {
                        messages.MessageBox("This MIDI file cannot be downloaded, perhaps "
                                            "because of access restrictions at the web site.",
                                            MB_OK | MB_ICONEXCLAMATION);
                    }
                } else {
                    ReportMidiFileError(path, TRUE, FALSE);
                }
                return FALSE;
            }
        }
        file.Close();
    } catch (...) {
        file.Abort();
        messages.SetDefaultStatusText();
        DropRefusedSong();
        // An exception of unknown type brings no code or text, so the user sees the fixed "Cannot
        // read MIDI file".
        ReportMidiFileError(path, FALSE, FALSE);
        return FALSE;
    }

    // Transcription.
    try {
        // Transcription has its own try block so that its failures are reported as transcribing
        // errors and not as reading errors.
        messages.SetStatusText("Transcribing MIDI file . . .");
        CopyDefaultFonts();
        QV::CTranscriptionOptions options;
        GetShellSettings().GetTranscriptionOptions(options);
        // The start volumes, the staves without notes hidden and the arrangements in line
        // come with the transcription.
        if (QV::TranscribeOpenedMidiFile(&options, m_pSong) == 0) {
            messages.SetDefaultStatusText();
            DropRefusedSong();
            ReportMidiFileError(path, TRUE, TRUE);
            return FALSE;
        }
    } catch (const QV::CNotationException& error) {
        messages.SetDefaultStatusText();
        // The exception's text outlives the song it may speak of.
        const std::string text = FormatMidiFileError(error, TRUE);
        DropRefusedSong();
        ShowMidiFileError(path, text);
        return FALSE;
    } catch (...) {
        messages.SetDefaultStatusText();
        DropRefusedSong();
        ReportMidiFileError(path, FALSE, TRUE);
        return FALSE;
    }

    // Done only after both stages succeeded, so a refused file is not put on the recent list from
    // here.
    SetPathName(path, TRUE);
    m_pSong->SetPathName(path, true);
    m_pSong->SetTitle(nullptr, GetTitle());
    QV::AddTitlePageTexts(m_pSong, nullptr);

    const CQLAppSettings& settings = GetShellSettings();
    m_pSong->SetMeasureNumbering(settings.m_bDoesEveryNthMeasureNumbering,
                                 settings.m_nEveryNthMeasureNumbering);
    if (QV::CStaffArrangement* pArrangement = m_pSong->GetStaffArrangement()) {
        pArrangement->SetShowInstrumentNames(nullptr,
                                             settings.m_bHideInstrumentNames ? FALSE : TRUE);
        pArrangement->SetInstrumentNameOptions(nullptr, settings.m_bShowInstNameWindowFirstSystem,
                                               settings.m_bShowInstNameWindowSecondSystem,
                                               settings.m_bShowInstNamePrintFirstSystem,
                                               settings.m_bShowInstNamePrintSecondSystem);
    }
    messages.SetDefaultStatusText();
    // Cleared after the title, numbering and name settings, any of which may mark the song as
    // changed; a file just opened should not count as edited.
    m_pSong->SetModified(false);
    // Undo was off since the song was made. It is turned on and the history emptied only now, so
    // the user cannot undo back into the import.
    m_pSong->EnableUndo(TRUE);
    m_undo.Clear();
    // An empty or header-only file gives an empty score: the user hears why.
    if (!SongHasNotes(m_pSong)) {
        const std::string text = FormatFileMessage(kMidiFileWithoutNotesFormat, path);
        messages.SetStatusText(text);
        messages.MessageBox(text, MB_OK | MB_ICONINFORMATION);
    }
    return TRUE;
}
