// The staff setup grid: one row per staff of the staff arrangement being edited (hidden
// staves included, the conductor's excluded) with its names, visibility, muting, initial
// volume and pan, channel, device, bank and instrument. Simple values are edited in the
// cells; device, bank and program are shown grey and edited by the owning dialog. Every
// change goes to the song at once through its undoable setters, inside the command the
// caller opened. Channels used by two or more playing staves show yellow. A click on a
// column header gives one value to every staff through the assignment dialogs.
#pragma once

#include "platform/ui/GridWnd.h"

#include <functional>
#include <string>
#include <vector>

class CUndoManager;

namespace QV {
class CMidiBank;
class CMidiDevice;
class CMidiDeviceConfig;
class CMidiDeviceConfigManager;
class CSong;
class CStaffArrangement;
class CStaffDescription;
class CTrack;
} // namespace QV

namespace dialogs {
// The channel cells that show the clash colour: a channel (0 to 15; 16 is "Auto") used by
// two or more playing staves. One answer per staff, in order.
std::vector<bool> ChannelClashes(const std::vector<int>& channels, const std::vector<bool>& plays);
// Sequential channel assignment in row order: 0, 1, 2, ... back to 0 after 15; with
// bKeepDrums, staves on channel 9 keep it and the others skip it. Answers the new channels.
std::vector<int> SequentialChannels(const std::vector<int>& channels, bool bKeepDrums);
// A typed volume or pan: -1 when it changes nothing ("var" in any case, not a number, a
// negative number), else the number with 127 at most.
int ParseControllerCell(const std::string& text);
// The weights of the columns 0 to 12 (their sum is 643) and the order of the stored widths
// (Device before Channel).
int TrackGridWeight(int nCol);
inline constexpr int kTrackGridWeightSum = 643;
extern const int kTrackGridStoredOrder[11];
} // namespace dialogs

class CTrackGridCtl : public CGridWnd {
public:
    enum {
        COL_STAFF = 1,
        COL_ABBR,
        COL_HIDE,
        COL_MUTE,
        COL_VOL,
        COL_PAN,
        COL_CHANNEL,
        COL_DEVICE,
        COL_BANK,
        COL_INSTRUMENT,
        COL_NAME_FOLLOWS,
        COL_KEY,
        kColumns = COL_KEY,
    };

    CTrackGridCtl(CUndoManager* pUndo, QV::CSong* pSong, QV::CMidiDeviceConfigManager* pManager,
                  QV::CMidiDeviceConfig* pConfig, QWidget* pParent = nullptr);

    // Given before set-up.
    void SetArrangement(QV::CStaffArrangement* pArrangement) { m_pArrangement = pArrangement; }
    void SetCurrentTrack(QV::CTrack* pTrack) { m_pCurrentTrack = pTrack; }

    // Rows, styles, widths (from "TrackSetupCols" when the profile has it, else by
    // weight), values and the clash colours; selects the current track's row.
    void Initialize();

    QV::CStaffDescription* GetStaffOfRow(int nRow) const;
    QV::CTrack* GetCurrentStaffTrack() const;
    int GetCurrentRow() const { return m_nCurrentRow; }
    void FillRow(int nRow, QV::CStaffDescription* pStaff);
    void InsertStaffRow(int nRow, QV::CStaffDescription* pStaff);
    void RemoveStaffRow(int nRow);
    void MoveStaffRow(int nFrom, int nTo);
    void SetNameCell(int nRow, const std::string& text);
    void SetAbbreviationCell(int nRow, const std::string& text);
    void SetChannelCell(int nRow, int nChannel);
    void ColourChannels();
    void SaveColumnWidths();
    void SetProportionalColumnWidths(int nWidth);

    // The owner's notice that the current row changed (the dialog's row change).
    std::function<void(int nRow)> m_onRowChanged;
    // The owner's notice that a header command changed every staff: the current row's
    // staff is to be shown again.
    std::function<void()> m_onStavesChanged;
    // The header commands' dialogs, for tests: given, they answer instead of the dialog
    // (IDOK or IDCANCEL) after filling in its values.
    std::function<int(QDialog& dialog)> m_runDialog;

    void OnCurrentCellChanged(int nRow, int nCol) override;
    void OnEditChanged(int nRow, int nCol, const QString& text) override;
    bool OnEndEditing(int nRow, int nCol, const QString& text) override;
    void OnCheckToggled(int nRow, int nCol, bool bChecked) override;
    void OnListChosen(int nRow, int nCol, const QString& text) override;
    void OnHeaderClicked(int nCol) override;

private:
    void SetRowStyles(int nRow);
    void FillValues(int nRow, QV::CStaffDescription* pStaff);
    int RunDialog(QDialog& dialog);
    QV::CMidiDevice* DeviceOf(const QV::CTrack* pTrack, bool& bKnown) const;
    std::vector<QV::CStaffDescription*> Staves() const;

    CUndoManager* m_pUndo;
    QV::CSong* m_pSong;
    QV::CMidiDeviceConfigManager* m_pManager;
    QV::CMidiDeviceConfig* m_pConfig;
    QV::CStaffArrangement* m_pArrangement = nullptr;
    QV::CTrack* m_pCurrentTrack = nullptr;
    int m_nCurrentRow = 0;
    bool m_bFilling = false;
};
