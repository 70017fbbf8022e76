/*
 * Takes a web link through to an opened song: the address is classified by its ending, fetched
 * into a file the user picks and opened, with archives unpacked in between. Download drives both
 * kinds of link in the order Open, save dialog, Fetch, then a callback that runs once the file is
 * committed. These steps share a Transfer on Download's stack; m_pTransfer points to it, marks a
 * download as running and lets Cancel reach the reply. The waits are nested event loops, so
 * further calls can arrive meanwhile. Unpacking runs on a worker thread that queues percentages
 * under a mutex.
 */
#include "app/web/WebDownloads.h"

#include "app/shell/documents/MidiDoc.h"
#include "app/shell/documents/SongViewSource.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "app/web/ZippedMidiFileDlg.h"
#include "engine/song/runtime/Engine.h"
#include "platform/ui/Document.h"
#include "platform/ui/View.h"
#include "platform/ui/WinApp.h"

#include <QEventLoop>
#include <QFileDialog>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProgressDialog>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

#include <zip.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <thread>

namespace {

constexpr size_t kLongestSuggestedName = 260;
constexpr const char* kUserAgent = "Quillora";
constexpr const char* const kMidiExtensions[] = {".mid", ".kar", ".vqs", ".rmi"};

// Changes the ASCII letters alone, so the result does not depend on the locale and the bytes of
// UTF-8 characters stay whole.
std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

// "Song.MID" gives ".mid", while "Song.midi" gives "midi", which matches no known extension. A
// text shorter than four characters is used whole.
std::string LastFour(const std::string& text) {
    return Lower(text.size() >= 4 ? text.substr(text.size() - 4) : text);
}

bool IsMidiName(const std::string& name) {
    const std::string ext = LastFour(name);
    for (const char* pszExt : kMidiExtensions) {
        if (ext == pszExt)
            return true;
    }
    return false;
}

// The first snprintf measures and the second writes; the extra byte of room is for the closing
// null, which falls on the string's own terminator. The arguments go through C varargs, so strings
// must be passed as c_str().
template <typename... Args>
std::string Format(const char* pszFormat, Args... args) {
    const int n = std::snprintf(nullptr, 0, pszFormat, args...);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    std::snprintf(out.data(), out.size() + 1, pszFormat, args...);
    return out;
}

// Whether an archive's entry name leads outside the folder: absolute (also "\" and drive
// letters) or with a ".." part between any separators.
bool LeadsOutside(const std::string& name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\')
        return true;
    // Refuses drive forms such as "C:song.mid", which hold no separator at all.
    if (name.size() >= 2 && name[1] == ':')
        return true;
    // Compares whole parts: "a/../b.mid" splits into "a", ".." and "b.mid" and is refused, while
    // "a..b/c.mid" passes. After a closing separator start equals the size, and the last part is
    // empty.
    size_t start = 0;
    while (start <= name.size()) {
        const size_t end = name.find_first_of("/\\", start);
        const std::string part =
            name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == "..")
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

// Both separators count, since archives may hold either: "a\b/c.mid" gives "c.mid". A name that
// ends in a separator gives an empty string.
std::string BaseName(const std::string& name) {
    const size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// A path without a folder gives ".", and "/x.zip" gives an empty string, which still names the
// root once "/" and a file name are added.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The name with " (n)" before its extension: "Minuet.vqs" becomes "Minuet (2).vqs".
std::string NumberedName(const std::string& base, int n) {
    // Number 1 stands for the plain name, so a search that counts from 1 tries the entry's own
    // name first.
    if (n < 2)
        return base;
    // A dot in first place belongs to the stem, so ".mid" becomes ".mid (2)" and not " (2).mid".
    const size_t dot = base.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
    const std::string ext = dot == std::string::npos || dot == 0 ? std::string() : base.substr(dot);
    return stem + " (" + std::to_string(n) + ")" + ext;
}

// After Written and TooLong the unpacking goes on with the next entry; the other three end it with
// a result code.
enum class EntryOutcome { Written, TooLong, Failed, TooLarge, Cancelled };

// Writes the entry into a temporary file of the folder, then gives it the first of the
// names base, "base (2)", ... that nothing in the folder has yet: a file that is there
// (the user's, or one of the archive's own entries of the same name) is never replaced.
// The bytes written are counted against the limits while they are read (an entry may
// say less than it holds).
EntryOutcome ExtractEntry(zip_t* pZip, zip_uint64_t nIndex, const std::string& folder,
                          const std::string& base, const UnzipLimits& limits,
                          std::uint64_t& nTotalWritten, std::string& written,
                          const std::function<void(std::uint64_t)>& onBytes,
                          const std::atomic<bool>* pCancel) {
    // The temporary file lies in the target folder because link and rename work only within one
    // file system.
    std::string temp = folder + "/.quillora-unzip-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return EntryOutcome::Failed;
    // Failed stands until a more exact reason is known, so the plain error exits need not set it.
    EntryOutcome outcome = EntryOutcome::Failed;
    bool bOk = false;
    if (zip_file_t* pFile = zip_fopen_index(pZip, nIndex, 0)) {
        bOk = true;
        char buffer[16384];
        zip_int64_t n = 0;
        std::uint64_t nEntryBytes = 0;
        while (bOk && (n = zip_fread(pFile, buffer, sizeof buffer)) > 0) {
            // Counted before the write, so the chunk that passes a limit does not reach the disk.
            // nTotalWritten belongs to the caller and runs on from entry to entry.
            nEntryBytes += static_cast<std::uint64_t>(n);
            nTotalWritten += static_cast<std::uint64_t>(n);
            if (nEntryBytes > limits.nLargestEntry || nTotalWritten > limits.nLargestTotal) {
                outcome = EntryOutcome::TooLarge;
                bOk = false;
                break;
            }
            // Tested for each chunk of at most 16384 bytes, so a large entry also stops soon after
            // a cancel.
            if (pCancel != nullptr && pCancel->load()) {
                outcome = EntryOutcome::Cancelled;
                bOk = false;
                break;
            }
            // write may take less than it was given; the loop sends the rest of the chunk from
            // where it stopped.
            for (zip_int64_t done = 0; bOk && done < n;) {
                const ssize_t w = ::write(fd, buffer + done, static_cast<size_t>(n - done));
                bOk = w > 0;
                done += w > 0 ? w : 0;
            }
            if (onBytes)
                onBytes(static_cast<std::uint64_t>(n));
        }
        // zip_fread gives 0 at the end of the entry and a negative number on an error, so an entry
        // that broke off in the middle does not get a name.
        bOk = bOk && n == 0;
        zip_fclose(pFile);
    }
    // close stands first in the condition so that it runs after a failure too. Its own error
    // counts, because some file systems report a failed write only then.
    bOk = ::close(fd) == 0 && bOk;
    if (bOk) {
        // From here on bOk means that the file got its name; when all 9999 numbers are taken it
        // stays false and the outcome is Failed.
        bOk = false;
        // With "Minuet.vqs" and "Minuet (2).vqs" in the folder, the first two tries meet EEXIST
        // and the third makes "Minuet (3).vqs".
        for (int nNumber = 1; nNumber < 10000 && !bOk; ++nNumber) {
            const std::string target = folder + "/" + NumberedName(base, nNumber);
            // A hard link makes the name only where there is none.
            if (::link(temp.c_str(), target.c_str()) == 0) {
                written = target;
                bOk = true;
                break;
            }
            // A higher number cannot shorten the name, so the search ends here.
            if (errno == ENAMETOOLONG) {
                outcome = EntryOutcome::TooLong;
                break;
            }
            if (errno == EEXIST)
                continue;
            // A folder without hard links: the name is taken when nothing has it.
            struct stat info {};
            // lstat looks at the name itself, so a symbolic link that points nowhere counts as
            // taken too.
            if (::lstat(target.c_str(), &info) == 0)
                continue;
            if (errno == ENAMETOOLONG) {
                outcome = EntryOutcome::TooLong;
                break;
            }
            if (std::rename(temp.c_str(), target.c_str()) == 0) {
                written = target;
                // The rename has used up the temporary name, so the unlink at the end is not
                // needed on this path.
                return EntryOutcome::Written;
            }
            // Another error, such as a folder without write permission, would meet the next number
            // as well.
            break;
        }
    }
    ::unlink(temp.c_str());
    // After a link the file had two names, and the unlink took the temporary one; the content
    // stays under the target.
    return bOk ? EntryOutcome::Written : outcome;
}

} // namespace

// Shares its extension list with the unpacking, so a ".vqs" or ".rmi" link counts as MidiFile as
// well. The case of the letters does not matter: "a/Song.ZIP" is a ZipFile, "a/get?f=song.mid" a
// Page.
WebLinkKind ClassifyWebLink(const std::string& address) {
    if (address.find('?') != std::string::npos)
        return WebLinkKind::Page;
    const std::string ext = LastFour(address);
    if (ext == ".zip")
        return WebLinkKind::ZipFile;
    return IsMidiName(address) ? WebLinkKind::MidiFile : WebLinkKind::Page;
}

// An address that ends in "/" suggests an empty name, and one without a slash is taken whole.
// Fetch uses the same name as the label of its progress dialog.
std::string SuggestedDownloadName(const std::string& address) {
    const size_t slash = address.rfind('/');
    std::string name = slash == std::string::npos ? address : address.substr(slash + 1);
    if (name.size() > kLongestSuggestedName)
        name.resize(kLongestSuggestedName);
    return name;
}

// Works in two passes: the first picks the entries and checks the sizes they declare before
// anything is written, the second unpacks them and counts the real bytes. A result other than
// kUnzipDone keeps both loops from going on.
UnzipResult UnzipMidiFiles(const std::string& zipPath, const std::string& folder,
                           const UnzipProgress& progress, const std::atomic<bool>* pCancel,
                           const UnzipLimits& limits) {
    UnzipResult result;
    int nError = 0;
    zip_t* pZip = zip_open(zipPath.c_str(), ZIP_RDONLY, &nError);
    if (pZip == nullptr) {
        // The library's error number stays readable in the sum: its error 9 becomes 109.
        result.nResult = kUnzipCannotOpenBase + nError;
        return result;
    }
    struct Entry {
        zip_uint64_t nIndex;
        std::string name;
        std::uint64_t nSize;
    };
    std::vector<Entry> entries;
    std::uint64_t nDeclared = 0;
    const zip_int64_t nEntries = zip_get_num_entries(pZip, 0);
    if (nEntries > static_cast<zip_int64_t>(limits.nMostEntries)) {
        result.nResult = kUnzipTooLarge;
        result.limit = Format(kZipTooManyEntriesFormat, static_cast<long long>(nEntries),
                              static_cast<long long>(limits.nMostEntries));
    }
    for (zip_int64_t i = 0; i < nEntries && result.nResult == kUnzipDone; ++i) {
        const char* pszName = zip_get_name(pZip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (pszName == nullptr)
            continue;
        const std::string name = pszName;
        if (!IsMidiName(name))
            continue;
        // Must see the full name, since BaseName would cut away the ".." part. Entries that are
        // not MIDI files were dropped before, so they are not listed as refused.
        if (LeadsOutside(name)) {
            result.refused.push_back(name);
            continue;
        }
        // Names with a leading dot, such as "._Song.mid", are left out without being reported.
        const std::string base = BaseName(name);
        if (base.empty() || base[0] == '.')
            continue;
        zip_stat_t info;
        zip_stat_init(&info);
        // A size the archive does not state counts as 0 and passes the check below; ExtractEntry
        // still bounds what the entry really holds.
        const std::uint64_t nSize =
            zip_stat_index(pZip, static_cast<zip_uint64_t>(i), 0, &info) == 0 &&
                    (info.valid & ZIP_STAT_SIZE) != 0
                ? info.size
                : 0;
        if (nSize > limits.nLargestEntry) {
            result.nResult = kUnzipTooLarge;
            // The shift turns bytes into MB: 33554432 >> 20 is 32.
            result.limit = Format(kZipEntryTooLargeFormat, base.c_str(),
                                  static_cast<long long>(limits.nLargestEntry >> 20));
            break;
        }
        nDeclared += nSize;
        entries.push_back({static_cast<zip_uint64_t>(i), base, nSize});
    }
    // The whole must stay below the total and below the ratio to the archive's size.
    struct stat archive {};
    const std::uint64_t nArchiveSize =
        ::stat(zipPath.c_str(), &archive) == 0 ? static_cast<std::uint64_t>(archive.st_size) : 0;
    // With the default limits, an archive of 100 KB would get about 10 MB by the ratio and is
    // raised to the floor of 16 MB; one of 1 MB gets 100 MB; one of 5 MB would get 500 MB and is
    // cut to 256 MB below. An archive whose size cannot be read gets the floor.
    const std::uint64_t nRatioLimit =
        std::max(limits.nRatioFloor, nArchiveSize * limits.nLargestRatio);
    UnzipLimits bounded = limits;
    bounded.nLargestTotal = std::min(limits.nLargestTotal, nRatioLimit);
    if (result.nResult == kUnzipDone && nDeclared > bounded.nLargestTotal) {
        result.nResult = kUnzipTooLarge;
        result.limit = Format(kZipTotalTooLargeFormat,
                              static_cast<long long>(bounded.nLargestTotal >> 20));
    }
    // Two counts are kept: nDone feeds the progress with the bytes reported by onBytes, nWritten
    // serves the limits and also takes in the chunk that passed one.
    std::uint64_t nDone = 0;
    std::uint64_t nWritten = 0;
    if (progress)
        progress(0, nDeclared);
    for (const Entry& entry : entries) {
        if (result.nResult != kUnzipDone)
            break;
        std::string target;
        const EntryOutcome outcome = ExtractEntry(
            pZip, entry.nIndex, folder, entry.name, bounded, nWritten, target,
            [&](std::uint64_t n) {
                // An entry may hold more than it declares, so the reported value is held to the
                // declared total.
                nDone += n;
                if (progress)
                    progress(std::min(nDone, nDeclared), nDeclared);
            },
            pCancel);
        switch (outcome) {
        case EntryOutcome::Written:
            result.files.push_back(target);
            break;
        case EntryOutcome::TooLong:
            // That one entry is passed over; the others are unpacked.
            result.skipped.push_back(entry.name);
            break;
        case EntryOutcome::TooLarge:
            result.nResult = kUnzipTooLarge;
            // The total is assumed first. When the bytes counted are still within it, the entry's
            // own limit must have stopped the reading, and the text is replaced.
            result.limit = Format(kZipTotalTooLargeFormat,
                                  static_cast<long long>(bounded.nLargestTotal >> 20));
            if (nWritten <= bounded.nLargestTotal)
                result.limit = Format(kZipEntryTooLargeFormat, entry.name.c_str(),
                                      static_cast<long long>(bounded.nLargestEntry >> 20));
            break;
        case EntryOutcome::Cancelled:
            result.nResult = kUnzipCancelled;
            break;
        case EntryOutcome::Failed:
            // An entry that cannot be read, for example because its data is damaged, also ends
            // here and stops the unpacking.
            result.nResult = kUnzipCannotWrite;
            break;
        }
    }
    // Closes the archive without writing anything back to it.
    zip_discard(pZip);
    // Brings the progress to its end even when entries were passed over or held less than they
    // declared.
    if (progress && result.nResult == kUnzipDone)
        progress(nDeclared, nDeclared);
    // Refines a run that reached its end. An archive whose one MIDI entry is "../a.mid" gives
    // kUnzipNothingToUnpack with that name in refused; with a good entry beside it the answer is
    // kUnzipSomeSkipped.
    if (result.nResult == kUnzipDone) {
        if (result.files.empty())
            result.nResult = kUnzipNothingToUnpack;
        else if (!result.refused.empty() || !result.skipped.empty())
            result.nResult = kUnzipSomeSkipped;
    }
    return result;
}

// The state of one download. reply is declared after manager and so is destroyed first; the
// manager is its parent object and would otherwise delete it a second time.
struct CWebDownloads::Transfer {
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply;
    QByteArray early;
    bool bCancelled = false;
    bool bTimedOut = false;
    std::string error;
};

// Fills the hooks with the program's own dialogs and services; a caller may replace them
// afterwards. onDownloadStarted and onUnzipStarted stay empty, which is why they are tested before
// use.
CWebDownloads::CWebDownloads(QWidget* pParent) : m_pParent(pParent) {
    m_hooks.chooseSavePath = [this](std::string& path, bool bZip) -> BOOL {
        std::string folder;
        GetShellSettings().GetSongsFolder(folder);
        const QString filter =
            bZip ? QStringLiteral("ZIP (*.zip) file (*.zip)")
                 : QStringLiteral("MIDI (*.mid), (*.kar) or Quillora (.vqs) file (*.mid *.kar *.vqs);;"
                                  "Karaoke file (*.kar) (*.kar);;Quillora file (*.vqs) (*.vqs)");
        QFileDialog dialog(m_pParent, QString(), QString::fromStdString(folder + "/" + path),
                           filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // Added by the dialog when the user types a name without an extension.
        dialog.setDefaultSuffix(bZip ? QStringLiteral("zip") : QStringLiteral("mid"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return FALSE;
        path = dialog.selectedFiles().front().toStdString();
        return TRUE;
    };
    m_hooks.openDocument = [](const std::string& path) -> CDocument* {
        CWinApp* pApp = CWinApp::Current();
        return pApp != nullptr ? pApp->OpenDocumentFile(path) : nullptr;
    };
    m_hooks.chooseZippedFile = [this](const std::string& folder,
                                      const std::vector<std::string>& names,
                                      std::string& chosen) -> BOOL {
        COpenOneOfMultipleZippedMidiFilesDlg dialog(names, m_pParent);
        dialog.m_strFolder = folder;
        if (dialog.exec() != QDialog::Accepted)
            return FALSE;
        chosen = dialog.m_strChosen;
        return TRUE;
    };
    m_hooks.showMessage = [](const std::string& text) {
        GetUserMessages().MessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    };
    m_hooks.setStatus = [](const std::string& text) {
        if (text.empty())
            GetUserMessages().SetDefaultStatusText();
        else
            GetUserMessages().SetStatusText(text);
    };
    m_hooks.lastErrorText = [] {
        std::string text;
        QV::GetLastError(&text);
        return text;
    };
    m_hooks.openFailureReported = [] { return g_bMidiFileTestedForWebPage; };
}

CWebDownloads::~CWebDownloads() = default;

void CWebDownloads::Message(const std::string& text) const {
    if (m_hooks.showMessage)
        m_hooks.showMessage(text);
}

void CWebDownloads::Status(const std::string& text) const {
    if (m_hooks.setStatus)
        m_hooks.setStatus(text);
}

// The flag is set before the abort because abort can emit finished before it returns, and Fetch
// needs the flag to tell a cancel from a network error. Without a reply under way the call does
// nothing.
void CWebDownloads::Cancel() {
    if (m_pTransfer != nullptr && m_pTransfer->reply) {
        m_pTransfer->bCancelled = true;
        m_pTransfer->reply->abort();
    }
}

// Waits for the head of the answer only; the body goes on arriving in the reply's buffer, from
// which Fetch takes it.
bool CWebDownloads::Open(Transfer& transfer, const std::string& address) {
    const QUrl url(QString::fromStdString(address));
    // Only web addresses are fetched; a local file or another scheme is left to the browser.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") &&
                           url.scheme() != QLatin1String("https")))
        return false;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromLatin1(kUserAgent));
    // Follows redirects, but not from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    transfer.reply.reset(transfer.manager.get(request));
    QNetworkReply* pReply = transfer.reply.get();
    // Wait for the answer's head: the save dialog comes only for an address that answers.
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, [&transfer, pReply, &loop] {
        transfer.bTimedOut = true;
        pReply->abort();
        loop.quit();
    });
    // metaDataChanged comes with the headers; finished ends the wait when the connection fails
    // before there are any.
    QObject::connect(pReply, &QNetworkReply::metaDataChanged, &loop, &QEventLoop::quit);
    QObject::connect(pReply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timeout.start(m_nTimeoutMs);
    // A reply that already has its status or has finished may have sent its signals, and the loop
    // would then run on into the time-out.
    if (!pReply->isFinished() &&
        pReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isNull())
        loop.exec();
    // An address answers when its head arrived with a status below 400, even when the
    // transfer already broke off after it: that is a failed download, which Fetch reports.
    const int nStatus = pReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (transfer.bTimedOut || nStatus >= 400 || nStatus == 0) {
        transfer.error = pReply->errorString().toStdString();
        return false;
    }
    return true;
}

bool CWebDownloads::Fetch(Transfer& transfer, const std::string& path) {
    QNetworkReply* pReply = transfer.reply.get();
    // QSaveFile writes beside the target and replaces it at commit, so a download that breaks off
    // leaves an earlier file of that name as it was.
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) {
        pReply->abort();
        Message("Quillora cannot write the file " + path + ": " +
                file.errorString().toStdString());
        return false;
    }
    // The range 0 to 0 shows a busy bar until a total is known; a server that states no length
    // leaves it so.
    QProgressDialog progress(QString::fromLatin1("Downloading %1").arg(QString::fromStdString(
                                 SuggestedDownloadName(pReply->url().toString().toStdString()))),
                             QStringLiteral("Cancel"), 0, 0, m_pParent);
    progress.setWindowTitle(QStringLiteral("Quillora"));
    progress.setMinimumDuration(500);
    // Otherwise the dialog would reset and hide itself on reaching its maximum, before the
    // transfer has ended.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    QEventLoop loop;
    QTimer idle;
    idle.setSingleShot(true);
    bool bWriteFailed = false;
    // Moves what has arrived into the file and restarts the idle timer, so the time-out measures
    // silence and not the length of the download: a slow transfer may take far longer than 60000
    // ms.
    auto drain = [&] {
        if (!pReply->isOpen())
            return;
        const QByteArray chunk = pReply->readAll();
        if (!chunk.isEmpty() && file.write(chunk) != chunk.size() && !bWriteFailed) {
            // Set before the abort, so that a drain called again from within it does not abort a
            // second time.
            bWriteFailed = true;
            pReply->abort();
        }
        idle.start(m_nTimeoutMs);
    };
    QObject::connect(pReply, &QNetworkReply::readyRead, &loop, drain);
    QObject::connect(pReply, &QNetworkReply::downloadProgress, &progress,
                     [&progress](qint64 nReceived, qint64 nTotal) {
                         if (nTotal > 0) {
                             progress.setMaximum(static_cast<int>(nTotal));
                             progress.setValue(static_cast<int>(nReceived));
                         }
                     });
    QObject::connect(&progress, &QProgressDialog::canceled, &loop, [this] { Cancel(); });
    QObject::connect(&idle, &QTimer::timeout, &loop, [&transfer, pReply] {
        transfer.bTimedOut = true;
        pReply->abort();
    });
    QObject::connect(pReply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    idle.start(m_nTimeoutMs);
    if (m_hooks.onDownloadStarted)
        m_hooks.onDownloadStarted();
    // The reply may have finished while the save dialog was open, or been cancelled by the hook;
    // its finished signal is then gone, and the loop would wait for it in vain.
    if (!pReply->isFinished())
        loop.exec();
    // Takes the bytes that came without a readyRead seen here, which is the whole file when the
    // reply finished early. It restarts the idle timer, so the stop must follow it.
    drain();
    idle.stop();
    // A cancel, a failed write and a time-out each abort the reply, whose own error would then
    // just report the abort. So these causes are tested before it, and a cancel ends without a
    // message.
    if (transfer.bCancelled) {
        file.cancelWriting();
        return false;
    }
    if (bWriteFailed) {
        file.cancelWriting();
        Message("Quillora cannot write the file " + path + ": " +
                file.errorString().toStdString());
        return false;
    }
    if (transfer.bTimedOut || pReply->error() != QNetworkReply::NoError) {
        file.cancelWriting();
        const std::string why = transfer.bTimedOut ? std::string("the web site stopped answering")
                                                   : pReply->errorString().toStdString();
        Message("The download of " + pReply->url().toString().toStdString() +
                " failed: " + why);
        return false;
    }
    if (!file.commit()) {
        Message("Quillora cannot write the file " + path + ": " +
                file.errorString().toStdString());
        return false;
    }
    return true;
}

// Both globals are set up for the length of this opening: the flag is cleared first so that a true
// value afterwards comes from this file, and the path is cleared again whether or not a document
// opened.
void CWebDownloads::OpenDownloaded(const std::string& path) {
    g_bMidiFileTestedForWebPage = false;
    g_strDownloadedMidiFile = path;
    CDocument* pDoc = m_hooks.openDocument ? m_hooks.openDocument(path) : nullptr;
    g_strDownloadedMidiFile.clear();
    if (pDoc != nullptr) {
        // The song's view takes the keys, not the web page that led to it.
        if (!pDoc->GetViews().empty())
            pDoc->GetViews().front()->PostMessage(WM_VIEW_TAKE_FOCUS);
        return;
    }
    // Keeps the user from getting a second message about the same file.
    if (m_hooks.openFailureReported && m_hooks.openFailureReported())
        return;
    std::string text = Format(kNotAMidiFileFormat, path.c_str());
    const std::string why = m_hooks.lastErrorText ? m_hooks.lastErrorText() : std::string();
    if (!why.empty())
        text += "\n\n" + why;
    Message(text);
}

BOOL CWebDownloads::Download(const std::string& address, const char* pszStatus,
                             const char* pszCannotOpen, bool bZip,
                             const std::function<void(const std::string&)>& use) {
    // One download at a time: a link followed while one runs is not taken up.
    if (m_pTransfer != nullptr) {
        // TRUE tells the caller that the link was dealt with, so the browser does not go to the
        // address itself.
        Message(kDownloadRunning);
        return TRUE;
    }
    Status(pszStatus);
    Transfer transfer;
    m_pTransfer = &transfer;
    // Clears the pointer and the status text on each way out. It is declared after transfer and so
    // runs before that is destroyed, which keeps m_pTransfer from pointing to a dead object. It
    // also runs after use, so opening and unpacking still count as a running download.
    struct Reset {
        CWebDownloads* self;
        ~Reset() {
            self->m_pTransfer = nullptr;
            self->Status("");
        }
    } reset{this};
    if (!Open(transfer, address)) {
        Message(pszCannotOpen);
        return FALSE;
    }
    std::string path = SuggestedDownloadName(address);
    if (!m_hooks.chooseSavePath || !m_hooks.chooseSavePath(path, bZip)) {
        // The body may already be on its way, so declining the save dialog must stop the transfer
        // too.
        transfer.reply->abort();
        return TRUE;
    }
    if (Fetch(transfer, path))
        use(path);
    return TRUE;
}

BOOL CWebDownloads::DownloadMidiFile(const std::string& address) {
    return Download(address, kDownloadingMidiFile, kCannotOpenMidiFile, false,
                    [this](const std::string& path) { OpenDownloaded(path); });
}

BOOL CWebDownloads::DownloadZipFile(const std::string& address) {
    return Download(address, kDownloadingZipFile, kCannotOpenZipFile, true,
                    [this](const std::string& path) { OpenDownloadedZip(path); });
}

// The worker writes unzip, and this thread reads it after the join. A cancelled, too large or
// failed archive returns before the removal at the end and stays on disk; after a successful
// unpacking it is removed even when the user opens none of its files.
void CWebDownloads::OpenDownloadedZip(const std::string& path) {
    const std::string folder = FolderOf(path);
    // Unpacked by a worker; the window shows the progress by bytes and can cancel.
    std::atomic<bool> bCancel{false};
    std::atomic<bool> bFinished{false};
    // The percentages the worker reached, in order, until the window shows them.
    std::mutex reachedMutex;
    std::vector<int> reached;
    UnzipResult unzip;
    {
        QProgressDialog progress(
            QStringLiteral("Unpacking %1").arg(QString::fromStdString(BaseName(path))),
            QStringLiteral("Cancel"), 0, 100, m_pParent);
        progress.setWindowTitle(QStringLiteral("Quillora"));
        progress.setMinimumDuration(500);
        progress.setAutoClose(false);
        progress.setAutoReset(false);
        // Sets the flag and nothing more; the worker sees it at its next chunk, and the window
        // waits for it to finish.
        QObject::connect(&progress, &QProgressDialog::canceled, &progress,
                         [&bCancel] { bCancel = true; });
        // Called before the thread starts, so a cancel made here already holds for the first
        // chunk.
        if (m_hooks.onUnzipStarted)
            m_hooks.onUnzipStarted(progress);
        std::thread worker([&] {
            // Starting at -1 lets the first 0 through. Repeated values are dropped, so a large
            // archive queues about a hundred numbers and not one for each chunk: 3 MB of 8 MB is
            // 37.
            int nLast = -1;
            unzip = UnzipMidiFiles(
                path, folder,
                [&](std::uint64_t nBytes, std::uint64_t nAll) {
                    const int nPercent =
                        nAll == 0 ? 0 : static_cast<int>(std::min<std::uint64_t>(nBytes * 100 / nAll, 100));
                    if (nPercent == nLast)
                        return;
                    nLast = nPercent;
                    const std::lock_guard lock(reachedMutex);
                    reached.push_back(nPercent);
                },
                &bCancel, m_limits);
            // Set after unzip has been assigned, so whoever sees it true finds the work done.
            bFinished = true;
        });
        QEventLoop loop;
        QTimer poll;
        // Runs on the window's thread, where the widgets must be used. The list is swapped out
        // under the lock, so the worker does not wait while the dialog is drawn.
        auto show = [&] {
            std::vector<int> percents;
            {
                const std::lock_guard lock(reachedMutex);
                percents.swap(reached);
            }
            for (const int nPercent : percents) {
                // At 100 the empty text brings back the default status line.
                Status(nPercent < 100 ? Format(kUnzipProgressFormat, nPercent) : std::string());
                progress.setValue(nPercent);
            }
            if (bFinished)
                loop.quit();
        };
        QObject::connect(&poll, &QTimer::timeout, &loop, show);
        poll.start(20);
        // A worker that finishes just after this test is noticed by the next poll, about 20 ms
        // later.
        if (!bFinished)
            loop.exec();
        // The thread uses locals of this function by reference and must end before they do. The
        // call to show after it brings up percentages queued since the last poll.
        worker.join();
        show();
    }
    if (unzip.nResult == kUnzipCancelled) {
        Message(kUnzipCancelledText);
        return;
    }
    // Told before the result is judged, so the user learns of refused names even when nothing
    // could be unpacked or a limit was passed.
    if (!unzip.refused.empty()) {
        std::string names;
        for (const std::string& name : unzip.refused)
            names += (names.empty() ? "" : ", ") + name;
        Message("These files of the zip file were not unpacked, because their names lead "
                "outside the folder " + folder + ": " + names);
    }
    if (!unzip.skipped.empty()) {
        std::string names;
        for (const std::string& name : unzip.skipped)
            names += (names.empty() ? "" : ", ") + name;
        Message("These files of the zip file were not unpacked, because their names are too "
                "long for the folder " + folder + ": " + names);
    }
    if (unzip.nResult == kUnzipTooLarge) {
        Message(unzip.limit);
        return;
    }
    // An archive without MIDI files ends here as error 1, and a file that is not a zip archive as
    // a number of 100 or more.
    if (unzip.nResult != kUnzipDone && unzip.nResult != kUnzipSomeSkipped) {
        Message(Format(kUnzipFailedFormat, unzip.nResult));
        return;
    }
    std::string chosen;
    // The list holds at least one file here, since an empty one gave kUnzipNothingToUnpack. A
    // single file is opened without asking.
    if (unzip.files.size() == 1) {
        chosen = unzip.files.front();
    } else {
        // Offers the names given on disk, numbers included, so two entries called "Minuet.vqs"
        // appear as "Minuet.vqs" and "Minuet (2).vqs" and the answer points to one file.
        std::vector<std::string> names;
        for (const std::string& file : unzip.files)
            names.push_back(BaseName(file));
        std::string name;
        if (m_hooks.chooseZippedFile && m_hooks.chooseZippedFile(folder, names, name)) {
            // OK without a selection opens nothing and says so.
            if (name.empty())
                Message(Format(kNotAMidiFileFormat, ""));
            else
                chosen = folder + "/" + BaseName(name);
        }
    }
    if (!chosen.empty())
        OpenDownloaded(chosen);
    std::remove(path.c_str());
}
