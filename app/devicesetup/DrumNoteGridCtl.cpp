/*
 * Shows one program's drum notes as grid rows and keeps the two in step. Rows count from 1 in list
 * order, so row n is the nth note, and adding, removing or moving a note changes the list and the
 * rows together. Typed text, list choices and played keys all pass through StoreCell, which
 * converts the text, stores it in the note and updates the cells. Initialize sets up the columns
 * and must run before SetProgram, because it drops the program.
 */
#include "app/devicesetup/DrumNoteGridCtl.h"

#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "engine/midi/config/Bank.h"
#include "platform/core/Codec.h"
#include "engine/song/music/Utility.h"

#include <QHeaderView>
#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>

namespace devicesetup {

QString DrumPitchText(int nPitch) {
    return QString::number(nPitch) + QStringLiteral(" (") +
           QString::fromStdString(QV::GetPitchName(nPitch, false)) + QLatin1Char(')');
}

int ParseDrumPitch(const QString& text) {
    // The leading digits as a number; anything past the MIDI range is the nearest pitch in
    // it, so that "300" is 127 (not the 44 of its low byte) and "-5" is 0.
    const std::string s = text.trimmed().toStdString();
    // strtol stops at the first character that is no digit, so a cell's own text reads back as its
    // pitch, "36 (C3)" giving 36; text without a leading number gives 0.
    const long nValue = std::strtol(s.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(nValue, 0, 127));
}

int DrumSymbolOfName(const QString& name) {
    // This name is matched here, in any letter case; other names go to ParseSymbolName.
    if (name.compare(QStringLiteral("notehead"), Qt::CaseInsensitive) == 0) {
        return 4;
    }
    return QV::CDrumNote::ParseSymbolName(name.toStdString());
}

void DrumGridColumnWidths(const std::string& stored, int nWidth, int widths[5]) {
    static constexpr int kWeights[5] = {18, 103, 30, 40, 40};
    static constexpr int kWeightSum = 231;
    if (!stored.empty()) {
        std::istringstream in(stored);
        std::string part;
        for (int i = 0; i < 5; ++i) {
            // Missing or unreadable parts become 0: "20,100" yields 20, 100, 0, 0, 0.
            widths[i] = std::getline(in, part, ',') ? std::max(0, std::atoi(part.c_str())) : 0;
        }
        return;
    }
    for (int i = 0; i < 5; ++i) {
        // Integer division rounds each share down: a width of 560 gives 43, 249, 72, 96 and 96,
        // which leaves 4 pixels over.
        widths[i] = std::max(0, nWidth * kWeights[i] / kWeightSum);
    }
}

} // namespace devicesetup

namespace {

// Indexed by column number; entry 0 is the row header, which Initialize leaves alone.
const char* const kDrumHeaders[] = {" ", "Drum Name", "Notehead", "Playback Pitch", "Recording Pitch"};

} // namespace

CDrumNoteGridCtl::CDrumNoteGridCtl(QV::CMidiBank* pBank, QWidget* pParent)
    : CGridWnd(pParent), m_pBank(pBank) {
    QObject::connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        // Widths set by the loop in Initialize do not count; another resize makes the destructor
        // save the widths.
        if (!m_bPlacingColumns)
            m_bColumnsChanged = true;
    });
}

CDrumNoteGridCtl::~CDrumNoteGridCtl() {
    if (m_bColumnsChanged)
        SaveColumnWidths();
}

void CDrumNoteGridCtl::SaveColumnWidths() {
    std::string text;
    for (int c = 0; c <= 4; ++c) {
        if (c > 0)
            text += ",";
        text += std::to_string(GetColWidth(c));
    }
    GetShellSettings().WriteProfileString("Window State", kProfileKey, text);
    m_bColumnsChanged = false;
}

void CDrumNoteGridCtl::Initialize() {
    SetColCount(4);
    SetRowCount(0);
    for (int c = 1; c <= 4; ++c) {
        SetColHeader(c, QString::fromLatin1(kDrumHeaders[c]));
    }
    int widths[5] = {};
    devicesetup::DrumGridColumnWidths(
        GetShellSettings().GetProfileString("Window State", kProfileKey, ""), width(), widths);
    m_bPlacingColumns = true;
    for (int c = 0; c <= 4; ++c) {
        SetColWidth(c, widths[c]);
    }
    m_bPlacingColumns = false;
    m_pProgram = nullptr;
}

QV::CListDrumNote* CDrumNoteGridCtl::Notes() const {
    return m_pProgram != nullptr ? m_pProgram->GetDrumNotes() : nullptr;
}

// Walks the list from its head, because the cells hold no pointer to their note. Row 0, a row past
// the end and a missing program give null.
QV::CDrumNote* CDrumNoteGridCtl::NoteOfRow(int nRow) const {
    QV::CListDrumNote* pNotes = Notes();
    if (pNotes == nullptr || nRow < 1) {
        return nullptr;
    }
    int r = 1;
    for (QV::CDrumNote* p : *pNotes) {
        if (r++ == nRow) {
            return p;
        }
    }
    return nullptr;
}

void CDrumNoteGridCtl::FillRow(int nRow, const QV::CDrumNote* pNote) {
    CGridStyle name;
    name.kind = EGridCellKind::Edit;
    // Names are kept in code page 1252 and converted to UTF-8 for Qt; StoreCell converts the other
    // way.
    name.value = QString::fromStdString(Cp1252ToUtf8(pNote->m_strName));
    SetStyle(nRow, COL_NAME, name);
    CGridStyle symbol;
    symbol.kind = EGridCellKind::DropDownList;
    symbol.choices = QStringLiteral("X\n+\ntriangle\nsquare\ndiamond\nnotehead");
    symbol.value = QString::fromLatin1(QV::CDrumNote::GetSymbolName(pNote->m_nSymbol));
    SetStyle(nRow, COL_SYMBOL, symbol);
    CGridStyle pitch;
    pitch.kind = EGridCellKind::Edit;
    pitch.value = devicesetup::DrumPitchText(pNote->m_nPlaybackPitch);
    SetStyle(nRow, COL_PLAYBACK, pitch);
    pitch.value = devicesetup::DrumPitchText(pNote->m_nRecordingPitch);
    SetStyle(nRow, COL_RECORDING, pitch);
}

void CDrumNoteGridCtl::SetProgram(QV::CMidiProgram* pProgram) {
    // The old rows go first, so none is left over when the new program is null or has no notes.
    SetRowCount(0);
    m_pProgram = pProgram;
    QV::CListDrumNote* pNotes = Notes();
    if (pNotes == nullptr) {
        return;
    }
    SetRowCount(static_cast<int>(pNotes->GetCount()));
    int nRow = 1;
    for (const QV::CDrumNote* p : *pNotes) {
        FillRow(nRow++, p);
    }
    if (GetRowCount() > 0) {
        SetCurrentCell(1, 1);
    }
}

void CDrumNoteGridCtl::AddDrumNote() {
    // There is no list when the grid was given a null program, as for an absent default patch.
    // TRUE asks the bank for one, so that Notes() can be used below.
    if (Notes() == nullptr) {
        if (m_pBank == nullptr) {
            return;
        }
        SetProgram(m_pBank->GetDefaultPatch(TRUE));
    }
    int nRow = 0;
    int nCol = 0;
    const bool bCurrent = GetCurrentCell(nRow, nCol) && nRow >= 1;
    QV::CDrumNote* pBefore = nullptr;
    // The new note goes in ahead of the current one, except on the last row, where it is appended.
    // With 5 rows, current row 2 gives a new row 2, and current row 5 gives row 6.
    if (bCurrent && nRow < GetRowCount()) {
        pBefore = NoteOfRow(nRow);
    }
    QV::CDrumNote* pNote = Notes()->AddDrumNote(pBefore);
    const int nNewRow = pBefore != nullptr ? nRow : GetRowCount() + 1;
    InsertRows(nNewRow, 1);
    FillRow(nNewRow, pNote);
    SetCurrentCell(nNewRow, COL_NAME);
}

void CDrumNoteGridCtl::RemoveDrumNote() {
    int nRow = 0;
    int nCol = 0;
    if (!GetCurrentCell(nRow, nCol)) {
        return;
    }
    QV::CDrumNote* pNote = NoteOfRow(nRow);
    if (pNote == nullptr) {
        return;
    }
    // Taken before the row goes: removing row 5 of 5 moves to row 4, while removing row 2 stays on
    // 2, now the next note.
    const bool bLast = nRow == GetRowCount();
    Notes()->RemoveDrumNote(pNote);
    RemoveRows(nRow, nRow);
    if (GetRowCount() == 0) {
        return;
    }
    SetCurrentCell(bLast ? nRow - 1 : nRow, nCol);
}

void CDrumNoteGridCtl::MoveDrumNote(bool bUp) {
    int nRow = 0;
    int nCol = 0;
    if (!GetCurrentCell(nRow, nCol)) {
        return;
    }
    QV::CDrumNote* pNote = NoteOfRow(nRow);
    if (pNote == nullptr || (bUp && nRow == 1) || (!bUp && nRow == GetRowCount())) {
        return;
    }
    Notes()->MoveDrumNote(pNote, bUp ? TRUE : FALSE);
    const int nTo = bUp ? nRow - 1 : nRow + 1;
    // The rows stay put and are filled anew: moving row 3 up writes the note into row 2, and
    // NoteOfRow(3) then finds the neighbour it passed.
    FillRow(nTo, pNote);
    FillRow(nRow, NoteOfRow(nRow));
    SetCurrentCell(nTo, nCol);
}

void CDrumNoteGridCtl::SetPitchFromInput(int nPitch) {
    int nRow = 0;
    int nCol = 0;
    if (!GetCurrentCell(nRow, nCol) || (nCol != COL_PLAYBACK && nCol != COL_RECORDING)) {
        return;
    }
    StoreCell(nRow, nCol, QString::number(nPitch));
}

void CDrumNoteGridCtl::StoreCell(int nRow, int nCol, const QString& text) {
    QV::CDrumNote* pNote = NoteOfRow(nRow);
    if (pNote == nullptr) {
        return;
    }
    switch (nCol) {
    case COL_NAME:
        pNote->m_strName = Utf8ToCp1252(text.toStdString());
        SetValue(nRow, nCol, text);
        break;
    case COL_SYMBOL:
        pNote->m_nSymbol = devicesetup::DrumSymbolOfName(text);
        SetValue(nRow, nCol, QString::fromLatin1(QV::CDrumNote::GetSymbolName(pNote->m_nSymbol)));
        break;
    case COL_PLAYBACK:
    case COL_RECORDING: {
        // The parsed value is 0 to 127, so the cast to BYTE loses nothing.
        const auto nPitch = static_cast<BYTE>(devicesetup::ParseDrumPitch(text));
        (nCol == COL_PLAYBACK ? pNote->m_nPlaybackPitch : pNote->m_nRecordingPitch) = nPitch;
        SetValue(nRow, COL_PLAYBACK, devicesetup::DrumPitchText(pNote->m_nPlaybackPitch));
        SetValue(nRow, COL_RECORDING, devicesetup::DrumPitchText(pNote->m_nRecordingPitch));
        break;
    }
    default:
        // Leaves before SetModified, so an unknown column does not mark the note as changed.
        return;
    }
    pNote->SetModified();
}

bool CDrumNoteGridCtl::OnEndEditing(int nRow, int nCol, const QString& text) {
    StoreCell(nRow, nCol, text);
    // The cell shows what was stored.
    return false;
}

void CDrumNoteGridCtl::OnListChosen(int nRow, int nCol, const QString& text) {
    StoreCell(nRow, nCol, text);
}
