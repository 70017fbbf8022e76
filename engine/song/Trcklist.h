// The song's tracks, in order: an undoable list whose first element is the conductor.
// Adding, duplicating and deleting a track each run in a transaction of their own, which
// is undone and discarded when the engine throws inside it.
#pragma once

#include "Undo/src/Undo.h"

#include <string>

namespace QV {

class CConductor;
class CEventStream;
class CSong;
class CTrack;

// The name of a new track.
extern const char* const g_szDefaultTrackName;

class CTrackList : public CUndoableTypedPtrList<CUndoableObList, CTrack*> {
    DECLARE_SERIAL(CTrackList)
public:
    // For loading.
    CTrackList();
    // With bCreateConductor, a conductor named " " with staff type 0 comes first.
    CTrackList(CUndoManager* pUndo, CSong* pSong, bool bCreateConductor);
    ~CTrackList() override;

    // The list's record (the count and every track), then the song as a reference.
    void Serialize(CArchive& ar) override;
    // Removes and deletes every track with the same manager.
    void OnUndoableDelete(CUndoManager* pUndo) override;

    CSong* GetSong() const { return m_pSong; }
    void SetSong(CSong* pSong) { m_pSong = pSong; }
    void CreateConductor(CUndoManager* pUndo);
    // The first track when it is the conductor, else null.
    CConductor* GetConductor() const;

    CTrack* GetFirstTrack(POSITION& position) const;
    CTrack* GetNextTrack(POSITION& position) const;
    CTrack* GetLastTrack(POSITION& position) const;
    CTrack* GetPrevTrack(POSITION& position) const;
    POSITION FindTrack(const CTrack* pTrack) const;
    bool HasTrackNamed(const std::string& name) const;

    // A new track named g_szDefaultTrackName after (or before) the reference track, at the
    // end (or the head) when there is none; null when the command failed.
    CTrack* AddTrack(CUndoManager* pUndo, bool bAfter, CTrack* pReference,
                     bool bAddInitialControllers);
    // A copy after the source, named "<base> Copy <n>" with the first free n from 2.
    CTrack* DuplicateTrack(CUndoManager* pUndo, CTrack* pSource);
    // 1, or 0 when the command failed.
    int DeleteTrack(CUndoManager* pUndo, CTrack* pTrack);
    void RemoveAllTracks(CUndoManager* pUndo, bool bKeepConductor);
    // The non-conductor track with the most lyric events (the first on ties); null when
    // none has any.
    CTrack* FindTrackWithMostLyrics() const;

    // The conductor's events move into a new stream, and the conductor gets one tempo of
    // 480000 microseconds per quarter at 0; RestoreConductorEvents puts them back.
    CEventStream* DetachConductorEvents(CUndoManager* pUndo);
    void RestoreConductorEvents(CUndoManager* pUndo, CEventStream* pStream);

    // The base of a copy's name: the text before a final "Copy", or before a "Copy"
    // followed by a number, else the whole name; trailing blanks removed.
    static std::string GetCopyBaseName(const std::string& name);

private:
    CSong* m_pSong = nullptr;
};

} // namespace QV
