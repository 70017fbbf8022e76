// A song that records into a given undo manager while an operation runs on it, and goes
// back to its own manager and recording state afterwards. Operations that must be able to
// take back what they did to a song that records nothing (a copy to the clipboard, writing
// out repeats) run under one, with a manager of their own.
#pragma once

#include "engine/song/Song.h"

namespace QV {

class CSongRecordingScope {
public:
    // Nothing changes when the song records already or no manager is given.
    CSongRecordingScope(CSong* pSong, CUndoManager* pUndo) : m_pSong(pSong) {
        if (pSong == nullptr || pUndo == nullptr || pSong->GetRecordingManager() != nullptr) {
            m_pSong = nullptr;
            return;
        }
        m_pOldManager = pSong->GetUndoManager();
        m_bOldEnabled = pSong->IsUndoEnabled();
        pSong->SetUndoManager(pUndo);
        pSong->EnableUndo(TRUE);
    }
    CSongRecordingScope(const CSongRecordingScope&) = delete;
    CSongRecordingScope& operator=(const CSongRecordingScope&) = delete;
    ~CSongRecordingScope() {
        if (m_pSong == nullptr) {
            return;
        }
        // Switching recording off clears the manager's history: the borrowed one's, before
        // the song's own manager comes back.
        if (!m_bOldEnabled) {
            m_pSong->EnableUndo(FALSE);
        }
        m_pSong->SetUndoManager(m_pOldManager);
    }

private:
    CSong* m_pSong = nullptr;
    CUndoManager* m_pOldManager = nullptr;
    BOOL m_bOldEnabled = FALSE;
};

} // namespace QV
