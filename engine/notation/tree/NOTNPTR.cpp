/*
 * Finds notation objects again after the score's tree has been rebuilt, by keeping musical
 * coordinates instead of relying on an object's address. A locator takes its key from an object or
 * from explicit values and registers with the song; Resolve then goes through ResolveBy, which
 * returns the remembered object or runs the subclass's Find against the score. Beams and
 * articulations are found by way of a chord, ties by way of the note head they end at. The last
 * part is a class filter list that drops the classes held by a newly added container class.
 */
#include "engine/notation/tree/NOTNPTR.h"

#include "engine/notation/elements/Articult.h"
#include "engine/notation/elements/Beam.h"
#include "engine/notation/elements/CHRDCELL.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/elements/TUPLET.h"
#include "engine/notation/elements/Tie.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/notation/tree/Vertmeas.h"
#include "engine/notation/tree/Vertslic.h"
#include "engine/song/Song.h"
#include "engine/song/runtime/Engine.h"

#include <algorithm>
#include <cstring>

namespace QV {

// ---- The base

CNotationPtr::CNotationPtr(CSong* pSong, CScore* pScore) : CSongLocator(pScore) {
    // The score is stored either way; without a song the locator is merely not registered.
    if (pSong != nullptr) {
        pSong->RegisterLocator(this);
    }
}

// GetScore climbs the parent chain, so the object must still hang in its tree here. An object
// outside a score leaves m_pScore null, and ResolveBy then answers null without calling Find.
CNotationPtr::CNotationPtr(const CNotation* pObject) {
    if (pObject == nullptr) {
        return;
    }
    m_pScore = pObject->GetScore();
    if (m_pScore != nullptr && m_pScore->GetSong() != nullptr) {
        m_pScore->GetSong()->RegisterLocator(this);
    }
}

CNotationPtr::CNotationPtr(CScore* pScore) : CSongLocator(pScore) {
    if (pScore == nullptr) {
        return;
    }
    QV_ASSERT(pScore->GetSong() != nullptr);
    pScore->GetSong()->RegisterLocator(this);
}

// A copy registers on its own because each locator unregisters itself when it is destroyed. The
// subclasses' Clone comes through here and then copies the key fields.
CNotationPtr::CNotationPtr(const CNotationPtr& other) : CSongLocator(other.m_pScore) {
    QV_ASSERT(other.m_pSong != nullptr && other.m_pScore != nullptr);
    other.m_pSong->RegisterLocator(this);
}

CNotationPtr::~CNotationPtr() noexcept(false) {
    if (m_pSong != nullptr) {
        m_pSong->UnregisterLocator(this);
    }
}

// Clone, Resolve, IsEqual and GetTargetClass assert in the base, so a concrete locator has to
// supply or inherit an override of each. Find differs: its default quietly returns null.
CNotationPtr* CNotationPtr::Clone() const {
    QV_ASSERT(false);
    return nullptr;
}

CNotation* CNotationPtr::Resolve(BOOL) {
    QV_ASSERT(false);
    return nullptr;
}

BOOL CNotationPtr::IsEqual(const CNotationPtr*) const {
    QV_ASSERT(false);
    return FALSE;
}

const CRuntimeClass* CNotationPtr::GetTargetClass() const {
    QV_ASSERT(false);
    return nullptr;
}

// A remembered null counts as nothing remembered, so a failed search is repeated on the next call
// even with bUseCache. With FALSE the search runs whenever there is a score, and its result
// replaces the remembered object even when it is null.
CNotation* CNotationPtr::ResolveBy(BOOL bUseCache) {
    if (bUseCache && m_pCachedObject != nullptr) {
        return m_pCachedObject;
    }
    m_pCachedObject = m_pScore != nullptr ? Find() : nullptr;
    // This check accepts subclasses of the target class; CChordPtr::Find is stricter and filters
    // by exact class itself.
    QV_ASSERT(m_pCachedObject == nullptr || m_pCachedObject->IsKindOf(GetTargetClass()));
    return m_pCachedObject;
}

// ---- Staff measures

CMeasurePtr::CMeasurePtr(CScore* pScore, CTrack* pTrack, int nMeasure)
    : CNotationPtr(pScore), m_pTrack(pTrack), m_nMeasure(nMeasure) {}

CMeasurePtr::CMeasurePtr(const CNotation* pMeasure)
    : CNotationPtr(pMeasure), m_pTrack(pMeasure->GetStaffContext()),
      m_nMeasure(pMeasure->GetMeasureNumber()) {}

// The class comparison has to come first, since the static_cast below relies on it. The score is
// not compared.
BOOL CMeasurePtr::IsEqual(const CNotationPtr* pOther) const {
    if (pOther->GetTargetClass() != GetTargetClass()) {
        return FALSE;
    }
    const auto* p = static_cast<const CMeasurePtr*>(pOther);
    return p->m_pTrack == m_pTrack && p->m_nMeasure == m_nMeasure;
}

const CRuntimeClass* CMeasurePtr::GetTargetClass() const {
    return RUNTIME_CLASS(CMeasure);
}

// pMeasure starts as null, so a search that writes nothing gives null.
CNotation* CMeasurePtr::Find() const {
    CStaff* pStaff = nullptr;
    CMeasure* pMeasure = nullptr;
    m_pScore->FindStaffAndMeasure(m_pTrack, m_nMeasure, &pStaff, &pMeasure);
    return pMeasure;
}

// ---- Chords and rests

CChordPtr::CChordPtr(CScore* pScore, CTrack* pTrack, int nMeasure, const TIMEVALUE& time,
                     int nVoice)
    : CNotationPtr(pScore), m_pTrack(pTrack), m_nMeasure(nMeasure), m_time(time),
      m_nVoice(nVoice) {}

// The object must be a chord or a rest, because the cast is unchecked. Rest locators inherit this
// constructor, and beam and articulation locators hand in their chord, so all of them get the same
// four-part key.
CChordPtr::CChordPtr(const CNotation* pObject) : CNotationPtr(pObject) {
    const CChord* pChord = static_cast<const CChord*>(pObject);
    m_pTrack = pChord->GetStaffContext();
    const CLocation l = pChord->GetLocation();
    m_nMeasure = l.m_nMeasure;
    m_time = l.m_offset;
    m_nVoice = pChord->GetVoice();
}

// GetTargetClass is virtual, so chord, rest, beam and articulation locators with the same four key
// values still compare as different.
BOOL CChordPtr::IsEqual(const CNotationPtr* pOther) const {
    if (pOther->GetTargetClass() != GetTargetClass()) {
        return FALSE;
    }
    const auto* p = static_cast<const CChordPtr*>(pOther);
    return p->m_pTrack == m_pTrack && p->m_nMeasure == m_nMeasure && p->m_time == m_time &&
           p->m_nVoice == m_nVoice;
}

const CRuntimeClass* CChordPtr::GetTargetClass() const {
    return RUNTIME_CLASS(CChord);
}

// One key can lead to a chord or to a rest. If the rest at a time has since given way to a chord
// of the same voice, the rest locator finds null rather than that chord.
CNotation* CChordPtr::Find() const {
    CChord* pChord = m_pScore->FindChord(m_pTrack, m_nMeasure, m_time, m_nVoice);
    // A chord locator finds chords, a rest locator rests.
    return pChord != nullptr && pChord->IsExactly(GetTargetClass()) ? pChord : nullptr;
}

const CRuntimeClass* CRestPtr::GetTargetClass() const {
    return RUNTIME_CLASS(CRest);
}

// ---- Note heads and ties

CNoteHeadPtr::CNoteHeadPtr(CScore* pScore, CTrack* pTrack, int nMeasure, const TIMEVALUE& time,
                           int nPitch, int nVoice)
    : CNotationPtr(pScore), m_pTrack(pTrack), m_nMeasure(nMeasure), m_time(time),
      m_nPitch(nPitch), m_nVoice(nVoice) {}

// A null object, or one that is not a note head, leaves the key at its defaults (no track, numbers
// 0). CTiePtr depends on this early return when its tie has no end note head.
CNoteHeadPtr::CNoteHeadPtr(const CNotation* pObject) : CNotationPtr(pObject) {
    if (pObject == nullptr || !pObject->IsKindOf(RUNTIME_CLASS(CNoteHead))) {
        return;
    }
    const CNoteHead* pHead = static_cast<const CNoteHead*>(pObject);
    m_pTrack = pHead->GetStaffContext();
    const CLocation l = pHead->GetLocation();
    m_nMeasure = l.m_nMeasure;
    m_time = l.m_offset;
    // The heads of one chord can share track, measure, time and voice, so only the pitch tells
    // them apart.
    m_nPitch = pHead->GetPitch();
    m_nVoice = pHead->GetVoice();
}

BOOL CNoteHeadPtr::IsEqual(const CNotationPtr* pOther) const {
    if (pOther->GetTargetClass() != GetTargetClass()) {
        return FALSE;
    }
    const auto* p = static_cast<const CNoteHeadPtr*>(pOther);
    return p->m_pTrack == m_pTrack && p->m_nMeasure == m_nMeasure && p->m_time == m_time &&
           p->m_nPitch == m_nPitch && p->m_nVoice == m_nVoice;
}

const CRuntimeClass* CNoteHeadPtr::GetTargetClass() const {
    return RUNTIME_CLASS(CNoteHead);
}

CNotation* CNoteHeadPtr::Find() const {
    return m_pScore->FindNoteHead(m_pTrack, m_nMeasure, m_time, m_nPitch, m_nVoice);
}

CTiePtr::CTiePtr(const CNotation* pTie)
    : CNoteHeadPtr(static_cast<const CTie*>(pTie)->GetEndNoteHead()) {
    if (m_pScore == nullptr && pTie != nullptr && pTie->GetScore() != nullptr) {
        // A tie without its note head still belongs to its score.
        m_pScore = pTie->GetScore();
        // The base constructor found no score and so registered nothing; without this call the
        // song would not know the locator.
        m_pScore->GetSong()->RegisterLocator(this);
    }
}

const CRuntimeClass* CTiePtr::GetTargetClass() const {
    return RUNTIME_CLASS(CTie);
}

// Looks through the ties of the measure where the tie ends, since the key is that of the end note
// head. For a tie from measure 4 into measure 5 the key names 5; if the part listed there is the
// second one, its first part is returned.
CNotation* CTiePtr::Find() const {
    CStaff* pStaff = nullptr;
    CMeasure* pMeasure = nullptr;
    if (!m_pScore->FindStaffAndMeasure(m_pTrack, m_nMeasure, &pStaff, &pMeasure) ||
        pMeasure == nullptr) {
        return nullptr;
    }
    const CLocation at(m_nMeasure, m_time);
    for (CTie* pTie : pMeasure->GetTies()) {
        // A tie without an end head, or whose head has no engrave note, is passed over before
        // voice, pitch and location are compared.
        const CNoteHead* pTo = pTie->GetEndNoteHead();
        if (pTo != nullptr && pTo->GetStaffContext() == m_pTrack &&
            pTo->GetEngraveNote() != nullptr && (m_nVoice == 3 || pTo->GetVoice() == m_nVoice) &&
            pTo->GetPitch() == m_nPitch && pTo->GetLocationByValue() == at) {
            // The tie is its first part (which shapes and draws it).
            return pTie->IsSecondPart() ? pTie->GetFirstTiePart() : pTie;
        }
    }
    return nullptr;
}

// ---- Beams and articulations: the key of their (first) chord

namespace {

const CNotation* FirstChordOfBeam(const CNotation* pBeam) {
    const auto& chords = static_cast<const CBeam*>(pBeam)->GetChords();
    return chords.empty() ? nullptr : chords.front();
}

} // namespace

CBeamPtr::CBeamPtr(const CNotation* pBeam) : CChordPtr(FirstChordOfBeam(pBeam)) {}

const CRuntimeClass* CBeamPtr::GetTargetClass() const {
    return RUNTIME_CLASS(CBeam);
}

// Unlike CChordPtr::Find, this does not test the chord's class, because the target class here is
// the beam's. A chord that is still there but no longer beamed gives null.
CNotation* CBeamPtr::Find() const {
    CChord* pChord = m_pScore->FindChord(m_pTrack, m_nMeasure, m_time, m_nVoice);
    return pChord != nullptr ? pChord->GetBeam() : nullptr;
}

CArticulationPtr::CArticulationPtr(const CNotation* pArticulation)
    : CChordPtr(static_cast<const CArticulation*>(pArticulation)->GetChord()) {}

const CRuntimeClass* CArticulationPtr::GetTargetClass() const {
    return RUNTIME_CLASS(CArticulation);
}

// Null both when the chord is gone and when it is there without an articulation.
CNotation* CArticulationPtr::Find() const {
    CChord* pChord = m_pScore->FindChord(m_pTrack, m_nMeasure, m_time, m_nVoice);
    return pChord != nullptr ? pChord->m_pArticulation : nullptr;
}

// ---- Class lists

namespace {

// The classes whose objects hold objects of other classes, and those classes, by class
// name: the table is complete whether or not every class is built into the program.
struct Containment {
    const char* pszClass;
    std::vector<const char*> contained;
};

const std::vector<Containment>& ContainmentTable() {
    // The rows name direct contents only; deeper levels come from the recursion in
    // RemoveContained. CStaff, for example, lists CMeasure and CEnding but not CBeam, which is
    // reached through CMeasure.
    static const std::vector<Containment> table = {
        {"CNoteHead", {}},
        {"CChord", {"CNoteHead", "CArticulation"}},
        {"CRest", {}},
        {"CBeam", {}},
        {"CCrossBeam", {}},
        {"CEnding", {}},
        {"CMeasure", {"CCell", "CBeam", "CTie", "CTuplet", "CFreeText"}},
        {"CArticulation", {}},
        {"CAdjustmentBarline", {}},
        {"COrnament", {}},
        {"CBracket", {}},
        {"CCrescendo", {}},
        {"CPedal", {}},
        {"CVerticalObject", {}},
        {"CBarline", {}},
        {"CChordCell", {}},
        {"CClef", {}},
        {"CDynamicMark", {}},
        {"CFingering", {}},
        {"CKeySig", {}},
        {"CMeter", {}},
        {"CRehearsalMark", {}},
        {"CTextCell", {}},
        {"CLyric", {}},
        {"CSpelling", {}},
        {"CTempo", {}},
        {"CPage", {"CSystem", "CPageText"}},
        {"CFreeText", {}},
        {"CSymbol", {}},
        {"CPageText", {}},
        {"CChordName", {}},
        {"CInstrumentSoundChange", {}},
        {"CStaff", {"CMeasure", "CEnding"}},
        {"CSystem", {"CVerticalMeasure", "CStaff", "CBracket", "CSpanningObject"}},
        {"CTie", {}},
        {"CTuplet", {}},
        {"CVerticalMeasure", {"CVerticalSlice", "CVerticalMeasureLayoutObject"}},
        {"CVerticalSlice", {"CVerticalObject"}},
    };
    return table;
}

// Whether the class is the named one or derives from it (walking the class's own chain,
// so a name of a class not built into the program is matched by name alone).
bool IsDerivedFromNamed(const CRuntimeClass* pClass, const char* pszName) {
    for (const CRuntimeClass* p = pClass; p != nullptr; p = p->m_pBaseClass) {
        if (std::strcmp(p->m_lpszClassName, pszName) == 0) {
            return true;
        }
    }
    return false;
}

// The classes that objects of the named class (or of its subclasses) contain.
std::vector<const char*> ContainedClasses(const char* pszClass) {
    std::vector<const char*> out;
    bool bKnown = false;
    for (const Containment& c : ContainmentTable()) {
        const bool bSame = std::strcmp(c.pszClass, pszClass) == 0;
        bKnown = bKnown || bSame;
        // The class's own row matches by name and needs no lookup. Rows of its subclasses join in
        // only when FromName knows them, since derivation can't be told from a name.
        const CRuntimeClass* pEntry = bSame ? nullptr : CRuntimeClass::FromName(c.pszClass);
        if (bSame || (pEntry != nullptr && IsDerivedFromNamed(pEntry, pszClass))) {
            out.insert(out.end(), c.contained.begin(), c.contained.end());
        }
    }
    // A class that is only named as contained (a cell, a spanning object, a layout object
    // of a column) holds nothing the list names: the recursion ends there. So does a class
    // of the program derived from a named one (a slur or an octave line is a spanning
    // object).
    const CRuntimeClass* pOwn = CRuntimeClass::FromName(pszClass);
    for (const Containment& c : ContainmentTable()) {
        bKnown = bKnown || (pOwn != nullptr && IsDerivedFromNamed(pOwn, c.pszClass));
        for (const char* p : c.contained) {
            bKnown = bKnown || std::strcmp(p, pszClass) == 0 ||
                     (pOwn != nullptr && IsDerivedFromNamed(pOwn, p));
        }
    }
    // Fails for a name that has no row, is not named as contents and derives from neither kind.
    // CCell has no row but passes because CMeasure names it. Without the check, a class the table
    // does not cover would pass for one that holds nothing.
    QV_ASSERT(bKnown);
    return out;
}

void RemoveContained(std::vector<const CRuntimeClass*>& list, const char* pszClass, int nDepth) {
    // The limit catches a cycle in the table, which would otherwise recurse without end. The
    // present nesting is shallow: CPage, CSystem, CStaff, CMeasure, CCell gives the depths 0 to 4.
    QV_ASSERT(nDepth < 16);
    for (const char* pszInner : ContainedClasses(pszClass)) {
        // Every class contained in the class, and in its subclasses, leaves the list.
        list.erase(
            std::remove_if(list.begin(), list.end(),
                           [&](const CRuntimeClass* p) { return IsDerivedFromNamed(p, pszInner); }),
            list.end());
        // Contents of contents go too. Adding CStaff to a list of CBeam and CPage reaches CMeasure
        // first, then CBeam through it, and leaves CPage and CStaff.
        RemoveContained(list, pszInner, nDepth + 1);
    }
}

} // namespace

// Pruning works downwards only: adding CChord after CNoteHead leaves CChord alone, but adding
// CNoteHead after CChord keeps both. There is no test for duplicates, so a class added twice is
// stored twice.
void CNotationRuntimeClassList::Add(const CRuntimeClass* pClass) {
    RemoveContained(m_classes, pClass->m_lpszClassName, 0);
    m_classes.push_back(pClass);
}

// Takes out the first match only; a class that is not listed is ignored.
void CNotationRuntimeClassList::Remove(const CRuntimeClass* pClass) {
    auto it = std::find(m_classes.begin(), m_classes.end(), pClass);
    if (it != m_classes.end()) {
        m_classes.erase(it);
    }
}

// Compares class pointers, so a subclass of a listed class does not count, whereas the pruning in
// Add goes by derivation.
BOOL CNotationRuntimeClassList::Contains(const CRuntimeClass* pClass) const {
    return std::find(m_classes.begin(), m_classes.end(), pClass) != m_classes.end();
}

} // namespace QV
