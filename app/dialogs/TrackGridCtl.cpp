/*
 * Shows a song's staves as grid rows and writes edits made there into the tracks through the undo
 * manager. Initialize builds the rows; after that each change goes to the staff or track first,
 * and FillRow and ColourChannels read the result back into the cells. Two hidden columns carry a
 * row's state: a key that ties it to its staff, and a flag telling whether the name follows the
 * instrument. m_bFilling marks the grid's own updates, so that the hooks for cell moves, check
 * boxes and lists do not take them for the user's.
 */
#include "app/dialogs/TrackGridCtl.h"

#include "app/dialogs/AssignAllDlgs.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "engine/midi/config/Bank.h"
#include "engine/midi/config/Config.h"
#include "engine/midi/config/ConfigManager.h"
#include "engine/midi/config/Device.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/tracks/Track.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/ModelText.h"

#include <QHeaderView>
#include <QScrollBar>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace dialogs {

namespace {
// Relative column widths, indexed by grid column. They add up to 643, the smallest width that
// Initialize spreads them over; the two hidden columns weigh nothing.
const int kWeights[13] = {18, 103, 40, 37, 35, 35, 35, 82, 38, 80, 140, 0, 0};
} // namespace

// The index is the place in the saved width list, the value the grid column. Places 7 and 8 are
// crossed: Device is stored before Channel. Loading and saving both go through this table, so
// changing it would give widths already saved to the wrong columns.
const int kTrackGridStoredOrder[11] = {0, 1, 2, 3, 4, 5, 6, 8, 7, 9, 10};

int TrackGridWeight(int nCol) {
    return nCol >= 0 && nCol < 13 ? kWeights[nCol] : 0;
}

// Only playing staves count as users of a channel, but each row on a channel with two or more
// users is marked, a muted one too. Channels 0, 0, 3, all playing, give true, true, false. Values
// outside 0 to 15, such as 16 for Auto, never clash, and a missing entry in plays counts as not
// playing.
std::vector<bool> ChannelClashes(const std::vector<int>& channels, const std::vector<bool>& plays) {
    int uses[16] = {};
    for (size_t i = 0; i < channels.size(); ++i) {
        if (i < plays.size() && plays[i] && channels[i] >= 0 && channels[i] < 16)
            ++uses[channels[i]];
    }
    std::vector<bool> clashes(channels.size(), false);
    for (size_t i = 0; i < channels.size(); ++i)
        clashes[i] = channels[i] >= 0 && channels[i] < 16 && uses[channels[i]] >= 2;
    return clashes;
}

// Numbers the tracks from 0 and starts again after 15. With bKeepDrums, tracks on channel 9 stay
// there and use up no number, and the count steps over 9 for the others: 5, 9, 2 become 0, 9, 1.
std::vector<int> SequentialChannels(const std::vector<int>& channels, bool bKeepDrums) {
    std::vector<int> result = channels;
    int next = 0;
    for (int& channel : result) {
        if (bKeepDrums && channel == 9)
            continue;
        if (bKeepDrums && next == 9)
            next = 10;
        channel = next;
        next = (next + 1) % 16;
    }
    return result;
}

// Returns 0 to 127, or -1 when the text holds no usable number, which callers take as leave it
// alone. Leading spaces are skipped and text after the digits is ignored, so "64x" gives 64.
int ParseControllerCell(const std::string& text) {
    std::string lower;
    for (char c : text)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "var")
        return -1;
    size_t at = 0;
    while (at < text.size() && text[at] == ' ')
        ++at;
    if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at])))
        return -1;
    long n = 0;
    // Stops as soon as the value passes 127, so a long row of digits cannot overflow; "1999" stops
    // at 199 and is then cut to 127.
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && n <= 127)
        n = n * 10 + (text[at++] - '0');
    n = std::min<long>(n, 127);
    // A zero is accepted only from the exact text "0"; "00" or " 0" counts as no number.
    if (n == 0 && text != "0")
        return -1;
    return static_cast<int>(n);
}

} // namespace dialogs

namespace {

constexpr const char* kHeaders[13] = {" ",       "Staff", "Abbr", "Hide",       "Mute",
                                      "Vol",     "Pan",   "Channel", "Device",  "Bank",
                                      "Instrument", "",   ""};
const QColor kClash(255, 255, 0);
const QColor kWhite(255, 255, 255);
constexpr int kMinimumWidth = 8; // twice the sizing frame

// Channels are stored from 0 and shown from 1, so 9 reads "10". Values outside 0 to 15 read
// "Auto".
QString ChannelText(int nChannel) {
    return nChannel >= 16 || nChannel < 0 ? QStringLiteral("Auto") : QString::number(nChannel + 1);
}

QString ChannelChoices() {
    QStringList items{QStringLiteral("Auto")};
    for (int i = 1; i <= 16; ++i)
        items << QString::number(i);
    return items.join(QLatin1Char('\n'));
}

// The staff's address as text identifies the row wherever it moves. It is only compared with the
// keys of present staves and never turned back into a pointer.
QString KeyOf(const QV::CStaffDescription* pStaff) {
    return QString::number(reinterpret_cast<quintptr>(pStaff), 16);
}

} // namespace

CTrackGridCtl::CTrackGridCtl(CUndoManager* pUndo, QV::CSong* pSong,
                             QV::CMidiDeviceConfigManager* pManager, QV::CMidiDeviceConfig* pConfig,
                             QWidget* pParent)
    : CGridWnd(pParent), m_pUndo(pUndo), m_pSong(pSong), m_pManager(pManager), m_pConfig(pConfig) {}

// Leaves out the conductor and staves without a track, so callers can use GetTrack() on the result
// unchecked. The order is the arrangement's; without an arrangement the list is empty.
std::vector<QV::CStaffDescription*> CTrackGridCtl::Staves() const {
    std::vector<QV::CStaffDescription*> staves;
    if (m_pArrangement == nullptr)
        return staves;
    POSITION position = nullptr;
    for (QV::CStaffDescription* pStaff = m_pArrangement->GetFirstStaff(position);
         pStaff != nullptr; pStaff = m_pArrangement->GetNextStaff(position)) {
        if (pStaff->GetTrack() != nullptr && !pStaff->GetTrack()->IsConductor())
            staves.push_back(pStaff);
    }
    return staves;
}

// Rebuilds the grid from the arrangement: columns, widths, rows, then the selection. The row of
// m_pCurrentTrack is selected, or the first row when no staff has that track.
void CTrackGridCtl::Initialize() {
    const std::vector<QV::CStaffDescription*> staves = Staves();
    m_bFilling = true;
    SetColCount(kColumns);
    SetRowCount(static_cast<int>(staves.size()));
    for (int c = 1; c <= kColumns; ++c)
        SetColHeader(c, QString::fromLatin1(kHeaders[c]));
    HideCol(COL_NAME_FOLLOWS);
    HideCol(COL_KEY);
    const std::string stored =
        GetShellSettings().GetProfileString("Window State", "TrackSetupCols", "");
    int widths[11] = {};
    int nRead = 0;
    if (!stored.empty()) {
        std::istringstream in(stored);
        std::string part;
        while (nRead < 11 && std::getline(in, part, ','))
            widths[nRead++] = std::atoi(part.c_str());
    }
    // Saved widths are used only if all eleven could be read; a shorter or empty list falls back
    // to the weights. A part that is not a number reads as 0 and is raised to the minimum of 8.
    if (nRead == 11) {
        for (int i = 0; i < 11; ++i)
            SetColWidth(dialogs::kTrackGridStoredOrder[i], std::max(kMinimumWidth, widths[i]));
    } else {
        const int nClient = std::max(viewport()->width(), 643);
        for (int c = 0; c <= COL_INSTRUMENT; ++c)
            SetColWidth(c, std::max(kMinimumWidth,
                                    dialogs::TrackGridWeight(c) * nClient / dialogs::kTrackGridWeightSum));
    }
    int nSelect = 1;
    for (size_t i = 0; i < staves.size(); ++i) {
        const int nRow = static_cast<int>(i) + 1;
        QV::CTrack* pTrack = staves[i]->GetTrack();
        SetRowStyles(nRow);
        std::string program;
        bool bKnown = false;
        QV::CMidiDevice* pDevice = DeviceOf(pTrack, bKnown);
        if (pDevice != nullptr) {
            if (const QV::CMidiProgram* p = pDevice->FindProgram(pTrack->GetBank(), pTrack->GetProgram()))
                program = p->GetName();
        }
        // The name follows the instrument if it was never really given: empty, "Unnamed", or equal
        // to the program's name. The flag and the key have to be in their cells before FillRow,
        // because FillValues reads the flag, and before ColourChannels, which finds the staff by
        // the key.
        const bool bFollows = pTrack->GetName().empty() || pTrack->GetName() == "Unnamed" ||
                              (!program.empty() && pTrack->GetName() == program);
        SetValue(nRow, COL_NAME_FOLLOWS, bFollows ? QStringLiteral("1") : QStringLiteral("0"));
        SetValue(nRow, COL_KEY, KeyOf(staves[i]));
        FillRow(nRow, staves[i]);
        if (pTrack == m_pCurrentTrack)
            nSelect = nRow;
    }
    ColourChannels();
    m_bFilling = false;
    if (!staves.empty()) {
        // No row is 0, so selecting any row counts as a change and reaches m_onRowChanged. If the
        // view was already on that cell it may report no move, and the check below then calls the
        // hook directly; the row comparison keeps it from being announced twice.
        m_nCurrentRow = 0;
        SetCurrentCell(nSelect, COL_STAFF);
        if (m_nCurrentRow != nSelect)
            OnCurrentCellChanged(nSelect, COL_STAFF);
    }
}

// Device, bank and instrument can be seen but not edited in their cells. The white of the channel
// cell is a starting colour that ColourChannels replaces on a clash.
void CTrackGridCtl::SetRowStyles(int nRow) {
    for (int c = 1; c <= kColumns; ++c) {
        CGridStyle style;
        switch (c) {
        case COL_HIDE:
        case COL_MUTE:
            style.kind = EGridCellKind::CheckBox;
            break;
        case COL_CHANNEL:
            style.kind = EGridCellKind::DropDownList;
            style.choices = ChannelChoices();
            style.interior = kWhite;
            break;
        case COL_DEVICE:
        case COL_BANK:
        case COL_INSTRUMENT:
            style.kind = EGridCellKind::Static;
            style.bReadOnly = true;
            style.interior = kGridGrey;
            break;
        case COL_NAME_FOLLOWS:
        case COL_KEY:
            style.kind = EGridCellKind::Static;
            style.bReadOnly = true;
            break;
        default:
            style.kind = EGridCellKind::Edit;
            break;
        }
        SetStyle(nRow, c, style);
    }
}

// bKnown tells whether the track's own device was found. If not, the configuration's default
// output device stands in, so the result can be a device while bKnown is false; it is null when
// there is no default either.
QV::CMidiDevice* CTrackGridCtl::DeviceOf(const QV::CTrack* pTrack, bool& bKnown) const {
    QV::CMidiDevice* pDevice =
        m_pManager != nullptr ? m_pManager->FindDeviceByName(pTrack->GetDeviceName()) : nullptr;
    bKnown = pDevice != nullptr;
    if (pDevice == nullptr && m_pConfig != nullptr)
        pDevice = m_pConfig->GetDefaultOutputDevice();
    return pDevice;
}

// Searches the present staves for the row's key, so a row whose staff has gone gives null instead
// of a stale pointer. Row 0, which means no current row, also gives null.
QV::CStaffDescription* CTrackGridCtl::GetStaffOfRow(int nRow) const {
    if (nRow < 1 || nRow > GetRowCount())
        return nullptr;
    const QString key = GetValue(nRow, COL_KEY);
    if (key.isEmpty())
        return nullptr;
    for (QV::CStaffDescription* pStaff : Staves()) {
        if (KeyOf(pStaff) == key)
            return pStaff;
    }
    return nullptr;
}

QV::CTrack* CTrackGridCtl::GetCurrentStaffTrack() const {
    QV::CStaffDescription* pStaff = GetStaffOfRow(m_nCurrentRow);
    return pStaff != nullptr ? pStaff->GetTrack() : nullptr;
}

// The old flag is put back rather than cleared, because Initialize calls this in the middle of its
// own filling. A null staff is allowed and leaves the row as it is.
void CTrackGridCtl::FillRow(int nRow, QV::CStaffDescription* pStaff) {
    if (pStaff == nullptr)
        return;
    const bool bWasFilling = m_bFilling;
    m_bFilling = true;
    FillValues(nRow, pStaff);
    m_bFilling = bWasFilling;
}

void CTrackGridCtl::FillValues(int nRow, QV::CStaffDescription* pStaff) {
    QV::CTrack* pTrack = pStaff->GetTrack();
    std::string name = pTrack->GetName();
    std::string abbreviation = pTrack->GetShortName();
    // While the name follows, the cells show the instrument's standard name and abbreviation for
    // programs below 128. Only the cells change; the track keeps its own name.
    if (GetValue(nRow, COL_NAME_FOLLOWS) == QLatin1String("1") && pTrack->GetProgram() < 128) {
        std::string gmName;
        std::string gmShort;
        if (QV::LoadSplitResourceString(pTrack->GetProgram(), gmName, gmShort)) {
            name = gmName;
            abbreviation = gmShort;
        }
    }
    SetValue(nRow, COL_STAFF, ShownName(name), true);
    SetValue(nRow, COL_ABBR, ShownName(abbreviation), true);
    SetValue(nRow, COL_HIDE, pStaff->IsHidden() ? QStringLiteral("1") : QStringLiteral("0"));
    SetValue(nRow, COL_MUTE, pStaff->IsPlay() ? QStringLiteral("0") : QStringLiteral("1"));
    bool bExists = false;
    // A controller that changes during the track has no single value to show, so the cell reads
    // "Var". ParseControllerCell gives -1 for that text, so leaving the cell unchanged does not
    // flatten the track.
    bool bConstant = true;
    const int nVolume = pTrack->GetInitialVolume(&bExists, &bConstant);
    SetValue(nRow, COL_VOL, bConstant ? QString::number(nVolume) : QStringLiteral("Var"));
    // Set again so that the answer for the volume does not carry over to the pan.
    bConstant = true;
    const int nPan = pTrack->GetInitialPan(&bExists, &bConstant);
    SetValue(nRow, COL_PAN, bConstant ? QString::number(nPan) : QStringLiteral("Var"));
    SetValue(nRow, COL_CHANNEL, ChannelText(pTrack->GetChannel()));
    bool bKnown = false;
    QV::CMidiDevice* pDevice = DeviceOf(pTrack, bKnown);
    SetValue(nRow, COL_DEVICE,
             ShownName((bKnown ? std::string() : std::string("(invalid) ")) +
                       pTrack->GetDeviceName()),
             true);
    // What cannot be looked up is shown by number: an unknown bank as its value in brackets, an
    // unknown program counted from 1, so program 4 reads "Program 5". Without a bank the program
    // is not searched for at all.
    const QV::CMidiBank* pBank = pDevice != nullptr ? pDevice->FindBank(pTrack->GetBank()) : nullptr;
    std::string bank;
    if (pBank != nullptr)
        pBank->FormatBankValue(bank, TRUE, FALSE, FALSE);
    else
        bank = "(" + std::to_string(pTrack->GetBank()) + ")";
    SetValue(nRow, COL_BANK, ShownName(bank), true);
    const QV::CMidiProgram* pProgram =
        pBank != nullptr ? pBank->FindProgram(pTrack->GetProgram()) : nullptr;
    const std::string instrument = pProgram != nullptr
                                       ? pProgram->GetName()
                                       : "Program " + std::to_string(pTrack->GetProgram() + 1);
    SetValue(nRow, COL_INSTRUMENT, ShownName(instrument), true);
}

// A new row starts with its name following the instrument. As in Initialize, styles, flag and key
// come before the values. The cell is selected last, when the row is complete, because the move
// can call m_onRowChanged.
void CTrackGridCtl::InsertStaffRow(int nRow, QV::CStaffDescription* pStaff) {
    InsertRows(nRow, 1);
    SetRowStyles(nRow);
    SetValue(nRow, COL_NAME_FOLLOWS, QStringLiteral("1"));
    SetValue(nRow, COL_KEY, KeyOf(pStaff));
    FillRow(nRow, pStaff);
    ColourChannels();
    SetCurrentCell(nRow, COL_STAFF);
}

void CTrackGridCtl::RemoveStaffRow(int nRow) {
    if (nRow < 1 || nRow > GetRowCount())
        return;
    // Worked out before the removal, while the row count still includes this row.
    const bool bLastAndCurrent = nRow == GetRowCount() && nRow == m_nCurrentRow;
    // The view's own moves of the current cell while the row goes are not the user's.
    const bool bWasFilling = m_bFilling;
    m_bFilling = true;
    RemoveRows(nRow, nRow);
    // Removing the last row while it is current moves the selection up: row 3 of 3 becomes row 2.
    if (bLastAndCurrent)
        m_nCurrentRow = nRow - 1;
    // An emptied grid needs the lower limit 0, as clamp requires its limits in order; the current
    // row is then 0, meaning none. m_bFilling is still on, so m_onRowChanged is not called for the
    // new row.
    m_nCurrentRow = std::clamp(m_nCurrentRow, GetRowCount() > 0 ? 1 : 0, GetRowCount());
    ColourChannels();
    if (m_nCurrentRow >= 1)
        SetCurrentCell(m_nCurrentRow, COL_STAFF);
    m_bFilling = bWasFilling;
}

// Does nothing unless both rows exist. The selection goes along to the new place.
void CTrackGridCtl::MoveStaffRow(int nFrom, int nTo) {
    if (nFrom < 1 || nFrom > GetRowCount() || nTo < 1 || nTo > GetRowCount())
        return;
    MoveRow(nFrom, nTo);
    SetCurrentCell(nTo, COL_STAFF);
}

// Changes the cell, not the track; an empty text leaves the cell as it is.
void CTrackGridCtl::SetNameCell(int nRow, const std::string& text) {
    if (!text.empty())
        SetValue(nRow, COL_STAFF, ShownName(text), true);
}

void CTrackGridCtl::SetAbbreviationCell(int nRow, const std::string& text) {
    if (!text.empty())
        SetValue(nRow, COL_ABBR, ShownName(text), true);
}

// The colours are taken from the tracks and not from the cells, so the track must already have the
// new channel when this is called.
void CTrackGridCtl::SetChannelCell(int nRow, int nChannel) {
    SetValue(nRow, COL_CHANNEL, ChannelText(nChannel));
    ColourChannels();
}

// Colours the channel cells of all rows, because one change can start or end a clash in another
// row. The three lists run in parallel; rows without a staff are left out, and rows keeps the way
// back to the grid.
void CTrackGridCtl::ColourChannels() {
    std::vector<int> channels;
    std::vector<bool> plays;
    std::vector<int> rows;
    for (int r = 1; r <= GetRowCount(); ++r) {
        QV::CStaffDescription* pStaff = GetStaffOfRow(r);
        if (pStaff == nullptr)
            continue;
        channels.push_back(pStaff->GetTrack()->GetChannel());
        plays.push_back(pStaff->IsPlay());
        rows.push_back(r);
    }
    const std::vector<bool> clashes = dialogs::ChannelClashes(channels, plays);
    for (size_t i = 0; i < rows.size(); ++i)
        SetInterior(rows[i], COL_CHANNEL, clashes[i] ? kClash : kWhite);
}

// Writes eleven widths separated by commas, the form Initialize expects, in the order of
// kTrackGridStoredOrder.
void CTrackGridCtl::SaveColumnWidths() {
    std::string text;
    for (int i = 0; i < 11; ++i) {
        if (i > 0)
            text += ",";
        text += std::to_string(GetColWidth(dialogs::kTrackGridStoredOrder[i]));
    }
    GetShellSettings().WriteProfileString("Window State", "TrackSetupCols", text);
}

void CTrackGridCtl::SetProportionalColumnWidths(int nWidth) {
    for (int c = 0; c <= COL_NAME_FOLLOWS; ++c) {
        if (c == COL_NAME_FOLLOWS)
            continue;
        // Multiplying before dividing keeps the integer division from losing the share.
        SetColWidth(c, std::max(kMinimumWidth,
                                nWidth * dialogs::TrackGridWeight(c) / dialogs::kTrackGridWeightSum));
    }
}

// ---- hooks

void CTrackGridCtl::OnCurrentCellChanged(int nRow, int) {
    // Moving to another column in the same row is no change of staff.
    if (m_bFilling || nRow == m_nCurrentRow)
        return;
    // Set before the callback, so that GetCurrentStaffTrack already answers for the new row there.
    m_nCurrentRow = nRow;
    if (m_onRowChanged)
        m_onRowChanged(nRow);
}

// Typing a name ends the following at once; otherwise the next FillRow would show the instrument's
// name over the user's.
void CTrackGridCtl::OnEditChanged(int nRow, int nCol, const QString&) {
    if (nCol == COL_STAFF || nCol == COL_ABBR)
        SetValue(nRow, COL_NAME_FOLLOWS, QStringLiteral("0"));
}

// Names are written only if they differ, which avoids undo entries for edits that changed nothing.
// Volume and pan answer false after FillRow has put the track's actual value into the cell, so
// typed text such as "200" does not stay there.
bool CTrackGridCtl::OnEndEditing(int nRow, int nCol, const QString& text) {
    QV::CStaffDescription* pStaff = GetStaffOfRow(nRow);
    if (pStaff == nullptr)
        return true;
    QV::CTrack* pTrack = pStaff->GetTrack();
    switch (nCol) {
    case COL_STAFF:
        if (TypedName(text) != pTrack->GetName())
            pTrack->SetName(m_pUndo, TypedName(text));
        return true;
    case COL_ABBR:
        if (TypedName(text) != pTrack->GetShortName())
            pTrack->SetShortName(m_pUndo, TypedName(text));
        return true;
    case COL_VOL:
    case COL_PAN: {
        const int n = dialogs::ParseControllerCell(text.toStdString());
        if (n >= 0 && pTrack->GetEventStream() != nullptr) {
            // MIDI controller 7 is volume and 10 is pan. The value is set from the start to the
            // end of the song, so a cell that read "Var" becomes one number.
            pTrack->GetEventStream()->SetControllerInRange(
                m_pUndo, nCol == COL_VOL ? 7 : 10, n, 0, m_pSong->GetConductor()->GetTotalTicks(),
                480);
        }
        FillRow(nRow, pStaff);
        return false;
    }
    default:
        return true;
    }
}

void CTrackGridCtl::OnCheckToggled(int nRow, int nCol, bool bChecked) {
    if (m_bFilling)
        return;
    QV::CStaffDescription* pStaff = GetStaffOfRow(nRow);
    if (pStaff == nullptr)
        return;
    if (nCol == COL_HIDE) {
        pStaff->SetHidden(m_pUndo, bChecked);
    } else if (nCol == COL_MUTE) {
        // The track's muting follows the staves' play flags.
        pStaff->SetPlay(m_pUndo, !bChecked);
        if (m_pArrangement != nullptr)
            m_pArrangement->UpdateTrackMuting(m_pUndo);
        ColourChannels();
    }
}

void CTrackGridCtl::OnListChosen(int nRow, int nCol, const QString& text) {
    if (m_bFilling || nCol != COL_CHANNEL)
        return;
    QV::CStaffDescription* pStaff = GetStaffOfRow(nRow);
    if (pStaff == nullptr)
        return;
    // The reverse of ChannelText: "Auto" is 16, and "5" is stored as 4.
    const int nChannel = text == QLatin1String("Auto") ? 16 : text.toInt() - 1;
    pStaff->GetTrack()->SetChannel(m_pUndo, nChannel);
    ColourChannels();
    FillRow(nRow, pStaff);
}

// m_runDialog can take the place of exec. The dialog's fields may then not have been saved into
// its members, so an IDOK is followed by a saving exchange here, and a failed one counts as
// Cancel.
int CTrackGridCtl::RunDialog(QDialog& dialog) {
    if (m_runDialog) {
        auto* pDialog = dynamic_cast<CDialog*>(&dialog);
        const int nAnswer = m_runDialog(dialog);
        if (nAnswer == IDOK && pDialog != nullptr && !pDialog->UpdateData(TRUE))
            return IDCANCEL;
        return nAnswer;
    }
    return dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Assigns one setting to all staves at once. A cancelled dialog returns before anything is
// changed; the cases that change something break out to the common refresh at the end. The Bank
// header only tells the user to go to Device.
void CTrackGridCtl::OnHeaderClicked(int nCol) {
    const std::vector<QV::CStaffDescription*> staves = Staves();
    switch (nCol) {
    case COL_HIDE: {
        CAssignHideAllTracksDlg dialog(this);
        if (RunDialog(dialog) != IDOK)
            return;
        for (QV::CStaffDescription* pStaff : staves)
            pStaff->SetHidden(m_pUndo, dialog.m_bValue != FALSE);
        break;
    }
    case COL_MUTE: {
        CAssignMuteAllTracksDlg dialog(this);
        if (RunDialog(dialog) != IDOK)
            return;
        for (QV::CStaffDescription* pStaff : staves)
            pStaff->SetPlay(m_pUndo, dialog.m_bValue == FALSE);
        // Once, after all play flags are set, since the tracks' muting is derived from them.
        m_pArrangement->UpdateTrackMuting(m_pUndo);
        break;
    }
    case COL_VOL:
    case COL_PAN: {
        CAssignVolumeAllTracksDlg volume(this);
        CAssignPanAllTracksDlg pan(this);
        // Volume and pan have the same kind of dialog, so a reference picks one and the code below
        // serves both; the other is never run.
        CAssignValueAllTracksDlg& dialog = nCol == COL_VOL
                                               ? static_cast<CAssignValueAllTracksDlg&>(volume)
                                               : static_cast<CAssignValueAllTracksDlg&>(pan);
        if (RunDialog(dialog) != IDOK)
            return;
        for (QV::CStaffDescription* pStaff : staves) {
            if (nCol == COL_VOL)
                pStaff->GetTrack()->SetInitialVolume(m_pUndo, dialog.m_nValue);
            else
                pStaff->GetTrack()->SetInitialPan(m_pUndo, dialog.m_nValue);
        }
        break;
    }
    case COL_CHANNEL: {
        CAssignChannelAllTracksDlg dialog(this);
        if (RunDialog(dialog) != IDOK)
            return;
        std::vector<int> channels;
        for (QV::CStaffDescription* pStaff : staves)
            channels.push_back(pStaff->GetTrack()->GetChannel());
        std::vector<int> assigned;
        // Method 0 sets the tracks to Auto: channels 0, 9, 4 become 16, 9, 16 when the drums are
        // kept. The other method numbers them in sequence.
        if (dialog.m_nMethod == 0) {
            for (int channel : channels)
                assigned.push_back(dialog.m_bKeepDrums && channel == 9 ? 9 : 16);
        } else {
            assigned = dialogs::SequentialChannels(channels, dialog.m_bKeepDrums != FALSE);
        }
        // assigned and channels run parallel to staves; tracks that already have their channel are
        // skipped and so add nothing to the undo step.
        for (size_t i = 0; i < staves.size(); ++i) {
            if (assigned[i] != channels[i])
                staves[i]->GetTrack()->SetChannel(m_pUndo, assigned[i]);
        }
        break;
    }
    case COL_DEVICE: {
        CDeviceAllTracksDlg dialog(m_pConfig, this);
        if (RunDialog(dialog) != IDOK)
            return;
        QV::CMidiDevice* pDevice =
            m_pManager != nullptr ? m_pManager->FindDeviceByName(dialog.m_strDevice) : nullptr;
        const QV::CMidiBank* pBank =
            pDevice != nullptr ? pDevice->FindBankByName(dialog.m_strBank) : nullptr;
        // An unknown bank name falls back to bank 0. If the device itself is not found, the tracks
        // still get its name, but their bank and program stay. Otherwise each track keeps its
        // program number in the new bank.
        const int nBank = pBank != nullptr ? pBank->m_nBankValue : 0;
        for (QV::CStaffDescription* pStaff : staves) {
            QV::CTrack* pTrack = pStaff->GetTrack();
            pTrack->SetDeviceName(m_pUndo, dialog.m_strDevice);
            if (pDevice != nullptr)
                pTrack->SetProgram(m_pUndo, pDevice, nBank, pTrack->GetProgram(), true);
        }
        break;
    }
    case COL_BANK:
    {
        const std::string text = "Click the  Device column header to assign the same device "
                                 "and bank to all staves.";
        if (CDialog::s_warningHook)
            CDialog::s_warningHook(text);
        else
            GetUserMessages().MessageBox(text, MB_OK);
        return;
    }
    default:
        return;
    }
    // Reads the rows back from the tracks, because a new device also changes the bank and
    // instrument texts, not just the clicked column.
    for (int r = 1; r <= GetRowCount(); ++r)
        FillRow(r, GetStaffOfRow(r));
    ColourChannels();
    if (m_onStavesChanged)
        m_onStavesChanged();
}
