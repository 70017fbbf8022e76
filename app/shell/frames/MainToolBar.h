// The main toolbar: the transport and mode buttons, the metronome switch, the tempo display
// with its beat-unit picture, the temporary tempo adjustment in percent, the playback volume
// slider, the zoom buttons, the display buttons and the palette button, in one row docked
// at the top of the main frame. The bar owns the tempo percent, the volume, the tempo
// display and the buttons' states; its buttons send their commands through the frame.
#pragma once

#include "engine/song/music/Location.h"
#include "platform/core/Types.h"

#include <cstdint>
#include <functional>
#include <string>

class CDocument;
class CMainFrame;
class CView;
class CCustomSliderCtrl;
class QLabel;
class QSpinBox;
class QToolBar;
class QToolButton;
class QWidget;

namespace QV {
class CSong;
} // namespace QV

class CMainToolBar {
public:
    static constexpr int kMinTempoPercent = 10;
    static constexpr int kMaxTempoPercent = 300;
    // The slider's range is narrower than the volume's steps, which reach 0 and 100.
    static constexpr int kMinSliderPos = 10;
    static constexpr int kMaxSliderPos = 90;
    static constexpr int kDefaultVolume = 50;
    // The beat unit that the idle pass sets from the meter.
    static constexpr int kAutomaticBeatUnit = 20004;

    // The steps: 0 up (faster, louder), 1 down, 2 back to the default.
    enum { kStepUp = 0, kStepDown = 1, kStepReset = 2 };

    // The controls' ids, which are also the commands their clicks send.
    enum : UINT {
        IDC_PLAY = 1001,
        IDC_ZOOM_IN = 1002,
        IDC_METRONOME = 1003,
        IDC_TEMPO_DISPLAY = 1004,
        IDC_ZOOM_OUT = 1005,
        IDC_PALETTE = 1006,
        IDC_TWO_HANDS = 1007,
        IDC_RECORD = 1008,
        IDC_TEMPO_SPIN = 1010,
        IDC_TEMPO_LABEL = 1011,
        IDC_TEMPO_PERCENT = 1012,
        IDC_STEP_TIME = 1014,
        IDC_GRAPH = 1015,
        IDC_BEAT_UNIT = 1042,
        IDC_VOLUME_LABEL = 1238,
        IDC_VELOCITY = 1485,
        IDC_ADD_MODE = 1777,
        IDC_SELECT_MODE = 1778,
        IDC_STOP = 1784,
        IDC_PIANO_ROLL = 1824,
        IDC_EQUALS = 1848,
        IDC_VOLUME = 1884,
        IDC_REWIND = 2001,
        IDC_FAST_FORWARD = 2002,
    };
    static constexpr UINT ID_TEMPO_DIALOG = 33887;
    static constexpr UINT ID_METRONOME_SETUP = 33886;
    static constexpr UINT ID_FIRST_PAGE = 42750;
    static constexpr UINT ID_LAST_PAGE = 42751;

    explicit CMainToolBar(CMainFrame* pFrame) : m_pFrame(pFrame) {}
    ~CMainToolBar();
    CMainToolBar(const CMainToolBar&) = delete;
    CMainToolBar& operator=(const CMainToolBar&) = delete;

    // Makes the bar's controls and docks the bar at the top of the frame. FALSE when the
    // bar cannot be made.
    BOOL Create();
    QToolBar* GetBar() const { return m_pBar; }
    // The control of an id, or null.
    QWidget* GetControl(UINT nID) const;

    int GetTempoPercent() const { return m_nTempoPercent; }
    // With bReadControls the spin's value is read first.
    int GetTempoPercent(BOOL bReadControls);
    int GetBpm(BOOL bReadControls);
    // The beat unit in ticks; 120 while it is automatic.
    int GetBeatUnitTicks() const;
    // One percent faster or slower, or 100.
    void StepTempoPercent(int nStep);
    // Keeps the percent within 10..300; while the song plays the controller's tempo scale
    // becomes 100 / percent.
    void SetTempoPercent(int nPercent);
    // The tempo display from the song's tempo at the location (nMsPerQuarter 0), or from
    // the milliseconds per quarter note given.
    void SetTempoFromSong(const QV::CLocation& location, int nMsPerQuarter);

    int GetVolume() const { return m_nVolume; }
    // Two percent louder (at most 100) or softer (at least 0), or 50; the slider follows
    // within its range and the active score view plays at the new volume.
    void StepVolume(int nStep);
    int GetVolumeSliderPos() const { return m_nSliderPos; }

    // The pressed look of the mode buttons: 0 select, 1 add, 2 step time.
    void ShowMouseMode(int nMode);
    void SetVelocityButton(BOOL bOn);
    void SetGraphButton(BOOL bOn);
    void SetRecordState(BOOL bOn) { m_bRecordState = bOn; }
    void SetMetronomeState(BOOL bOn) { m_bMetronomeState = bOn; }
    BOOL GetRecordState() const { return m_bRecordState; }
    BOOL GetMetronomeState() const { return m_bMetronomeState; }

    // The two-hands button and the tempo display for the active view's range start or
    // current location.
    void UpdatePositionDisplay();
    // The frame's idle pass: the buttons' states, the beat unit and the tempo display.
    void OnIdleUpdate();
    // The palette button's picture: the palette's for the select tool (42201) or none,
    // else the current tool's face (its label, drawn on a push button, pressed while the
    // detail palette shows).
    void DrawPaletteButton(UINT nToolCommand, BOOL bPaletteVisible, const std::string& toolLabel);
    UINT GetPaletteButtonCommand() const { return m_nPaletteCommand; }

    // The beat unit the display counts at a location: 480 without a song.
    int BeatUnitForLocation(const QV::CSong* pSong, const QV::CLocation& location) const;
    // The beat unit of a meter's denominator.
    int BeatUnitForMeter(int nDenominator) const;
    // Beats per minute, whole part: percent * 288,000,000 / (unit * microseconds per
    // quarter). 64-bit: at 300 percent the product passes 2^32.
    static int TempoDisplayValue(int nPercent, int nUnitTicks, int nMicrosPerQuarter);
    // The tempo display's text.
    std::string GetTempoDisplayText() const;
    int GetBeatUnit() const { return m_nBeatUnit; }

    // The tempo panel for the active score view's song and range (command 33887): opened
    // through the hook that the dialogs install, only with a song open.
    void OpenTempoPanel();
    BOOL CanOpenTempoPanel() const;
    static std::function<void(CMainToolBar& bar, CDocument* pDoc, CView* pView)> s_openTempoPanel;
    // The tempo panel for the given range of the active score view's song (the graph
    // tool's numeric value on the tempo graph); the panel applies the tempo itself.
    void SetTempoInRange(const QV::CLocation& start, const QV::CLocation& end);
    static std::function<void(CMainToolBar& bar, CDocument* pDoc, CView* pView,
                              const QV::CLocation& start, const QV::CLocation& end)>
        s_openTempoPanelForRange;

    // The tooltip of a control, empty for ids without one.
    static const char* GetToolTipText(UINT nID);

    // What the bar does with a key while it has the focus; TRUE when the key was used.
    BOOL OnBarKey(int nKey, BOOL bCtrl);
    // The slider's notifications: an action (as QAbstractSlider's), the release.
    void OnVolumeAction(int nAction, int nPosition);
    void OnVolumeReleased(int nPosition);
    void OnTempoSpinChanged(int nPercent);

private:
    void ShowTempoDisplay(const QV::CLocation& location);
    void WriteControls();
    void DrawBeatUnitPicture();
    CMainFrame* m_pFrame;
    QToolBar* m_pBar = nullptr;
    QSpinBox* m_pTempoSpin = nullptr;
    QLabel* m_pTempoDisplay = nullptr;
    QLabel* m_pBeatUnitPicture = nullptr;
    CCustomSliderCtrl* m_pSlider = nullptr;
    int m_nTempoPercent = 100;
    int m_nVolume = kDefaultVolume;
    int m_nSliderPos = kDefaultVolume;
    int m_nBeatUnit = kAutomaticBeatUnit;
    int m_nBpm = 120;
    int m_nShownUnit = 480;
    // The beat unit the picture shows (0 before the first).
    int m_nPictureUnit = 0;
    int m_nMouseMode = 0;
    UINT m_nPaletteCommand = 0;
    QV::CLocation m_lastTempoStart;
    QV::CLocation m_lastTempoEnd;
    BOOL m_bRecordState = FALSE;
    BOOL m_bMetronomeState = TRUE;
    BOOL m_bVelocity = FALSE;
    BOOL m_bGraph = FALSE;
};
