// The notation side of playback: the identifiers that highlights carry to the window, and
// the walk that queues a measure's highlights and page markers.
//
// A highlight travels from the queue to the window as an identifier, never as a pointer:
// between queueing and arrival the view may lay its score out again, and the objects of
// the old layout are gone. The identifier keeps the object's score, its measure and its
// address, which is only compared, never followed: the window finds the object again by
// walking the live notation of that measure, and a note head that was rebuilt is found by
// its musical key. An object that is gone answers nothing.
#pragma once

#include "engine/midi/playback/Playback.h"
#include "engine/song/music/Location.h"
#include "platform/core/Object.h"

#include <map>
#include <mutex>

namespace QV {

class CNotation;
class CScore;
class CTrack;

class CPlaybackNotationIds : public CPlaybackNotationHook {
public:
    DWORD_PTR GetNotationId(CNotation* pNotation) override;
    int GetNotationKind(CNotation* pNotation) override;

    // The live object of the identifier in the score (the window's own); null when the
    // identifier is unknown, belongs to another score or its object is gone.
    CNotation* Resolve(DWORD_PTR id, CScore* pScore);
    // Forgets the identifiers of the score (a new playback of it begins, or it goes).
    // Identifiers are never given twice, so a late message of an earlier playback finds
    // nothing.
    void Forget(CScore* pScore);
    int GetCount() const;

private:
    struct Entry {
        CScore* pScore = nullptr;
        const CNotation* pObject = nullptr; // compared only
        const CRuntimeClass* pClass = nullptr;
        int nMeasure = 0;       // where the object is looked for
        int nObjectMeasure = 0; // what the object answered as its measure
        int nKind = 0;
        // The key of a note head.
        CTrack* pTrack = nullptr;
        TIMEVALUE time;
        int nPitch = 0;
        int nVoice = 0;
    };
    mutable std::mutex m_mutex;
    std::map<DWORD_PTR, Entry> m_entries;
    std::map<const CNotation*, DWORD_PTR> m_byObject;
    DWORD_PTR m_nNext = 1;
};

// The process's table; InstallPlaybackNotationIds makes it the queue's notation hook.
CPlaybackNotationIds& GetPlaybackNotationIds();
void InstallPlaybackNotationIds();

} // namespace QV
