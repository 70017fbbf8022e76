// Auto-save: the score views ask for backups of their songs; the idle pass serves one
// request at a time. The song is serialised on the user-interface thread into bytes that
// the backup job owns; a worker thread writes them to a temporary file in the Recover
// folder and renames it over the document's backup, so the folder always holds either the
// old backup or the new one, whole.
//
// Each document has a backup name of its own: its title (or, with the placeholder title,
// its file's base name), made safe for a file name, followed by a number that no other
// document of the run holds and no earlier backup in the folder carries. Two unsaved new
// songs get two backups, and a backup left by a run that ended badly is not overwritten.
//
// The queue is used only on the user-interface thread; the worker sees nothing but its
// jobs.
#pragma once

#include "platform/core/Types.h"

#include <condition_variable>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace QV {
class CSong;
} // namespace QV

// What asks for backups: a score view of a document.
class CAutoSaveClient {
public:
    virtual ~CAutoSaveClient() = default;
    // The song to back up, or null.
    virtual QV::CSong* GetAutoSaveSong() = 0;
    // The document's serial: the same for every view of one document, never reused.
    virtual unsigned GetAutoSaveDocumentSerial() = 0;
};

// The end of every backup file's name.
inline constexpr const char* kRecoverSuffix = "-Recover.vqs";

// A title made safe as the start of a file name: no separators or control characters, no
// leading dot, at most 80 bytes of UTF-8 (the title is Windows-1252 text); "Untitled"
// when nothing is left.
std::string SanitizeBackupTitle(const std::string& title);

class CAutoSave {
public:
    CAutoSave();
    // Finishes the jobs already started and ends the worker.
    ~CAutoSave();
    CAutoSave(const CAutoSave&) = delete;
    CAutoSave& operator=(const CAutoSave&) = delete;

    // The Recover folder the backups go to.
    void SetRecoverFolder(const std::string& folder) { m_strFolder = folder; }
    const std::string& GetRecoverFolder() const { return m_strFolder; }

    // Appends the client unless it is queued already.
    void QueueAutoSave(CAutoSaveClient* pClient);
    // Removes the client (its window goes).
    void RemoveFromAutoSaveQueue(CAutoSaveClient* pClient);
    bool IsQueued(CAutoSaveClient* pClient) const;
    // Takes the first request out of the queue; null when it is empty.
    CAutoSaveClient* TakeFirst();
    size_t GetQueueCount() const { return m_queue.size(); }

    // One idle step: with auto-save on, starts the first queued backup (TRUE); off, the
    // queue is emptied (FALSE).
    BOOL RunQueuedAutoSave(BOOL bEnabled);
    // Serialises the client's song and hands the bytes to the worker; the song's
    // changed-since-backup flag is cleared. FALSE when the song could not be serialised
    // (the flag stays, so the next timer asks again).
    BOOL StartAutoSave(CAutoSaveClient* pClient);

    // The backup file of a document (its name is fixed at its first backup).
    std::string GetBackupPath(CAutoSaveClient* pClient);
    // Waits until the worker has written every job handed to it.
    void WaitForWorker();
    // The last failure of the worker ("" when none): the reason a backup was not written.
    std::string GetLastError();

private:
    struct Job {
        std::vector<BYTE> bytes;
        std::string path;
    };
    void WorkerLoop();
    std::string ChooseBackupName(const std::string& title);

    std::string m_strFolder;
    std::list<CAutoSaveClient*> m_queue;
    std::map<unsigned, std::string> m_names; // document serial -> backup name

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    bool m_bBusy = false;
    bool m_bStop = false;
    std::string m_strLastError;
    std::thread m_worker;
};
