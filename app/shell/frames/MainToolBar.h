// The main toolbar's playback values: the temporary tempo adjustment in percent and the
// playback volume with its slider's position. The toolbar's buttons and controls come with
// a later part of the program; the values, their steps and their limits stand here, and
// the score view and its commands read and step them.
#pragma once

#include "platform/core/Types.h"

class CMainFrame;

class CMainToolBar {
public:
    static constexpr int kMinTempoPercent = 10;
    static constexpr int kMaxTempoPercent = 300;
    // The slider's range is narrower than the volume's steps, which reach 0 and 100.
    static constexpr int kMinSliderPos = 10;
    static constexpr int kMaxSliderPos = 90;
    static constexpr int kDefaultVolume = 50;

    // The steps: 0 up (faster, louder), 1 down, 2 back to the default.
    enum { kStepUp = 0, kStepDown = 1, kStepReset = 2 };

    explicit CMainToolBar(CMainFrame* pFrame) : m_pFrame(pFrame) {}

    int GetTempoPercent() const { return m_nTempoPercent; }
    // One percent faster or slower, or 100.
    void StepTempoPercent(int nStep);
    // Keeps the percent within 10..300; while the song plays the controller's tempo scale
    // becomes 100 / percent.
    void SetTempoPercent(int nPercent);

    int GetVolume() const { return m_nVolume; }
    // Two percent louder (at most 100) or softer (at least 0), or 50; the slider follows
    // within its range and the active score view plays at the new volume.
    void StepVolume(int nStep);
    int GetVolumeSliderPos() const { return m_nSliderPos; }

private:
    CMainFrame* m_pFrame;
    int m_nTempoPercent = 100;
    int m_nVolume = kDefaultVolume;
    int m_nSliderPos = kDefaultVolume;
};
