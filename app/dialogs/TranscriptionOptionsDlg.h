// How MIDI notes are written as notation: the default transcription options kept in the
// settings (used for every MIDI file opened afterwards), and the staves of the open song to
// transcribe again with options of their own. Both dialogs show the same option controls.
#pragma once

#include "app/shell/help/DialogWithHelp.h"
#include "engine/transcribe/TranscriptionOptions.h"

#include <string>
#include <vector>

class CQLAppSettings;
class QButtonGroup;
class QComboBox;
class QLabel;
class QListWidget;

namespace QV {
class CStaffArrangement;
class CTrack;
} // namespace QV

namespace dialogs {
// The smallest rest kept, as the radio choice: 480, 240 and 120 ticks are choices 0 to 2,
// any other value 3 ("Do Not Remove Rests"); and back (3 is the keep-all value).
int RestChoiceOfTicks(int nTicks);
int TicksOfRestChoice(int nChoice);
} // namespace dialogs

// The option controls both dialogs share, with their values.
class CTranscriptionOptionControls {
public:
    enum {
        IDC_RHYTHM_STYLE = 1826,
        IDC_STYLE_DESCRIPTION = 1827,
        IDC_VOICES = 1410,
        IDC_REMOVE_OVERLAPS = 1414,
        IDC_SMALLEST_REST = 1413,
        IDC_GRACE_NOTES = 1545,
        IDC_TRILLS = 1516,
        IDC_TREMOLOS = 1546,
    };
    // Makes the controls in the dialog and adds them to its layout.
    void Create(CDialog* pDialog, class QBoxLayout* pLayout);
    // The style names, the stored style selected (the first when none matches), and the
    // switches from the application's current values.
    void Load(const CQLAppSettings& settings);
    void Exchange(CDataExchange& dx);
    // The values into an options object (the style by name).
    void Fill(QV::CTranscriptionOptions& options) const;
    // The values as the application's defaults (written to the settings).
    void Store(CQLAppSettings& settings) const;
    void ShowDescription();
    std::string GetStyleName() const;

    BOOL m_bRemoveOverlaps = TRUE;
    BOOL m_bGraceNotes = TRUE;
    BOOL m_bTrills = TRUE;
    BOOL m_bTremolos = TRUE;
    int m_nVoices = 0;     // 0 one voice, 1 split voices
    int m_nRestChoice = 3; // 0 quarter, 1 eighth, 2 sixteenth, 3 keep every rest

    // The two radio groups (their buttons by index; the first button has the group's id).
    QButtonGroup* Voices() const { return m_pVoices; }
    QButtonGroup* RestChoice() const { return m_pRest; }

private:
    QButtonGroup* m_pVoices = nullptr;
    QButtonGroup* m_pRest = nullptr;
    QComboBox* m_pStyle = nullptr;
    QLabel* m_pDescription = nullptr;
};

class CTranscriptionOptionsDlg : public CDialogWithHelp {
public:
    enum { IDD = 1803 };
    explicit CTranscriptionOptionsDlg(QWidget* pParent = nullptr);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;
    void OnOK() override;
    CTranscriptionOptionControls& Controls() { return m_controls; }

private:
    CTranscriptionOptionControls m_controls;
};

class CReTranscribeDlg : public CDialogWithHelp {
public:
    enum {
        IDD = 482,
        IDC_STAVES = 1103,
        IDC_SELECT_ALL = 1278,
        IDC_UNSELECT_ALL = 1279,
        IDC_SET_AS_DEFAULT = 1416,
    };
    CReTranscribeDlg(QV::CStaffArrangement* pArrangement, QV::CTrack* pFrom, QV::CTrack* pTo,
                     QWidget* pParent = nullptr);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;
    void OnOK() override;
    void OnSetAsDefault();
    void SelectAll(bool bSelect);
    CTranscriptionOptionControls& Controls() { return m_controls; }
    QListWidget* Staves() const { return m_pList; }

    // After OK: the chosen tracks in list order and the options.
    std::vector<QV::CTrack*> m_tracks;
    QV::CTranscriptionOptions m_options;

private:
    QV::CStaffArrangement* m_pArrangement;
    QV::CTrack* m_pFrom;
    QV::CTrack* m_pTo;
    CTranscriptionOptionControls m_controls;
    QListWidget* m_pList;
};
