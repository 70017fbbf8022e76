// The new-song wizard: four pages asking for the number of measures, the meter and its beam
// grouping, the instrument or ensemble (a song template, or one staff set up from the MIDI
// device) and the key. The score document runs it on its new song (File > New) and builds
// the song from the answers; Cancel makes the new document fail.
#pragma once

#include "app/dialogs/KeySigDlg.h"
#include "app/dialogs/MeterDlg.h"

#include <QWizard>
#include <QWizardPage>

#include <functional>
#include <memory>
#include <string>

class QButtonGroup;
class QListWidget;
class CView;

namespace QV {
class CSong;
class CTrack;
} // namespace QV

// Page 1: the number of measures, 1 to 500.
class CNewSongWizardStep1 : public QWizardPage {
public:
    enum { IDD = 2020, IDC_MEASURES = 1283 };
    explicit CNewSongWizardStep1(QWidget* pParent = nullptr);
    bool validatePage() override;
    CDialog* Pane() const { return m_pPane; }
    int m_nMeasures = 16;

private:
    class CPane;
    CDialog* m_pPane;
};

// Page 2: the meter editor.
class CNewSongWizardStep2 : public QWizardPage {
public:
    enum { IDD = 2021 };
    explicit CNewSongWizardStep2(QWidget* pParent = nullptr);
    bool validatePage() override;
    CMeterDlg* Pane() const { return m_pPane; }

private:
    CMeterDlg* m_pPane;
};

// Page 3: a song template from the Templates folder, or one staff on the MIDI device.
class CNewSongWizardStep3 : public QWizardPage {
public:
    enum {
        IDD = 2018,
        IDC_CHOICE = 1505,
        IDC_TEMPLATES = 1509,
        IDC_SET_AS_DEFAULT = 1416,
    };
    CNewSongWizardStep3(QV::CSong* pSong, QWidget* pParent = nullptr);
    void initializePage() override;
    bool validatePage() override;
    void OnSetAsDefault();
    void OnBack() { m_bGoingBack = true; }

    CDialog* Pane() const { return m_pPane; }
    QListWidget* Templates() const { return m_pList; }
    QButtonGroup* Choice() const { return m_pChoice; }

    int m_nChoice = 1; // 0 the MIDI device, 1 a template
    std::string m_strTemplatePath;
    std::string m_strTemplatesFolder;
    QV::CTrack* m_pDeviceTrack = nullptr;

private:
    QV::CSong* m_pSong;
    CDialog* m_pPane;
    QListWidget* m_pList;
    QButtonGroup* m_pChoice;
    bool m_bGoingBack = false;
    bool m_bListFilled = false;
};

// Page 4: the key.
class CNewSongWizardStep4 : public QWizardPage {
public:
    enum { IDD = 2022 };
    CNewSongWizardStep4(QV::CSong* pSong, QWidget* pParent = nullptr);
    void initializePage() override;
    CDialog* Pane() const { return m_pPane; }
    CKeyPicker& Picker() { return *m_pPicker; }
    QV::KEYSIG m_key;

private:
    QV::CSong* m_pSong;
    CDialog* m_pPane;
    std::unique_ptr<CKeyPicker> m_pPicker;
    bool m_bFirstActivation = true;
};

class CNewSongWizard : public QWizard {
public:
    enum { kStep1, kStep2, kStep3, kStep4 };
    CNewSongWizard(QV::CSong* pSong, CView* pView, QWidget* pParent = nullptr);

    // Presets the answers (a template, the measures, the meter, the key) without showing
    // the pages.
    void SetInitialChoices(const std::string& templatePath, int nMeasures,
                           const QV::METER& meter, const QV::KEYSIG& key);

    bool UseTemplate() const;
    const std::string& GetTemplatePath() const;
    int GetMeasureCount() const;
    QV::METER GetMeter() const;
    QV::METER GetBeamGrouping() const;
    QV::KEYSIG GetKey() const;
    QV::CTrack* GetDeviceTrack() const;

    CNewSongWizardStep1* Step1() const { return m_pStep1; }
    CNewSongWizardStep2* Step2() const { return m_pStep2; }
    CNewSongWizardStep3* Step3() const { return m_pStep3; }
    CNewSongWizardStep4* Step4() const { return m_pStep4; }

    // The one-staff setup of the track the MIDI-device choice adds: true when it ended
    // with OK. The score view installs it; without it the track keeps the default device.
    static std::function<bool(CView* pView, QV::CTrack* pTrack)> s_setupOneStaff;
    // Shown wizards, for tests: called once the wizard is on screen.
    static std::function<void(CNewSongWizard& wizard)> s_shownHook;

protected:
    void showEvent(QShowEvent* pEvent) override;

private:
    friend class CNewSongWizardStep3;
    CView* m_pView;
    CNewSongWizardStep1* m_pStep1;
    CNewSongWizardStep2* m_pStep2;
    CNewSongWizardStep3* m_pStep3;
    CNewSongWizardStep4* m_pStep4;
    bool m_bShownOnce = false;
};

// Makes File > New run the wizard.
void InstallNewSongWizard();
