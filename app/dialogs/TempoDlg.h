// Set Tempo in Region: the modeless tempo panel that the main toolbar opens. It sets one
// tempo over the range, or a gradual change from an initial to an ending tempo, in beats
// per minute of the toolbar's beat unit. The number fields and the two sliders (on a
// square-root scale) work together; while the song plays, the initial tempo changes the
// playback's speed at once.
//
// The panel writes into the song only when it applies (OK), each time inside an undo step
// "Set Tempo" of its own that is closed again at once, so that edits made while the panel
// stays open are never part of it. Cancel takes back only the step the panel wrote, and
// only while it is still the newest one: an edit made after it is never undone with it.
//
// Audition Tempo writes the tempo and plays the song from the selection with the metronome
// heard, the panel the playback's owner; a second press stops it. The metronome goes back
// to how it was when the audition ends.
#pragma once

#include "app/dialogs/RangeDlg.h"
#include "platform/ui/UiTypes.h"

#include <QPointer>

#include <memory>

class CMainFrame;
class CMainToolBar;
class CMusicPreview;
class CQLView;
class CUndoTransaction;
class CWnd;
class QCloseEvent;
class QSlider;

class CTempoDlg : public CRangeDlg {
public:
    enum {
        IDD = 136,
        IDC_INITIAL = 1004,
        IDC_ENDING = 1005,
        IDC_INITIAL_NOTE = 1357,
        IDC_ENDING_NOTE = 1358,
        IDC_INITIAL_SLIDER = 1364,
        IDC_ENDING_SLIDER = 1365,
        IDC_SAME = 1502,
        IDC_AUDITION = 1261,
    };
    static constexpr int kMinTempo = 10;
    static constexpr int kMaxTempo = 500;
    // The grid of a gradual change, in ticks.
    static constexpr int kRampStep = 30;
    // The kind of the panel's undo steps (the toolbar's command).
    static constexpr int kStepKind = 33887;

    // The toolbar may be null (the beat unit is then a quarter note).
    CTempoDlg(CMainToolBar* pToolBar, QV::CSong* pSong, const QV::CLocation& from,
              const QV::CLocation& to, QWidget* pParent = nullptr);
    ~CTempoDlg() override;

    // The sliders' square-root scale, truncated toward zero.
    static int TempoToSlider(int nTempo);
    static int SliderToTempo(int nPosition);

    // Both tempos from the song's tempo at the two locations, in the toolbar's beat unit.
    void UpdateFromSong();
    // A slider's action (QAbstractSlider::SliderAction) with the slider's position.
    void OnSliderAction(bool bEnding, int nAction, int nPosition);
    // A tempo field was edited.
    void OnTempoEdited(bool bEnding);
    // Writes the tempo into the song as one undo step; FALSE (nothing written) when a
    // check failed.
    BOOL Apply();

    void DoDataExchange(CDataExchange& dx) override;
    void OnOK() override;
    void OnCancel() override;
    // The song is going away: the panel closes without touching it.
    void Abandon();

    // The score view the panel works for; when the song plays already, its playback is
    // the panel's to stop.
    void AttachView(CQLView* pView);
    // Audition Tempo: applies, then plays from the selection with the metronome, or stops
    // the audition that plays.
    void OnAudition();
    // The view's playback that the panel owns has ended.
    void OnOwnedPlaybackEnded();
    CQLView* GetPlayingView() const { return m_pPlayingView; }
    // The window that owns the auditions (it hears their end).
    HWND GetOwnerHandle() const;

    QSlider* Slider(bool bEnding) const { return bEnding ? m_pEndingSlider : m_pInitialSlider; }
    CMusicPreview* NotePreview() const { return m_pNote; }

    int m_nInitialTempo = 120;
    int m_nEndingTempo = 120;
    // The two tempos as the panel first showed them.
    int m_nShownInitial = 120;
    int m_nShownEnding = 120;
    // 0: the ending tempo is the initial; 1: it differs (a gradual change).
    int m_nKind = 0;
    // The beat unit in ticks (480 a quarter note).
    int m_nBeatUnit = 480;
    // Microseconds per quarter note, worked out by each saving exchange.
    int m_nInitialMicros = 500000;
    int m_nEndingMicros = 500000;
    bool m_bCommitted = false;

protected:
    // The close box: the audition stops and the panel cancels.
    void closeEvent(QCloseEvent* event) override;

private:
    int ReadBeatUnit() const;
    // The playing view is no longer the panel's: it owns the playback no more, the
    // playback stops when asked, and a metronome switched on for it goes off again.
    void ReleasePlayingView(bool bStop);
    void RestoreMetronome();
    // Whether the newest undo step is the one the last Apply wrote.
    bool OwnStepIsNewest() const;
    void LiveChange();
    void WriteTempo(int nFromTick, int nToTick);

    CMainToolBar* m_pToolBar;
    // The lower bound of the tempo check; lowered while a number is being typed.
    int m_nLowerBound = kMinTempo;
    // The undo step the last Apply wrote, while it may still be the newest.
    CUndoTransaction* m_pApplied = nullptr;
    bool m_bMovingSliders = false;
    QSlider* m_pInitialSlider = nullptr;
    QSlider* m_pEndingSlider = nullptr;
    CMusicPreview* m_pNote = nullptr;
    QPointer<CQLView> m_pView;
    // The view whose playback the panel started or found running.
    QPointer<CQLView> m_pPlayingView;
    // Whether the metronome was heard during playback before an audition switched it on.
    BOOL m_bMetronomeWasAudible = TRUE;
    std::unique_ptr<CWnd> m_pMailbox;
};
