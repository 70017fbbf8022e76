// Choosing a key signature: the two key-name lists (major and minor keys in the
// alphabetical order of their names, choosing in one selects the relative key in the
// other), the spin that steps through the keys by number of accidentals and wraps past
// seven, and the preview on a treble staff. CKeyPicker ties them together; the Key
// Signature dialog and the new-song wizard's key page both use it.
#pragma once

#include "app/dialogs/DialogControls.h"
#include "app/shell/help/DialogWithHelp.h"
#include "engine/song/music/Notedefs.h"

#include <QComboBox>

class QButtonGroup;
class QColor;
class QLabel;
class QPainter;
class QRect;

namespace QV {
class CSong;
class CSongFontManager;
class CTrack;
} // namespace QV

class CKeyNameComboBox : public QComboBox {
public:
    explicit CKeyNameComboBox(int nId, QWidget* pParent);
    // The fifteen keys of the list (item data: the indices 0 to 14).
    void Fill(bool bMinor, QV::CSongFontManager* pFonts);
    // The first entry with the count and, for a count other than 0, the kind; with no such
    // entry the selection stays.
    void SelectKey(int nCount, int nKind);
    // The selected entry's key; none selected: no accidentals.
    QV::KEYSIG GetSelectedKey() const;
    bool IsMinor() const { return m_bMinor; }

    // The name of the entry at a list index as the list draws it: the key's name with the
    // music font's sharp or flat, in the song's dialog-preview font, on the colour.
    void DrawKeyName(QPainter* pPainter, const QRect& area, int nIndex, const QColor& text) const;
    int ItemHeight() const { return m_nItemHeight; }

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private:
    // The global font of the song's dialog-preview slot.
    int KeyNameFont() const;
    bool m_bMinor = false;
    QV::CSongFontManager* m_pFonts = nullptr;
    int m_nItemHeight = 0;
};

// The lists, the spin and the preview over one key.
class CKeyPicker {
public:
    enum { IDC_MAJOR = 1193, IDC_MINOR = 1194, IDC_SPIN = 1202, IDC_PREVIEW = 1199 };
    // Makes the controls as children of the parent.
    CKeyPicker(QWidget* pParent, QV::KEYSIG& key);

    // Fills both lists and sets the spin and the lists to the key.
    void Initialise(QV::CSongFontManager* pFonts);
    void OnSpinStep(int nSteps);
    void OnListChosen(bool bMinor);
    void ShowKey();

    CKeyNameComboBox* Major() const { return m_pMajor; }
    CKeyNameComboBox* Minor() const { return m_pMinor; }
    CStepSpin* Spin() const { return m_pSpin; }
    CMusicPreview* Preview() const { return m_pPreview; }

private:
    QV::KEYSIG& m_key;
    CKeyNameComboBox* m_pMajor;
    CKeyNameComboBox* m_pMinor;
    CStepSpin* m_pSpin;
    CMusicPreview* m_pPreview;
};

class CKeySigDialog : public CDialogWithHelp {
public:
    enum {
        IDD = 155,
        IDC_ALL_STAVES = 1252,
        IDC_SELECTED_STAFF = 1601,
        IDC_STAFF_NAME = 1604,
        IDC_NATURALS = 1788,
        IDC_FIRST_MEASURE = 1185,
        IDC_LAST_MEASURE = 1186,
    };
    // Measures as indices; they show as measure numbers (the index plus the song's first
    // measure number).
    CKeySigDialog(int nCount, int nKind, QV::CSong* pSong, QV::CSongFontManager* pFonts,
                  QV::CTrack* pSelectedStaff, bool bAllowAllStaves, bool bNaturalCancel,
                  int nFirstMeasure, int nLastMeasure, UINT nIDTemplate = IDD,
                  QWidget* pParent = nullptr);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;
    void OnOK() override;

    // Results: the key, all staves (0) or the selected staff (1), the natural-cancel flag
    // and the measure indices.
    QV::KEYSIG m_key;
    int m_nStaffChoice = 0;
    BOOL m_bNaturalCancel;
    int m_nFirstMeasure;
    int m_nLastMeasure;
    // The measure numbers the dialog accepts.
    int m_nLowestNumber = 1;
    int m_nHighestNumber = 1;

    CKeyPicker& Picker() { return m_picker; }
    QButtonGroup* StaffChoice() const { return m_pStaffChoice; }

private:
    QV::CSong* m_pSong;
    QV::CSongFontManager* m_pFonts;
    QV::CTrack* m_pSelectedStaff;
    bool m_bAllowAllStaves;
    int m_nFirstNumber = 1; // the song's first measure number
    CKeyPicker m_picker;
    QButtonGroup* m_pStaffChoice = nullptr;
    QLabel* m_pStaffName = nullptr;
    QLabel* m_pTransposedNote = nullptr;
};
