// Beams: the line that joins the stems of consecutive chords of one voice in one staff
// measure. A beam is owned by its measure and owns one node per chord, left to right; each
// node carries the chord's beam counts on both sides (how many beams the chord wants and
// how many reach the neighbour) and the y where the chord's stem meets the beam.
//
// The geometry and the level drawing are functions over plain values (BeamLine, the
// segment plan) so that they read the same in the beam and in tests; the beam gathers the
// values from its chords and the drawing context.
#pragma once

#include "engine/notation/tree/Notation.h"

#include <vector>

namespace QV {

class CBeam;
class CChord;
class CMeasure;
class TIMEVALUE;

class CBeamNode : public CObject {
    DECLARE_DYNAMIC(CBeamNode)
public:
    static constexpr int kUnset = static_cast<int>(0x80000000u);
    // Becomes the chord's beam link; all four counts -1, the stem end unset.
    CBeamNode(CBeam* pBeam, CChord* pChord);
    // Leaves its beam (when it still has one) and clears the chord's beam link.
    ~CBeamNode() override;

    CBeam* GetBeam() const { return m_pBeam; }
    CChord* GetChord() const { return m_pChord; }
    CBeamNode* GetNext() const { return m_pNext; }
    CBeamNode* GetPrevious() const;
    void SetBeamCounts(int nLeftJoined, int nLeftWanted, int nRightJoined, int nRightWanted);
    void GetBeamCounts(int& nLeftJoined, int& nLeftWanted, int& nRightJoined,
                       int& nRightWanted) const;
    // The larger of the joined and wanted counts on the side.
    int GetLeftCount() const;
    int GetRightCount() const;
    // The node's stem end, or the chord's stem end while unset.
    int GetStemEnd() const;

    CBeam* m_pBeam;
    CChord* m_pChord;
    CBeamNode* m_pNext = nullptr;
    int m_nLeftJoined = -1;
    int m_nLeftWanted = -1;
    int m_nRightJoined = -1;
    int m_nRightWanted = -1;
    int m_nStemEnd = kUnset;
};

// ---- Geometry over values

// One stem under a beam: logical x and y of its end.
struct BeamStem {
    int x = 0;
    int y = 0;
};

// Something under a beam that is not a chord (a mid-measure signature): its rectangle,
// absolute in the measure's coordinates.
struct BeamObstacle {
    RECT rect{0, 0, 0, 0};
};

// The beam line y(x) = y0 + ((x - xA) * dy) / dx, integer division per x.
struct BeamLine {
    int xA = 0;
    int y0 = 0;
    int dx = 1;
    int dy = 0;
    int At(int x) const;
};

struct BeamLineInput {
    int nStem = 1;               // 1 stems up, 2 down
    BeamStem a, b;               // the end chords
    std::vector<BeamStem> stems; // every node's stem, in order
    std::vector<BeamObstacle> obstacles;
    bool bRepeatedPattern = false;
    bool bGrace = false; // the first end chord is of grace size
    int nStaffSpace = 64;
};

// The slope limits shared with tuplet brackets: steeper than 15/100 is clamped to it,
// flatter than 6/100 is horizontal; compared by cross-multiplication.
struct SlopeLimits {
    static constexpr int kMaxNum = 15, kMaxDen = 100;
    static constexpr int kMinNum = 6, kMinDen = 100;
};
enum class SlopeKind { Steep, Natural, Flat };
SlopeKind ClassifySlope(int dx, int dy);

// Where the beam lies: slope, clearance of the stems and obstacles, grace shift. Throws the
// engine's assertion for an unset start y.
BeamLine ComputeBeamLine(const BeamLineInput& in);

// Whether the chords' pitch lists (one per node, head order) repeat in pairs: an even
// count of at least 4 and node i equal to node i + 2 throughout.
bool IsRepeatedPitchPattern(const std::vector<std::vector<int>>& pitches);

// ---- Level drawing over values

struct BeamLevelNode {
    int x = 0; // zoomed stem x
    int nLeftJoined = 0, nLeftWanted = 0, nRightJoined = 0, nRightWanted = 0;
    bool bSecond = false;       // second chord of a two-chord tremolo
    int nStrokes = 0;           // tremolo stroke count
    bool bTremoloFirst = false; // tremolo kind 11 on a chord that is not the second
};

struct BeamSegment {
    int nLevel = 1;
    int xs = 0;
    int xe = 0;
    bool bInset = false;
    friend bool operator==(const BeamSegment&, const BeamSegment&) = default;
};

// The segments of every level, level by level, stopping after the first level with none.
// Widths are in the units of x (zoomed): the note-head width and the stem thickness;
// nTremoloBeams is the beam count T of a two-chord tremolo (0 without).
std::vector<BeamSegment> PlanBeamSegments(const std::vector<BeamLevelNode>& nodes, int nHeadWidth,
                                          int nStemThickness, int nTremoloBeams);

// ---- The beam

class CBeam : public CNotation {
    DECLARE_DYNAMIC(CBeam)
public:
    explicit CBeam(CMeasure* pMeasure);
    // Deletes every node first.
    ~CBeam() override;

    CNotation* GetParent() const override;
    POINT GetOffset() const override;
    RECT GetLocalRect(CDurevaDC* pDC, BOOL bExtended) const override;
    BOOL ListDescendents(CListDescendentInfo*) override { return TRUE; }
    void Delete(BOOL bRemoveFromParent, BOOL bDeleteChildren, BOOL bKeepReused,
                BOOL bNotify) override;
    void Draw(CDurevaDC* pDC) override;
    const char* GetTypeName() const override { return "Beam"; }
    CNotationPtr* CreateNotationPtr() override;

    CMeasure* GetMeasure() const { return m_pMeasure; }
    void ForgetMeasure() { m_pMeasure = nullptr; }

    // ---- Nodes
    CBeamNode* GetFirstNode() const { return m_pFirstNode; }
    CBeamNode* GetLastNode() const { return m_pLastNode; }
    CBeamNode* AddNode(CChord* pChord, int nLeftCount, int nRightCount);
    CBeamNode* PrependChord(CChord* pChord);
    void MergeBeam(CBeam* pOther);
    void AppendNode(CBeamNode* pNode);
    void RemoveNode(CBeamNode* pNode);
    int GetNodeCount() const;
    void DeleteWithNodes();
    int GetMaxBeamCount() const;
    BOOL HasTwoNoteChords() const;
    CBeamNode* FindNode(const CChord* pChord) const;
    // A chord that goes: its node loses the chord and is deleted.
    void RemoveChord(CChord* pChord);
    // The chords of the nodes, in order.
    std::vector<CChord*> GetChords() const;
    // Each node's chord takes the beam's stem direction.
    void ApplyStemDirection();
    BOOL IsRepeatedPattern() const;

    // Sets every node's stem end.
    void ComputeGeometry(CDurevaDC* pDC);

    // ---- Edits of the beam tool
    static BOOL CanBeamChords(CChord* pA, CChord* pB);
    static CChord* FindNextBeamableChord(CChord* pChord);
    static CChord* FindPreviousBeamableChord(CChord* pChord);
    static int SetBeamKind0(CChord* pA, CChord* pB) { return SetBeamKind(pA, pB, 0); }
    static int SetBeamKind1(CChord* pA, CChord* pB) { return SetBeamKind(pA, pB, 1); }
    static int SetBeamKind2(CChord* pA, CChord* pB) { return SetBeamKind(pA, pB, 2); }
    static int SetBeamKind3(CChord* pA, CChord* pB) { return SetBeamKind(pA, pB, 3); }
    static int SetBeamKind(CChord* pA, CChord* pB, int nKind);
    static BOOL RestoreDefaultBeams(CChord* pChord);

    // The beam count T of a two-chord tremolo starting the beam: the beams of the note value
    // its record spans (negative above a quarter), 0 without one or for an irregular span.
    int GetTremoloBeamCount() const;

    int m_nStemDirection = 0;

private:
    CMeasure* m_pMeasure;
    CBeamNode* m_pFirstNode = nullptr;
    CBeamNode* m_pLastNode = nullptr;
};

} // namespace QV
