// The grace-note tool: selected notes made into grace notes of six kinds (borrowing time
// from the note on the right as an appoggiatura, or from the left before the beat; with a
// slur to or from the main note and an accent), the kind of grace groups changed, and the
// stem direction and slash of grace chords.
#pragma once

#include "app/tools/OrnamentCommands.h"
#include "engine/song/music/Location.h"

#include <vector>

namespace QV {
class CChord;
class CEngraveArticulation;
class CEngraveGraceNoteGroup;
class CEngraveSlur;
class CTrack;
} // namespace QV

inline constexpr UINT ID_GRACE_KIND_FIRST = 42916;
inline constexpr UINT ID_GRACE_KIND_LAST = 42925;
inline constexpr UINT ID_GRACE_RIGHT = 42917;
inline constexpr UINT ID_GRACE_SLUR_RIGHT = 42918;
inline constexpr UINT ID_GRACE_ACCENT_SLUR_RIGHT = 42919;
inline constexpr UINT ID_GRACE_LEFT = 42920;
inline constexpr UINT ID_GRACE_SLUR_LEFT = 42921;
inline constexpr UINT ID_GRACE_ACCENT_SLUR_LEFT = 42922;
inline constexpr UINT ID_GRACE_STEM_UP = 43006;
inline constexpr UINT ID_GRACE_STEM_DOWN = 43007;
inline constexpr UINT ID_GRACE_STEM_AUTO = 43008;
inline constexpr UINT ID_GRACE_SLASH = 43002;
inline constexpr UINT ID_GRACE_NO_SLASH = 43003;
// The first transaction kind of grace commands; each command steps it by kGraceKindStep.
inline constexpr unsigned kGraceFirstKind = 401;
inline constexpr unsigned kGraceKindStep = 65536;
// The articulation kind of the accent the accented grace kinds put on their anchor note.
inline constexpr int kGraceAccentKind = 3;

class CGraceNoteTool : public COrnamentToolBase {
public:
    explicit CGraceNoteTool(CMainFrame* pFrame);

    static BOOL BorrowsFromRight(UINT nKind);
    static BOOL HasSlur(UINT nKind);
    static BOOL IsAccented(UINT nKind);
    BOOL BorrowsFromRight() const { return BorrowsFromRight(m_nKind); }
    BOOL HasSlur() const { return HasSlur(m_nKind); }
    BOOL IsAccented() const { return IsAccented(m_nKind); }
    int GetGraceLength() const { return ComputeDuration(m_nValue, 0, m_nTuplet); }
    // The kind of the next grace command's transaction: never that of an earlier one, so
    // that no grace command continues another. It wraps within the positive ints.
    int NextTransactionKind();

    UINT GetKind() const { return m_nKind; }
    BOOL GetSlash() const { return m_bSlash; }
    int GetStemDirection() const { return m_nStemDirection; }

    void GetSelectableClasses(std::vector<const CRuntimeClass*>& list) override;
    void Deactivate(CMainFrame* pFrame, BOOL bQuiet) override;
    BOOL CanSwitchTo(UINT* pCmd, UINT* pToolBar, UINT nOldToolBar, UINT nKey) override;
    BOOL CanHandleSelection(QV::CSelectedNotationList* pSelection, UINT nCmd) override;
    const CKeyCommand* GetKeyCommandTable(int* pCount) override;
    BOOL OnLButtonDown(CQLView* pView, UINT nFlags, int x, int y) override;
    void DeleteSelection() override;

    // "Convert Notes to Grace Notes" over the selection with the kind.
    void ConvertNotes(UINT nKind);
    // The stem direction (1 up, 2 down, 3 automatic) or slash of the selected groups.
    void SetStemOfSelection(int nDirection);
    void SetSlashOfSelection(BOOL bSlash);
    // 1 all, 0 none, 2 some of the selected groups have the value; -1 no group.
    int GetGroupState(BOOL bSlash, int nValue);
    // "Convert Grace Note Type": the selected groups turn to the kind's side, and lose or
    // gain the accent and slur the kind has not or has.
    void ConvertGroupType(UINT nKind);
    // Select mode's check of a kind: 1 every selected group is of it (its side, its accent
    // and slur), 2 some are, 0 none.
    int GetKindState(UINT nKind);

    // The test's hook for the follow-up slur (run at once instead of posted).
    static BOOL s_bFollowUpAtOnce;

private:
    std::vector<QV::CEngraveGraceNoteGroup*> SelectedGroups();
    // The note a group of [start, end] leans on: its principal on the right, else the chord
    // before it; FALSE without one.
    BOOL FindAnchor(QV::CTrack* pTrack, const QV::CLocation& start, const QV::CLocation& end,
                    BOOL bRight, QV::CLocation* pAnchor);
    // The accent and slur the kind asks for, each a command of its own after this one.
    void QueueFollowUps(QV::CTrack* pTrack, const QV::CLocation& start,
                        const QV::CLocation& end, UINT nKind);
    void QueueFollowUps(QV::CTrack* pTrack, const QV::CLocation& start,
                        const QV::CLocation& end, BOOL bRight, BOOL bAccent, BOOL bSlur);
    // The slur of the group of [start, end] on its side, and its anchor note's
    // articulation; null without one.
    QV::CEngraveSlur* FindGroupSlur(QV::CTrack* pTrack, const QV::CLocation& start,
                                    const QV::CLocation& end, BOOL bRight);
    QV::CEngraveArticulation* FindAnchorArticulation(QV::CTrack* pTrack,
                                                     const QV::CLocation& start,
                                                     const QV::CLocation& end, BOOL bRight);
    void AddSlur(QV::CTrack* pTrack, QV::CLocation start, QV::CLocation end);
    void AddAccent(QV::CTrack* pTrack, QV::CLocation anchor);
    // "Refit to Grace Note": the slur that starts at from starts at to.
    void RefitSlur(QV::CTrack* pTrack, QV::CLocation from, QV::CLocation to);

    UINT m_nKind = ID_GRACE_RIGHT;
    BOOL m_bSlash = TRUE;
    int m_nValue = 60;
    int m_nTuplet = 0;
    int m_nStemDirection = 3;
    unsigned m_nTransactionKind = kGraceFirstKind;
};
