// Downloads of the web view's MIDI, karaoke, score and zip links: the file is fetched (with
// a progress dialog that can cancel it), kept where the user chooses, and opened at once as
// a document; a zip archive is unpacked into its folder and the MIDI files found in it are
// offered for opening, then the archive is deleted.
//
// Nothing is written outside the chosen folder: archive entries whose names are absolute or
// hold a ".." part are not unpacked, the others are unpacked under their base names only,
// each file is written beside its target first and then given a name that nothing in the
// folder has (no file, link or earlier entry is replaced or followed), and what an archive
// may write is bounded. The unpacking runs on a worker with a progress dialog that can
// cancel it.
#pragma once

#include "platform/core/Types.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CDocument;
class QProgressDialog;
class QWidget;

// What a link in the web view leads to: a page to browse, a MIDI or score file, or a zip
// archive. Only an address without a '?' is a download, by its last four characters.
enum class WebLinkKind { Page, MidiFile, ZipFile };
WebLinkKind ClassifyWebLink(const std::string& address);

// The file name an address suggests: the part after its last '/', at most 260 characters.
std::string SuggestedDownloadName(const std::string& address);

// The answers of unpacking (0 and kUnzipSomeSkipped count as success).
inline constexpr int kUnzipDone = 0;
inline constexpr int kUnzipSomeSkipped = 526;
inline constexpr int kUnzipNothingToUnpack = 1;
inline constexpr int kUnzipCannotWrite = 2;
// The archive holds more than the limits allow (UnzipResult::limit says which).
inline constexpr int kUnzipTooLarge = 3;
inline constexpr int kUnzipCancelled = 4;
// A file that is not a zip archive or cannot be read: this plus the zip library's error.
inline constexpr int kUnzipCannotOpenBase = 100;

// What an archive may write: MIDI and score files are small, a bomb is not.
struct UnzipLimits {
    std::uint64_t nLargestEntry = std::uint64_t{32} << 20;
    std::uint64_t nLargestTotal = std::uint64_t{256} << 20;
    // The unpacked files at most this many times the archive's size, once they are above
    // the floor.
    std::uint64_t nLargestRatio = 100;
    std::uint64_t nRatioFloor = std::uint64_t{16} << 20;
    std::uint64_t nMostEntries = 10000;
};

struct UnzipResult {
    int nResult = kUnzipDone;
    // The unpacked files (full paths), in the archive's order, each once. A file of the
    // folder is never replaced: an entry whose name is taken gets "name (2).ext" and so on.
    std::vector<std::string> files;
    // The names that were not unpacked because they lead outside the folder.
    std::vector<std::string> refused;
    // The names passed over because they are too long for the folder.
    std::vector<std::string> skipped;
    // With kUnzipTooLarge: the message that says which limit the archive passed.
    std::string limit;
};
// Told the bytes unpacked so far and the bytes to unpack (from the worker's thread).
using UnzipProgress = std::function<void(std::uint64_t nDone, std::uint64_t nTotal)>;
// Unpacks the entries matching "*.mid|*.kar|*.vqs|*.rmi" (any case) into the folder, within
// the limits; stops (kUnzipCancelled) once the flag is set. Safe on any thread.
UnzipResult UnzipMidiFiles(const std::string& zipPath, const std::string& folder,
                           const UnzipProgress& progress = nullptr,
                           const std::atomic<bool>* pCancel = nullptr,
                           const UnzipLimits& limits = UnzipLimits());

// Where a download asks the program.
struct WebDownloadHooks {
    // The save dialog: the suggested name in, the chosen path out; FALSE when cancelled.
    std::function<BOOL(std::string& path, bool bZip)> chooseSavePath;
    // Opens the file as a document: the document, null when none opened. Its first view is
    // then asked to take the keyboard focus.
    std::function<CDocument*(const std::string& path)> openDocument;
    // The choice among several unpacked files: TRUE with the chosen name on OK.
    std::function<BOOL(const std::string& folder, const std::vector<std::string>& names,
                       std::string& chosen)>
        chooseZippedFile;
    std::function<void(const std::string& text)> showMessage;
    std::function<void(const std::string& text)> setStatus;
    // The engine's last error text, "" when none.
    std::function<std::string()> lastErrorText;
    // Whether the document that failed to open has already told the user.
    std::function<bool()> openFailureReported;
    // Called after a download was started, to let a caller (a test) cancel it.
    std::function<void()> onDownloadStarted;
    // Called with the unpacking's progress dialog before the unpacking starts (tests).
    std::function<void(QProgressDialog& progress)> onUnzipStarted;
};

class CWebDownloads {
public:
    explicit CWebDownloads(QWidget* pParent = nullptr);
    ~CWebDownloads();
    CWebDownloads(const CWebDownloads&) = delete;
    CWebDownloads& operator=(const CWebDownloads&) = delete;

    // The download of a MIDI file: TRUE when the link was handled (also when the user
    // cancelled the save dialog or the download), FALSE when the address could not be
    // opened (the browser may then go there itself).
    BOOL DownloadMidiFile(const std::string& address);
    // The same for a zip archive.
    BOOL DownloadZipFile(const std::string& address);
    // Cancels the download under way (the progress dialog's Cancel).
    void Cancel();

    WebDownloadHooks m_hooks;
    // The progress dialog's longest wait for a server that sends nothing (milliseconds).
    int m_nTimeoutMs = 60000;
    // What a downloaded archive may write.
    UnzipLimits m_limits;

private:
    struct Transfer;
    // Opens the address; FALSE (and the transfer's error) when that failed.
    bool Open(Transfer& transfer, const std::string& address);
    // Fetches the rest into the path; FALSE when cancelled or failed (the reason shown).
    bool Fetch(Transfer& transfer, const std::string& path);
    // Fetches the address into a file the user chooses, with the status text shown, and hands
    // the file to use; the download commands' answer.
    BOOL Download(const std::string& address, const char* pszStatus, const char* pszCannotOpen,
                  bool bZip, const std::function<void(const std::string&)>& use);
    void OpenDownloaded(const std::string& path);
    // Unpacks a downloaded zip archive beside it and opens its MIDI file (asking which when
    // there are several); the archive is removed.
    void OpenDownloadedZip(const std::string& path);
    void Message(const std::string& text) const;
    void Status(const std::string& text) const;

    QWidget* m_pParent = nullptr;
    Transfer* m_pTransfer = nullptr;
};

// The texts of the downloads.
inline constexpr const char* kDownloadingMidiFile = "Downloading MIDI file...";
inline constexpr const char* kDownloadingZipFile = "Downloading MIDI zip file...";
inline constexpr const char* kCannotOpenMidiFile = "Cannot open MIDI file at Internet site";
inline constexpr const char* kCannotOpenZipSession = "Cannot open .ZIP file at Internet site";
inline constexpr const char* kCannotOpenZipFile = "Cannot open MIDI zip file at Internet site";
inline constexpr const char* kNotAMidiFileFormat =
    "File %s was downloaded, but it is not a correctly formatted MIDI file. Quillora "
    "therefore cannot convert this file to music notation.";
inline constexpr const char* kUnzipFailedFormat =
    "Unzip failed, perhaps because there were no MIDI files in the zip file.  (Error %i)";
inline constexpr const char* kUnzipProgressFormat = "Unzip %i percent complete";
inline constexpr const char* kUnzipCancelledText =
    "Unzip was cancelled; the files unpacked so far stay in the folder.";
inline constexpr const char* kZipEntryTooLargeFormat =
    "The zip file was not unpacked further: its file %s is larger than %lli MB, more than "
    "any MIDI file.";
inline constexpr const char* kZipTotalTooLargeFormat =
    "The zip file was not unpacked further: its files together are larger than %lli MB.";
inline constexpr const char* kZipTooManyEntriesFormat =
    "The zip file was not unpacked: it holds %lli files, more than %lli.";
inline constexpr const char* kZipContentsUnknown = "Zip file contents could not be determined";
inline constexpr const char* kDownloadRunning =
    "Quillora is still downloading a file. Please wait until it is done, or cancel it.";
