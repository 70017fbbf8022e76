// MIDI documents: a Standard MIDI File (".mid", karaoke ".kar", RIFF ".rmi") read into a
// new song and transcribed into notation, with the program's display defaults. After a
// successful open the document is a score document in every respect; it carries the
// score-file name beside its MIDI file (Song.mid becomes Song.vqs), so a plain Save writes
// a score file rather than over the MIDI file.
#pragma once

#include "app/shell/documents/QLDoc.h"

#include <string>

namespace QV {
class CNotationException;
}

class CMidiDoc : public CTunewrightDoc {
public:
    CMidiDoc();

    BOOL OnOpenDocument(const std::string& path) override;
    void SetPathName(const std::string& path, BOOL bAddToMRU = TRUE) override;
    // The MIDI file the document was read from (its full path), empty when none.
    const std::string& GetMidiFilePath() const { return m_strMidiFilePath; }

private:
    // A file that cannot be opened: its song goes, and the memory it held goes back to
    // the system, before the user is told.
    void DropRefusedSong();

    std::string m_strMidiFilePath;
};

// Set whenever an opened MIDI file was tested for a web page; the web view's download
// clears it before it opens a downloaded file.
extern bool g_bMidiFileTestedForWebPage;
// The file that the web download has just written and is opening. Only that file is looked
// at for a web page that came in place of a MIDI file; a file of the user's is not.
extern std::string g_strDownloadedMidiFile;

// The name of the page written in the Songs folder when a web page came in place of a
// MIDI file.
extern const char* const kCannotDownloadPageName;

// The message (a format with the file's path) when a MIDI file holds no notes.
extern const char* const kMidiFileWithoutNotesFormat;

// The text that tells why a MIDI file could not be read (bTranscribing: could not be
// transcribed), with the engine's error code and text when bEngineError.
std::string FormatMidiFileError(BOOL bEngineError, BOOL bTranscribing);
// The same with the error of the engine's exception that stopped the work.
std::string FormatMidiFileError(const QV::CNotationException& error, BOOL bTranscribing);

// Shows that text, naming the file, to the user: in a message box and in the status bar.
void ReportMidiFileError(const std::string& path, BOOL bEngineError, BOOL bTranscribing);
void ReportMidiFileError(const std::string& path, const QV::CNotationException& error,
                         BOOL bTranscribing);
