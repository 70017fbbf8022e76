/*
 * Turns songs into backup files in two stages. On the user-interface thread a client is taken from
 * m_queue, its song is serialised to bytes, and the bytes join m_jobs with their target path; one
 * worker thread then writes the jobs in order. The mutex guards the jobs, the busy and stop flags
 * and the last error, while m_queue, m_names and the folder are used without it and belong to the
 * user-interface thread. The Recover folder must be set first, since StartAutoSave refuses to run
 * with an empty one.
 */
#include "app/shell/autosave/AutoSave.h"

#include "engine/song/Song.h"
#include "platform/core/Codec.h"
#include "platform/core/File.h"
#include "platform/sync/Sync.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

constexpr size_t kMaxTitleBytes = 80;

// The base name of a path: after its last separator, without its extension.
std::string BaseNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // Only the last extension goes: "a.b.vqs" gives "a.b". A dot in first place is part of the
    // name, so ".vqs" stays whole.
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

} // namespace

std::string SanitizeBackupTitle(const std::string& title) {
    // The conversion comes first so that the length limit counts UTF-8 bytes. As an example,
    // "../A/B " becomes ".._A_B " and, after trimming, "_A_B".
    std::string utf8 = Cp1252ToUtf8(title);
    std::string out;
    out.reserve(utf8.size());
    for (char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        out += (u < 0x20 || u == 0x7F || c == '/' || c == '\\') ? '_' : c;
    }
    // No hidden file, no "." or "..", no blanks at the ends.
    const size_t first = out.find_first_not_of(". ");
    out.erase(0, first == std::string::npos ? out.size() : first);
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    if (out.size() > kMaxTitleBytes) {
        // If a two-byte character sits at bytes 79 and 80, the cut moves from 80 to 79 and the
        // whole character is dropped.
        size_t cut = kMaxTitleBytes;
        // Never split a UTF-8 sequence.
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
            --cut;
        out.erase(cut);
    }
    return out.empty() ? std::string("Untitled") : out;
}

CAutoSave::CAutoSave() = default;

CAutoSave::~CAutoSave() {
    {
        // The flag is set under the lock so that the worker cannot miss it between testing its
        // condition and going to sleep.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
    }
    m_wake.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

void CAutoSave::QueueAutoSave(CAutoSaveClient* pClient) {
    if (!IsQueued(pClient))
        m_queue.push_back(pClient);
}

void CAutoSave::RemoveFromAutoSaveQueue(CAutoSaveClient* pClient) {
    m_queue.remove(pClient);
}

bool CAutoSave::IsQueued(CAutoSaveClient* pClient) const {
    return std::find(m_queue.begin(), m_queue.end(), pClient) != m_queue.end();
}

BOOL CAutoSave::RunQueuedAutoSave(BOOL bEnabled) {
    if (!bEnabled) {
        m_queue.clear();
        return FALSE;
    }
    // The client leaves the queue before its backup starts and is not put back on failure. TRUE
    // means that a request was taken, not that its backup succeeded.
    CAutoSaveClient* pClient = TakeFirst();
    if (pClient == nullptr)
        return FALSE;
    StartAutoSave(pClient);
    return TRUE;
}

CAutoSaveClient* CAutoSave::TakeFirst() {
    if (m_queue.empty())
        return nullptr;
    CAutoSaveClient* pClient = m_queue.front();
    m_queue.pop_front();
    return pClient;
}

std::string CAutoSave::ChooseBackupName(const std::string& title) {
    const std::string base = SanitizeBackupTitle(title);
    for (unsigned n = 1;; ++n) {
        const std::string name = base + "-" + std::to_string(n);
        // Checking the folder alone is not enough: a name may be held by a document whose file the
        // worker has not written yet. With "Song-1" held and "Song-2-Recover.vqs" on disk, the
        // result is "Song-3".
        const bool held = std::any_of(m_names.begin(), m_names.end(),
                                      [&](const auto& entry) { return entry.second == name; });
        std::error_code ec;
        if (!held && !std::filesystem::exists(m_strFolder + "/" + name + kRecoverSuffix, ec))
            return name;
    }
}

std::string CAutoSave::GetBackupPath(CAutoSaveClient* pClient) {
    const unsigned serial = pClient->GetAutoSaveDocumentSerial();
    auto it = m_names.find(serial);
    if (it == m_names.end()) {
        QV::CSong* pSong = pClient->GetAutoSaveSong();
        std::string title;
        if (pSong != nullptr) {
            title = pSong->GetTitle() == QV::g_szSongTitlePlaceholder
                        ? BaseNameOf(pSong->GetPathName())
                        : pSong->GetTitle();
        }
        // Only the name is remembered, so a later change of title does not move the backup, while
        // a change of folder does.
        it = m_names.emplace(serial, ChooseBackupName(title)).first;
    }
    return m_strFolder + "/" + it->second + kRecoverSuffix;
}

BOOL CAutoSave::StartAutoSave(CAutoSaveClient* pClient) {
    QV::CSong* pSong = pClient->GetAutoSaveSong();
    if (pSong == nullptr || m_strFolder.empty())
        return FALSE;
    std::error_code ec;
    std::filesystem::create_directories(m_strFolder, ec);
    Job job;
    job.path = GetBackupPath(pClient);
    std::string error;
    if (!pSong->SaveToBytes(job.bytes, error)) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_strLastError = error;
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A backup of the same file still waiting is replaced by the newer one.
        auto same = std::find_if(m_jobs.begin(), m_jobs.end(),
                                 [&](const Job& j) { return j.path == job.path; });
        if (same != m_jobs.end())
            *same = std::move(job);
        else
            m_jobs.push_back(std::move(job));
        if (!m_worker.joinable())
            m_worker = std::thread([this] { WorkerLoop(); });
    }
    m_wake.notify_one();
    // The flag is cleared once the bytes are queued, not once they are on disk; a write that fails
    // later shows only in GetLastError.
    pSong->ClearModifiedSinceAutoSave();
    return TRUE;
}

void CAutoSave::WorkerLoop() {
    CThread::SetCurrentThreadPriority(CThread::Priority::belowNormal);
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_bStop || !m_jobs.empty(); });
        // Stopping alone does not end the loop: the remaining jobs are written first, which the
        // destructor relies on when it joins.
        if (m_jobs.empty()) {
            return; // stopping with nothing left to write
        }
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        // Set before the lock is released, so that WaitForWorker does not take an empty queue for
        // finished work while the file is being written.
        m_bBusy = true;
        lock.unlock();
        // One rename puts the whole new backup in place of the old one.
        std::string reason;
        const bool ok = ReplaceFileContent(job.path, job.bytes, reason);
        lock.lock();
        m_bBusy = false;
        if (!ok)
            m_strLastError = job.path + ": " + reason;
        if (m_jobs.empty())
            m_idle.notify_all();
    }
}

void CAutoSave::WaitForWorker() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [this] { return m_jobs.empty() && !m_bBusy; });
}

// The text is not cleared by a later success, and it also holds serialisation errors from
// StartAutoSave.
std::string CAutoSave::GetLastError() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_strLastError;
}
