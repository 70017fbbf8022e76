// "Metronome Setup": a modeless dialog over the metronome settings of the current MIDI
// device configuration: the computer's beep or a MIDI device and channel, the percussion
// sound and loudness of the down, primary and secondary beat, the click's length, and
// whether the metronome is heard by default during playback and recording. Audition plays
// with the settings on trial (the score view from its selection, or the test song);
// Cancel puts the settings of the opening back. One such dialog is open at a time.
#pragma once

#include "app/shell/help/DialogWithHelp.h"
#include "app/view/QLView.h"

#include <QPointer>

#include <memory>

class CWnd;
class QComboBox;
class QPushButton;

namespace QV {
class CMidiDevice;
class CMidiDeviceConfig;
} // namespace QV

// The configuration's metronome settings.
struct CMetronomeSettings {
    BOOL bBeep = TRUE;
    QV::CMidiDevice* pDevice = nullptr;
    int nChannel = 9; // 0..15, 16 automatic
    int nDownPitch = 76;
    int nPrimaryPitch = 37;
    int nSecondaryPitch = 44;
    int nDownLoudness = 108;
    int nPrimaryLoudness = 76;
    int nSecondaryLoudness = 76;
    int nLength = 10; // ticks

    static CMetronomeSettings Of(const QV::CMidiDeviceConfig* pConfig);
    void ApplyTo(QV::CMidiDeviceConfig* pConfig) const;
    bool operator==(const CMetronomeSettings&) const = default;
};

class CMetronomeDlg : public CDialogWithHelp {
public:
    enum {
        IDD = 290,
        IDC_BEEP = 1256,
        IDC_MIDI_DEVICE = 1257,
        IDC_DEVICE = 1260,
        IDC_CHANNEL = 1258,
        IDC_LENGTH = 1259,
        IDC_DOWN_PITCH = 1370,
        IDC_PRIMARY_PITCH = 1372,
        IDC_SECONDARY_PITCH = 1371,
        IDC_DOWN_LOUDNESS = 1185,
        IDC_PRIMARY_LOUDNESS = 1189,
        IDC_SECONDARY_LOUDNESS = 1186,
        IDC_ON_DURING_PLAYBACK = 1515,
        IDC_ON_DURING_RECORDING = 1516,
        IDC_AUDITION = 1261,
    };

    CMetronomeDlg(QV::CMidiDeviceConfig* pConfig, CQLView* pView, QWidget* pParent = nullptr);
    ~CMetronomeDlg() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;
    void OnOK() override;
    void OnCancel() override;
    void OnAudition();
    // WM_OWNED_PLAYBACK_ENDED.
    void OnAuditionEnded();

    // The one open dialog, brought forward, or a new one placed at the bottom right of the
    // main frame and shown; nothing for a score view that plays.
    static void Open(CQLView* pView);
    static CMetronomeDlg* GetOpen() { return s_pOpen.data(); }
    // Before the configuration window frees configurations or devices (a restore, an
    // initialisation, deleting the configuration or a device): the open dialog ends its
    // audition, puts the settings of its opening back, lets go of the configuration and
    // closes, as Cancel does.
    static void CloseOpen();

    // The working values; the defaults of the two checks.
    int m_nSource = 0; // 0 beep, 1 MIDI device
    CMetronomeSettings m_settings;
    BOOL m_bOnDuringPlayback = TRUE;
    BOOL m_bOnDuringRecording = TRUE;

    QPushButton* AuditionButton() const { return m_pAudition; }
    QComboBox* ChannelCombo() const { return m_pChannel; }
    QComboBox* PitchCombo(int nBeat) const { return m_pPitches[nBeat]; }
    CQLView* PlayingView() const { return m_pPlaying.data(); }
    void* MessageWindow() const;

protected:
    // The close box: the audition ends first, then the dialog cancels.
    void closeEvent(QCloseEvent* pEvent) override;

private:
    void Apply() const;
    void Restore() const;
    void ReleasePlayingView();
    void StopAudition();
    void Finish(int nResult);

    QV::CMidiDeviceConfig* m_pConfig;
    QPointer<CQLView> m_pView;
    CMetronomeSettings m_restore;
    BOOL m_bMetronomeBeforeAudition = TRUE;
    QPointer<CQLView> m_pPlaying;
    QComboBox* m_pDevice = nullptr;
    QComboBox* m_pChannel = nullptr;
    QComboBox* m_pPitches[3] = {};
    QPushButton* m_pAudition = nullptr;
    std::unique_ptr<CWnd> m_pMailbox;
    bool m_bModeless = false;

    static QPointer<CMetronomeDlg> s_pOpen;
};

// The metronome setup for the commands of the frame and the score view.
void InstallMetronomeSetup();
