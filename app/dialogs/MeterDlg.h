// The meter editor: seven preset meters with their pictures, an "Other" meter typed as an
// additive numerator ("3+2") over a chosen denominator, and the beam groups typed the same
// way over the unit of the grouping. CMeterDlg is the editor with its template's extras
// ("Change Meter" for a range of measures, or meter and beams only); the insert-measures
// dialog and the new-song wizard's meter page are built on it. The editor only chooses
// values: the caller makes the change inside its own command.
#pragma once

#include "app/dialogs/DialogControls.h"
#include "app/shell/help/DialogWithHelp.h"
#include "engine/song/music/Notedefs.h"

#include <string>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace QV {
class CSong;
} // namespace QV

class CMeterDlg : public CDialogWithHelp {
public:
    enum {
        IDD_RANGE = 162,
        IDD_METER_ONLY = 2156,
        IDC_NUMERATOR = 1286,
        IDC_DENOMINATOR = 1291,
        IDC_BEAM_GROUPS = 1186,
        IDC_BEAM_UNIT = 1306,
        IDC_FROM_MEASURE = 1022,
        IDC_TO_MEASURE = 1023,
        IDC_VISIBILITY = 1374,
        IDC_UPBEAT = 1376,
    };

    // "Change Meter" over measures nFrom..nTo (indices) of the song.
    CMeterDlg(int nFromMeasure, int nToMeasure, QV::CSong* pSong, const QV::METER& meter,
              const QV::METER& beamGrouping, QWidget* pParent = nullptr);
    // "Change Meter" of meter and beams only.
    CMeterDlg(const QV::METER& meter, const QV::METER& beamGrouping, QWidget* pParent = nullptr);
    // A dialog built on the editor: 4/4 and its default grouping.
    explicit CMeterDlg(UINT nIDTemplate, QWidget* pParent = nullptr);

    void DoDataExchange(CDataExchange& dx) override;
    void OnOK() override;
    // The checks of OK (numerator, beam groups, beam length) and, for a range, the measure
    // numbers into indices. FALSE, after the message, keeps the dialog open.
    virtual BOOL ValidateMeter();

    // The events of the editor.
    void OnMeterChoice(int nChoice);
    void OnPictureClicked(int nChoice);
    void OnOtherChanged();

    // Results.
    QV::METER m_meter;
    QV::METER m_beamGrouping;
    int m_nFromMeasure = 0; // indices after OK (numbers while the dialog is open)
    int m_nToMeasure = 0;
    int m_nVisibility = 0; // 0 automatic, 1 show, 2 hide
    BOOL m_bUpbeat = FALSE;

    // The editor's texts and state.
    std::string m_strNumerator = "3";
    std::string m_strDenominator = "8";
    std::string m_strBeamGroups;
    bool m_bNumeratorParsed = true;
    int m_nChoice = 0;

    QButtonGroup* MeterChoices() const { return m_pChoices; }
    CMusicPreview* Picture(int nChoice) const { return m_pPictures[nChoice]; }
    CMusicPreview* UnitPicture() const { return m_pUnit; }
    QLineEdit* NumeratorEdit() const { return m_pNumerator; }
    QComboBox* DenominatorCombo() const { return m_pDenominator; }
    QLineEdit* BeamGroupsEdit() const { return m_pBeamGroups; }

protected:
    // The place of a dialog's own controls, under the editor.
    QVBoxLayout* ExtraLayout() const { return m_pExtra; }
    void BuildEditor();
    void SetBeamGroupingToDefault();
    // The beam length check: FALSE with a message for a one-group meter; for more groups
    // the grouping becomes a copy of the meter. The insert dialog refuses instead.
    virtual BOOL CheckBeamLength();
    void FocusControl(int nId);

    QV::CSong* m_pSong = nullptr;
    int m_nFirstMeasureNumber = 1;
    int m_nLastMeasureNumber = 1;

private:
    QButtonGroup* m_pChoices = nullptr;
    QButtonGroup* m_pVisibility = nullptr;
    CMusicPreview* m_pPictures[7] = {};
    QLineEdit* m_pNumerator = nullptr;
    QComboBox* m_pDenominator = nullptr;
    QLineEdit* m_pBeamGroups = nullptr;
    CMusicPreview* m_pUnit = nullptr;
    QVBoxLayout* m_pExtra = nullptr;
    bool m_bLoading = false;
};

// Insert Measures: where (at the end, or before a measure number), how many, and their
// meter and beam groups.
class CInsertMeasureDlg : public CMeterDlg {
public:
    enum { IDD = 1604, IDC_WHERE = 1281, IDC_COUNT = 1283, IDC_INSERT_AT = 1185 };
    explicit CInsertMeasureDlg(QV::CSong* pSong, QWidget* pParent = nullptr);

    // The meter and its default grouping; the grouping and its text.
    void SetMeter(const QV::METER& meter);
    void SetBeamGrouping(const QV::METER& grouping);

    void DoDataExchange(CDataExchange& dx) override;
    BOOL ValidateMeter() override;

    int m_nWhere = 0;      // 0 add at the end, 1 insert
    int m_nInsertAt = 1;   // a measure number; the index after OK
    int m_nCount = 1;
    int m_nConfirmAbove = 100;

protected:
    BOOL CheckBeamLength() override;
};

// The zoom at which a 4/4 time signature fills the first picture; the preset pictures are
// all drawn at it.
int MeterPictureZoom(CDC* pDC, const RECT& firstPicture);
// Draws a meter at the zoom, centred across the area with its top at the area's top.
void DrawMeterPicture(CDC* pDC, const QV::METER& meter, const RECT& area, int nZoom);
