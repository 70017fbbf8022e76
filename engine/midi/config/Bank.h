// A device's sounds: banks selected by a bank value, each with named programs, each
// program with the drum notes that say what each pitch plays on a drum channel. Program
// 128 of a bank ("Default Patch") is no MIDI program: its drum notes serve every program
// of the bank that does not describe the pitch itself.
#pragma once

#include "engine/midi/config/ConfigNode.h"
#include "engine/song/runtime/Engine.h"

#include <string>

namespace QV {

class CMidiBank;
class CMidiDevice;
class CMidiProgram;

class CListDrumNote;

class CDrumNote : public CMidiConfigNode {
    DECLARE_SERIAL(CDrumNote)
public:
    CDrumNote() = default;
    // Defaults (symbol 220, both pitches 60); the list inserts it.
    explicit CDrumNote(CListDrumNote* pList);
    CDrumNote(const CDrumNote& other, CListDrumNote* pList);
    ~CDrumNote() override;

    void Serialize(CArchive& ar) override;
    void Report(DWORD_PTR context, ReportLineCallback pCallback) const;

    // The symbol names of the drum note-head codes ("?" for unknown codes).
    static const char* GetSymbolName(int nCode);
    // A name back to its code, without regard to case; unknown names (and "notehead") 220.
    static int ParseSymbolName(const std::string& name);
    // Note-head kinds 1 to 4 as the codes 68 to 71; other values unchanged.
    static int MapNoteHeadCode(int nKind);

    std::string m_strName;
    int m_nSymbol = 220;
    BYTE m_nPlaybackPitch = 60;
    BYTE m_nRecordingPitch = 60;
};

class CListDrumNote : public ClistWithMoveUpAndDown<CDrumNote> {
    DECLARE_SERIAL(CListDrumNote)
public:
    CListDrumNote() = default;
    explicit CListDrumNote(CMidiConfigNode* pOwner) : ClistWithMoveUpAndDown(pOwner) {}
    ~CListDrumNote() override;
    void Serialize(CArchive& ar) override;

    CDrumNote* AddDrumNote(CDrumNote* pBefore);
    void RemoveDrumNote(CDrumNote* pNote);
    void MoveDrumNote(CDrumNote* pNote, BOOL bTowardsFront);
    // Deletes every drum note.
    void RemoveAll();
    using CMidiConfigList<CDrumNote>::RemoveAll;
    void CopyDrumNotesFrom(const CListDrumNote& other);
};

class CListMidiProgram;

class CMidiProgram : public CMidiConfigNode {
    DECLARE_SERIAL(CMidiProgram)
public:
    static constexpr int kDefaultPatch = 128;

    CMidiProgram();
    // Appended to the list when one is given; number 128 is always "Default Patch".
    CMidiProgram(CListMidiProgram* pList, int nNumber, const std::string& name);
    CMidiProgram(const CMidiProgram& other, CListMidiProgram* pList);
    ~CMidiProgram() override;

    void Serialize(CArchive& ar) override;
    void Report(DWORD_PTR context, ReportLineCallback pCallback) const;

    void SetName(const std::string& name);
    const std::string& GetName() const { return m_strName; }
    int GetNumber() const { return m_nNumber; }
    CMidiBank* GetBank() const;
    CListDrumNote* GetDrumNotes() const { return m_pDrumNotes; }
    BOOL HasDrumNotes() const { return m_pDrumNotes != nullptr && !m_pDrumNotes->IsEmpty(); }
    // The drum note for the playback pitch; with bFallBack, the bank's default patch is
    // searched when this program (not the default patch itself) has none.
    inline CDrumNote* FindDrumNote(int nPitch, BOOL bFallBack) const;
    CDrumNote* FindDrumNoteByRecordingPitch(int nPitch) const;
    void FillGeneralMidiDrumNotes();

    int m_nNumber = 0;
    std::string m_strName;
    CListDrumNote* m_pDrumNotes = nullptr;
};

class CListMidiProgram : public CMidiConfigList<CMidiProgram> {
    DECLARE_SERIAL(CListMidiProgram)
public:
    CListMidiProgram() = default;
    explicit CListMidiProgram(CMidiConfigNode* pOwner) : CMidiConfigList(pOwner) {}
    ~CListMidiProgram() override;
    void Serialize(CArchive& ar) override;
    void Report(DWORD_PTR context, ReportLineCallback pCallback) const;

    // Only for a list without owner (the dialogs' free-standing lists).
    void AddProgram(CMidiProgram* pProgram);
    // With bKeepDefaultPatch, program 128 stays, alone.
    void RemoveAllPrograms(BOOL bKeepDefaultPatch);
};

class CListMidiBank;

class CMidiBank : public CMidiConfigNode {
    DECLARE_SERIAL(CMidiBank)
public:
    CMidiBank() = default;
    CMidiBank(CListMidiBank* pList, int nValue, const std::string& name);
    ~CMidiBank() override;

    void Serialize(CArchive& ar) override;
    void Report(DWORD_PTR context, ReportLineCallback pCallback) const;

    void Delete();
    CMidiDevice* GetDevice() const;
    CListMidiProgram* GetPrograms() const { return m_pPrograms; }
    CMidiProgram* FindProgram(int nNumber) const {
        QV_ASSERT(m_pPrograms != nullptr);
        for (CMidiProgram* p : *m_pPrograms) {
            if (p->m_nNumber == nNumber) {
                return p;
            }
        }
        return nullptr;
    }
    CMidiProgram* GetDefaultPatch(BOOL bCreate);
    CDrumNote* FindDrumNote(int nProgram, int nPitch) const;
    BOOL HasDrumNotes() const;
    void CopyProgramsFrom(const CMidiBank& other);
    void CopyDrumNotesFrom(const CMidiBank& other);
    void FillGeneralMidi();
    void FormatBankValue(std::string& text, BOOL bWithValue, BOOL bValueOnly,
                         BOOL bMarkDefault) const;

    std::string m_strName;
    int m_nBankValue = 0;
    CListMidiProgram* m_pPrograms = nullptr;
};

class CListMidiBank : public ClistWithMoveUpAndDown<CMidiBank> {
    DECLARE_SERIAL(CListMidiBank)
public:
    CListMidiBank() = default;
    explicit CListMidiBank(CMidiConfigNode* pOwner) : ClistWithMoveUpAndDown(pOwner) {}
    ~CListMidiBank() override;
    void Serialize(CArchive& ar) override;
    void Report(DWORD_PTR context, ReportLineCallback pCallback) const;
};

inline CDrumNote* CMidiProgram::FindDrumNote(int nPitch, BOOL bFallBack) const {
    QV_ASSERT(m_pDrumNotes != nullptr);
    for (CDrumNote* p : *m_pDrumNotes) {
        if (p->m_nPlaybackPitch == nPitch) {
            return p;
        }
    }
    if (bFallBack && m_nNumber != kDefaultPatch && m_pOwner != nullptr &&
        m_pOwner->GetOwner() != nullptr) {
        const auto* pBank = static_cast<const CMidiBank*>(m_pOwner->GetOwner());
        if (CMidiProgram* pDefault = pBank->FindProgram(kDefaultPatch)) {
            return pDefault->FindDrumNote(nPitch, FALSE);
        }
    }
    return nullptr;
}

} // namespace QV
