/*
 * Keeps the drum notes and programs of a MIDI configuration as nodes in lists that own them. Each
 * program built for a list or copied gets a drum note list of its own, so copying or deleting a
 * program takes its notes along. Methods that add, remove or rename call SetModified. Serialize
 * reads fields in the order it wrote them, and reporting runs from the program list through each
 * program to its drum notes with one callback.
 */
#include "engine/midi/config/Bank.h"

#include "engine/song/music/Notedefs.h"

#include <strings.h>

namespace QV {

IMPLEMENT_SERIAL(CDrumNote, CMidiConfigNode, 513 | VERSIONABLE_SCHEMA)
IMPLEMENT_SERIAL(CListDrumNote, CMidiConfigNode, 513 | VERSIONABLE_SCHEMA)
IMPLEMENT_SERIAL(CMidiProgram, CMidiConfigNode, 513 | VERSIONABLE_SCHEMA)
IMPLEMENT_SERIAL(CListMidiProgram, CMidiConfigNode, 513 | VERSIONABLE_SCHEMA)

namespace {

struct DrumSymbolName {
    int nCode;
    const char* name;
};

// Both codes of a pair give the same name, so the name alone cannot tell them apart: 219 gives
// "X", and "X" gives 220 through the table below.
constexpr DrumSymbolName kDrumSymbolNames[] = {
    {4, "notehead"}, {219, "X"},        {220, "X"},        {221, "+"},
    {222, "+"},      {223, "triangle"}, {224, "triangle"}, {225, "square"},
    {226, "square"}, {227, "diamond"},  {228, "diamond"},
};

// Names back to codes: the second code of each pair.
constexpr DrumSymbolName kDrumSymbolCodes[] = {
    {220, "X"}, {222, "+"}, {224, "triangle"}, {226, "square"}, {228, "diamond"},
};

constexpr int kDefaultDrumSymbolCode = 220;

} // namespace

// ---- Drum notes

CDrumNote::CDrumNote(CListDrumNote* pList) : CMidiConfigNode(pList) {}

// Copies the values, but the owner is pList and not the owner of the source. The note is not
// inserted here; the caller does that, as CopyDrumNotesFrom shows.
CDrumNote::CDrumNote(const CDrumNote& other, CListDrumNote* pList)
    : CMidiConfigNode(pList), m_strName(other.m_strName), m_nSymbol(other.m_nSymbol),
      m_nPlaybackPitch(other.m_nPlaybackPitch), m_nRecordingPitch(other.m_nRecordingPitch) {}

CDrumNote::~CDrumNote() {
    LeaveOwnerList<CListDrumNote>(this);
}

void CDrumNote::Serialize(CArchive& ar) {
    CMidiConfigNode::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_strName << static_cast<WORD>(m_nSymbol) << m_nPlaybackPitch << m_nRecordingPitch;
    } else {
        // The symbol is stored as a 16-bit WORD, so only values from 0 to 65535 come back
        // unchanged. It is read through a local of exactly that width to keep the archive position
        // right.
        WORD nSymbol = 0;
        ar >> m_strName >> nSymbol >> m_nPlaybackPitch >> m_nRecordingPitch;
        m_nSymbol = nSymbol;
    }
}

void CDrumNote::Report(DWORD_PTR context, ReportLineCallback pCallback) const {
    ReportConfigLine(context, pCallback,
                     "        Drum Note: name=" + m_strName +
                         " symbol=" + ConfigIntText(m_nSymbol) +
                         " playback pitch=" + ConfigIntText(m_nPlaybackPitch) +
                         " recording pitch=" + ConfigIntText(m_nRecordingPitch));
}

const char* CDrumNote::GetSymbolName(int nCode) {
    for (const DrumSymbolName& s : kDrumSymbolNames) {
        if (s.nCode == nCode) {
            return s.name;
        }
    }
    return "?";
}

// Compares without regard to case, so "DIAMOND" gives 228. An empty or unlisted name, "notehead"
// among them, gives the default 220.
int CDrumNote::ParseSymbolName(const std::string& name) {
    for (const DrumSymbolName& s : kDrumSymbolCodes) {
        if (strcasecmp(s.name, name.c_str()) == 0) {
            return s.nCode;
        }
    }
    return kDefaultDrumSymbolCode;
}

// Moves kinds 1 to 4 up to 68 to 71 and returns other values as they are: 1 becomes 68 and 4
// becomes 71, while 0 and 5 stay the same.
int CDrumNote::MapNoteHeadCode(int nKind) {
    return nKind >= 1 && nKind <= 4 ? nKind + 67 : nKind;
}

CListDrumNote::~CListDrumNote() {
    DeleteAllElements();
}

void CListDrumNote::Serialize(CArchive& ar) {
    CMidiConfigNode::Serialize(ar);
    SerializeElements(ar);
}

// Creates the note, which the list then owns, and returns it so that the caller can fill in its
// fields. A null pBefore, or one that belongs to another list, appends the note at the end.
CDrumNote* CListDrumNote::AddDrumNote(CDrumNote* pBefore) {
    SetModified();
    auto* pNote = new CDrumNote(this);
    if (pBefore != nullptr && Contains(pBefore)) {
        InsertBefore(pBefore, pNote);
    } else {
        AddTail(pNote);
    }
    return pNote;
}

void CListDrumNote::RemoveDrumNote(CDrumNote* pNote) {
    SetModified();
    RemoveAll(pNote);
    delete pNote;
}

void CListDrumNote::MoveDrumNote(CDrumNote* pNote, BOOL bTowardsFront) {
    MoveUpOrDown(pNote, bTowardsFront);
}

void CListDrumNote::RemoveAll() {
    SetModified();
    DeleteAllElements();
}

// Appends copies after the notes already here; nothing is cleared first. The order of the source
// is kept.
void CListDrumNote::CopyDrumNotesFrom(const CListDrumNote& other) {
    SetModified();
    for (const CDrumNote* p : other) {
        AddTail(new CDrumNote(*p, this));
    }
}

// ---- Programs

CMidiProgram::CMidiProgram() = default;

// The program adds itself to pList, so the caller must not add it again. With a null list it
// stands alone and the caller owns it. For kDefaultPatch the given name is ignored, the same rule
// as in SetName.
CMidiProgram::CMidiProgram(CListMidiProgram* pList, int nNumber, const std::string& name)
    : CMidiConfigNode(pList), m_nNumber(nNumber),
      m_strName(nNumber == kDefaultPatch ? "Default Patch" : name) {
    if (pList != nullptr) {
        pList->AddTail(this);
    }
    m_pDrumNotes = new CListDrumNote(this);
    SetModified();
}

CMidiProgram::CMidiProgram(const CMidiProgram& other, CListMidiProgram* pList)
    : CMidiConfigNode(pList), m_nNumber(other.m_nNumber), m_strName(other.m_strName) {
    if (pList != nullptr) {
        pList->AddTail(this);
    }
    // A fresh list is made even if the source has none, so a copy can be edited without sharing
    // notes with its source.
    m_pDrumNotes = new CListDrumNote(this);
    if (other.m_pDrumNotes != nullptr) {
        m_pDrumNotes->CopyDrumNotesFrom(*other.m_pDrumNotes);
    }
}

CMidiProgram::~CMidiProgram() {
    LeaveOwnerList<CListMidiProgram>(this);
    DeleteOwned(m_pDrumNotes);
}

void CMidiProgram::Serialize(CArchive& ar) {
    CMidiConfigNode::Serialize(ar);
    if (ar.IsStoring()) {
        ar << static_cast<std::int16_t>(m_nNumber) << m_strName;
        ar.WriteObject(m_pDrumNotes);
    } else {
        // The number is stored as a signed 16-bit value, so it must lie between -32768 and 32767
        // to survive. The local has the stored width, since reading straight into a wider member
        // would consume the wrong number of bytes.
        std::int16_t nNumber = 0;
        ar >> nNumber >> m_strName;
        m_nNumber = nNumber;
        ar >> m_pDrumNotes;
    }
}

void CMidiProgram::Report(DWORD_PTR context, ReportLineCallback pCallback) const {
    ReportConfigLine(context, pCallback,
                     "      Program " + ConfigIntText(m_nNumber) + "=" + m_strName);
    if (m_pDrumNotes != nullptr) {
        for (const CDrumNote* p : *m_pDrumNotes) {
            p->Report(context, pCallback);
        }
    }
}

void CMidiProgram::SetName(const std::string& name) {
    SetModified();
    m_strName = m_nNumber == kDefaultPatch ? "Default Patch" : name;
}

// Goes up two levels: the program's owner is its list, and the list's owner is the bank. The
// result is null when the program is in no list or the list has no owner.
CMidiBank* CMidiProgram::GetBank() const {
    return m_pOwner != nullptr ? static_cast<CMidiBank*>(m_pOwner->GetOwner()) : nullptr;
}

// If several notes share a recording pitch, the first in list order is returned, so moving notes
// can change the result. Null means that no note has this pitch.
CDrumNote* CMidiProgram::FindDrumNoteByRecordingPitch(int nPitch) const {
    QV_ASSERT(m_pDrumNotes != nullptr);
    for (CDrumNote* p : *m_pDrumNotes) {
        if (p->m_nRecordingPitch == nPitch) {
            return p;
        }
    }
    return nullptr;
}

// Replaces all drum notes with one per pitch of the General MIDI range, both ends included. Each
// note records and plays the same pitch and gets symbol 220. The program must already have its
// drum note list.
void CMidiProgram::FillGeneralMidiDrumNotes() {
    SetModified();
    int nLow = 0;
    int nHigh = 0;
    GetGMDrumNoteRange(nLow, nHigh);
    m_pDrumNotes->DeleteAllElements();
    for (int nPitch = nLow; nPitch <= nHigh; ++nPitch) {
        CDrumNote* pNote = m_pDrumNotes->AddDrumNote(nullptr);
        GetGMDrumNoteName(nPitch, pNote->m_strName);
        pNote->m_nPlaybackPitch = static_cast<BYTE>(nPitch);
        pNote->m_nRecordingPitch = static_cast<BYTE>(nPitch);
        pNote->m_nSymbol = kDefaultDrumSymbolCode;
    }
}

CListMidiProgram::~CListMidiProgram() {
    DeleteAllElements();
}

void CListMidiProgram::Serialize(CArchive& ar) {
    CMidiConfigNode::Serialize(ar);
    SerializeElements(ar);
}

void CListMidiProgram::Report(DWORD_PTR context, ReportLineCallback pCallback) const {
    for (const CMidiProgram* p : *this) {
        p->Report(context, pCallback);
    }
    ReportConfigLine(context, pCallback, " ");
}

// Meant for a list without an owner, as the assertion requires. The list takes over the program
// and deletes it in its destructor.
void CListMidiProgram::AddProgram(CMidiProgram* pProgram) {
    SetModified();
    QV_ASSERT(m_pOwner == nullptr);
    AddTail(pProgram);
}

void CListMidiProgram::RemoveAllPrograms(BOOL bKeepDefaultPatch) {
    SetModified();
    std::list<CMidiProgram*> programs;
    // The elements move to a local list first, because a program's destructor deals with its owner
    // list, and that must not disturb the list this loop walks.
    programs.swap(m_elements);
    CMidiProgram* pKept = nullptr;
    for (CMidiProgram* p : programs) {
        // Only the first default patch is kept. With a default patch, program 5 and a second
        // default patch, the last two are deleted and the first goes back into the list.
        if (bKeepDefaultPatch && pKept == nullptr && p->m_nNumber == CMidiProgram::kDefaultPatch) {
            pKept = p;
        } else {
            delete p;
        }
    }
    if (pKept != nullptr) {
        AddTail(pKept);
    }
}

} // namespace QV
