/*
 * Implements a device's banks and the list that holds them. Ownership runs downwards, from bank
 * list to bank to program list, while owner pointers run upwards, and GetDevice climbs them to
 * learn how bank values are to be read. A new bank enters its list in the constructor and leaves
 * it in the destructor, so callers neither add nor remove it themselves. The methods that change
 * the programs mark the configuration as modified first.
 */
#include "engine/midi/config/Bank.h"

#include "engine/midi/config/Device.h"
#include "engine/song/music/Notedefs.h"

namespace QV {

IMPLEMENT_SERIAL(CMidiBank, CMidiConfigNode, 513 | VERSIONABLE_SCHEMA)
IMPLEMENT_SERIAL(CListMidiBank, CMidiConfigNode, 513 | VERSIONABLE_SCHEMA)

CMidiBank::CMidiBank(CListMidiBank* pList, int nValue, const std::string& name)
    : CMidiConfigNode(pList), m_strName(name), m_nBankValue(nValue) {
    // The bank adds itself, so pList must not be null and the caller must not add the bank again.
    pList->AddTail(this);
    m_pPrograms = new CListMidiProgram(this);
}

CMidiBank::~CMidiBank() {
    // Leaves the list first, so that the list holds no pointer to a deleted bank.
    LeaveOwnerList<CListMidiBank>(this);
    DeleteOwned(m_pPrograms);
}

void CMidiBank::Serialize(CArchive& ar) {
    CMidiConfigNode::Serialize(ar);
    if (ar.IsStoring()) {
        // The order and widths here are the file format, and the reading branch must match them.
        // Sixteen bits are enough for a 14-bit bank value, whose highest is 127 * 128 + 127 =
        // 16383.
        ar << m_strName << static_cast<std::int16_t>(m_nBankValue);
        ar.WriteObject(m_pPrograms);
    } else {
        std::int16_t nValue = 0;
        ar >> m_strName >> nValue;
        m_nBankValue = nValue;
        ar >> m_pPrograms;
    }
}

void CMidiBank::Report(DWORD_PTR context, ReportLineCallback pCallback) const {
    ReportConfigLine(context, pCallback,
                     "    Bank name:" + m_strName + " value:" + ConfigIntText(m_nBankValue));
    if (m_pPrograms != nullptr) {
        m_pPrograms->Report(context, pCallback);
    }
}

void CMidiBank::Delete() {
    // Must come before the delete, after which no member may be touched.
    SetModified();
    delete this;
}

// The bank's owner is its list, and the list's owner is the device. Null for a bank outside a list
// or in a list without an owner.
CMidiDevice* CMidiBank::GetDevice() const {
    return m_pOwner != nullptr ? static_cast<CMidiDevice*>(m_pOwner->GetOwner()) : nullptr;
}

CMidiProgram* CMidiBank::GetDefaultPatch(BOOL bCreate) {
    CMidiProgram* p = FindProgram(CMidiProgram::kDefaultPatch);
    if (p == nullptr && bCreate) {
        p = new CMidiProgram(m_pPrograms, CMidiProgram::kDefaultPatch, "Default Patch");
    }
    return p;
}

// A program number the bank does not hold gives null at once; the default patch is consulted only
// on behalf of a program that exists.
CDrumNote* CMidiBank::FindDrumNote(int nProgram, int nPitch) const {
    const CMidiProgram* p = FindProgram(nProgram);
    return p != nullptr ? p->FindDrumNote(nPitch, TRUE) : nullptr;
}

BOOL CMidiBank::HasDrumNotes() const {
    if (m_pPrograms != nullptr) {
        for (const CMidiProgram* p : *m_pPrograms) {
            if (p->HasDrumNotes()) {
                return TRUE;
            }
        }
    }
    return FALSE;
}

// The copies are added to the programs already here. A number present in both then occurs twice,
// and FindProgram answers the one that comes first.
void CMidiBank::CopyProgramsFrom(const CMidiBank& other) {
    SetModified();
    for (const CMidiProgram* p : *other.m_pPrograms) {
        new CMidiProgram(*p, m_pPrograms);
    }
}

void CMidiBank::CopyDrumNotesFrom(const CMidiBank& other) {
    SetModified();
    for (const CMidiProgram* p : *other.m_pPrograms) {
        if (CMidiProgram* pHere = FindProgram(p->m_nNumber)) {
            pHere->GetDrumNotes()->CopyDrumNotesFrom(*p->GetDrumNotes());
        }
    }
}

void CMidiBank::FillGeneralMidi() {
    SetModified();
    // FALSE removes the default patch too, so GetDefaultPatch(TRUE) below makes a new one, placed
    // after programs 0 to 127.
    m_pPrograms->RemoveAllPrograms(FALSE);
    if (CMidiDevice* pDevice = GetDevice()) {
        BOOL drums[16] = {};
        // Index 9 is MIDI channel 10, the percussion channel of General MIDI, counted from zero.
        drums[9] = TRUE;
        pDevice->SetDrumChannels(drums);
    }
    for (int nNumber = 0; nNumber < 128; ++nNumber) {
        std::string name;
        std::string shortName;
        LoadSplitResourceString(nNumber, name, shortName);
        new CMidiProgram(m_pPrograms, nNumber, name);
    }
    GetDefaultPatch(TRUE)->FillGeneralMidiDrumNotes();
}

void CMidiBank::FormatBankValue(std::string& text, BOOL bWithValue, BOOL bValueOnly,
                                BOOL bMarkDefault) const {
    const CMidiDevice* pDevice = GetDevice();
    const bool bFourteenBit =
        pDevice != nullptr && pDevice->m_nBankSelectMode == CMidiDevice::kBankNormal;
    // Takes precedence over the other two flags. In the 14-bit mode value 1000 reads "7,104" (1000
    // / 128 and the remainder), while 896 reads just "7"; in other modes the number is written
    // whole.
    if (bValueOnly) {
        if (bFourteenBit) {
            text = ConfigIntText(m_nBankValue / 128);
            if (m_nBankValue % 128 != 0) {
                text += "," + ConfigIntText(m_nBankValue % 128);
            }
        } else {
            text = ConfigIntText(m_nBankValue);
        }
        return;
    }
    const std::string suffix = HasDrumNotes() ? "d" : "";
    // Without bWithValue the caller's text is kept, and the mark and name are appended to it.
    if (bWithValue) {
        text = bFourteenBit ? "(" + ConfigIntText3(m_nBankValue / 128) + "," +
                                  ConfigIntText3(m_nBankValue % 128) + suffix + ")"
                            : "(" + ConfigIntText3(m_nBankValue) + suffix + ")";
    }
    if (bMarkDefault) {
        text += pDevice != nullptr && pDevice->GetFirstBank() == this ? "*" : " ";
    }
    text += " " + m_strName;
}

CListMidiBank::~CListMidiBank() {
    DeleteAllElements();
}

void CListMidiBank::Serialize(CArchive& ar) {
    CMidiConfigNode::Serialize(ar);
    SerializeElements(ar);
}

void CListMidiBank::Report(DWORD_PTR context, ReportLineCallback pCallback) const {
    if (IsEmpty()) {
        ReportConfigLine(context, pCallback, "          none");
        return;
    }
    for (const CMidiBank* p : *this) {
        p->Report(context, pCallback);
    }
}

} // namespace QV
