// The transposition wizard: either the heard pitches of every staff over a range of
// measures move by some half-steps with their key signatures, or each staff's instrument key
// (what a written C sounds as) is set, which changes how its notes are written and not how
// they sound, together with whether the score shows concert or transposed pitches. Each
// finishing page is one undoable command on the score.
#pragma once

#include "app/dialogs/KeySigDlg.h"
#include "app/shell/help/DialogWithHelp.h"
#include "engine/song/music/Notedefs.h"
#include "platform/ui/GridWnd.h"

#include <QWizard>
#include <QWizardPage>

#include <string>
#include <vector>

class CQLView;
class CUndoManager;
class QButtonGroup;
class QLineEdit;
class QListWidget;

namespace QV {
class CSong;
class CTrack;
} // namespace QV

namespace dialogs {
struct CTransposingInstrument {
    const char* pszName;
    int nSemitones;
};
inline constexpr int kTransposingInstrumentCount = 31;
extern const CTransposingInstrument kTransposingInstruments[kTransposingInstrumentCount];
// The table row whose name best matches the staff name's words (0 when none scores 5).
int GuessTransposingInstrument(const std::string& staffName);
// That row's transposition; found when the row is not 0.
int GetTranspositionForStaffName(const std::string& staffName, bool& bFound);

// A transposition as the grid's cells: the note a written C sounds as (0 to 11 in the list
// "C" .. "B"), above or below, and whole octaves (0 to 5); and back.
struct CTranspositionCells {
    int nNote = 0;
    bool bAbove = false;
    int nOctaves = 0;
};
CTranspositionCells CellsOfTransposition(int nSemitones);
int TranspositionOfCells(const CTranspositionCells& cells);
extern const char* const kTransposeNoteNames[12];

// The half-steps from the current to the chosen key (their tonics' distance upwards;
// downwards the complement, 0 staying 0).
int HalfStepsBetweenKeys(const QV::KEYSIG& current, const QV::KEYSIG& chosen, bool bDown);
// Up and Down exchanged: 12q + r becomes 12q + 12 - r (r not 0), the target key the same.
int FlipHalfSteps(int nHalfSteps);
// The current key moved by the half-steps (down when bDown), spelled with fewer accidentals.
QV::KEYSIG KeyAfterHalfSteps(const QV::KEYSIG& current, int nHalfSteps, bool bDown);

// The score commands of the finishing pages, opened on the view; FALSE when the view
// refused the command. Measures are indices.
BOOL TransposeAsHeardPitches(CQLView& view, int nFirst, int nLast, int nSemitones,
                             const QV::KEYSIG& current, const QV::KEYSIG& chosen);
// After a transposition's command: the slurs that start in the measures (indices) stand on
// their notes again as they are engraved now, in that same command.
void FollowTransposedNotes(CQLView& view, int nFirst, int nLast);
} // namespace dialogs

// The list of transposing instruments, with the one guessed for the staff name selected.
class CTransposingInstrumentTypeDlg : public CDialogWithHelp {
public:
    enum { IDD = 506, IDC_LIST = 1870 };
    explicit CTransposingInstrumentTypeDlg(const std::string& staffName, QWidget* pParent = nullptr);
    void OnOK() override;
    QListWidget* List() const { return m_pList; }
    std::string m_strStaffName;
    int m_nTransposition = 0;
    bool m_bChosen = false;

private:
    QListWidget* m_pList;
};

// One row per staff (track order; staves hidden in the shown part left out): its name, a
// Look Up button and the transposition as note, above or below, and octaves.
class CTransposeTrackGridCtl : public CGridWnd {
public:
    enum { COL_NAME = 1, COL_LOOK_UP, COL_NOTE, COL_DIRECTION, COL_PLUS, COL_OCTAVES, COL_OCTAVES_TEXT };
    explicit CTransposeTrackGridCtl(QWidget* pParent = nullptr);
    void Initialize(QV::CSong* pSong);
    void SetRowTransposition(int nRow, int nSemitones);
    int GetRowTransposition(int nRow) const;
    // Each row's transposition given to its track (undoable).
    void ApplyTranspositions(CUndoManager* pUndo);
    // Every row whose staff name gives a guess takes it.
    void LookUpAll();
    void LookUp(int nRow);
    QV::CTrack* GetRowTrack(int nRow) const { return m_tracks.at(nRow - 1); }
    void OnButtonClicked(int nRow, int nCol) override;
    // Column c of 1 to 7 is its weight's share of the client width less 16 (480 in all).
    void FitColumns();

protected:
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    std::vector<QV::CTrack*> m_tracks;
};

class CTransposeWizard : public QWizard {
public:
    enum { PAGE_TYPE = 0, PAGE_ACTUAL, PAGE_INSTRUMENT };
    CTransposeWizard(QV::CSong* pSong, CQLView* pView, bool bActualPitches,
                     QWidget* pParent = nullptr);
    QV::CSong* GetSong() const { return m_pSong; }
    CQLView* GetView() const { return m_pView; }
    class CTypePage* TypePage() const { return m_pType; }
    class CActualPitchesPage* ActualPage() const { return m_pActual; }
    class CInstrumentKeyPage* InstrumentPage() const { return m_pInstrument; }

private:
    QV::CSong* m_pSong;
    CQLView* m_pView;
    CTypePage* m_pType;
    CActualPitchesPage* m_pActual;
    CInstrumentKeyPage* m_pInstrument;
};

class CTypePage : public QWizardPage {
public:
    enum { IDD = 2026, IDC_ACTUAL = 1512, IDC_INSTRUMENT = 1513 };
    CTypePage(bool bActualPitches, QWidget* pParent);
    int nextId() const override;
    int GetChoice() const;
    void SetChoice(int nChoice);

private:
    QButtonGroup* m_pChoice;
};

class CActualPitchesPage : public QWizardPage {
public:
    enum {
        IDD = 2027,
        IDC_FROM = 1022,
        IDC_TO = 1023,
        IDC_HALF_STEPS = 1185,
        IDC_UP = 1513,
        IDC_DOWN = 1514,
    };
    explicit CActualPitchesPage(CTransposeWizard* pWizard);
    void initializePage() override;
    bool validatePage() override;
    int nextId() const override { return -1; }
    // The events of the page's controls.
    void OnKeyChanged();
    void OnHalfStepsTyped();
    void OnDirectionClicked();
    CKeyPicker& Picker() { return m_picker; }
    bool IsDown() const;
    int GetHalfSteps() const;

    QV::KEYSIG m_currentKey;
    QV::KEYSIG m_newKey;

private:
    CTransposeWizard* m_pWizard;
    CKeyPicker m_picker;
    QLineEdit* m_pFrom;
    QLineEdit* m_pTo;
    QLineEdit* m_pHalfSteps;
    QButtonGroup* m_pDirection;
};

class CInstrumentKeyPage : public QWizardPage {
public:
    enum {
        IDD = 2028,
        IDC_GRID = 1866,
        IDC_LOOK_UP_ALL = 1871,
        IDC_CONCERT = 2115,
        IDC_TRANSPOSED = 2116,
    };
    explicit CInstrumentKeyPage(CTransposeWizard* pWizard);
    void initializePage() override;
    bool validatePage() override;
    int nextId() const override { return -1; }
    CTransposeTrackGridCtl* Grid() const { return m_pGrid; }
    // 0 concert pitches, 1 transposed pitches.
    void SetShowChoice(int nChoice);

private:
    CTransposeWizard* m_pWizard;
    CTransposeTrackGridCtl* m_pGrid;
    QButtonGroup* m_pShow;
};
