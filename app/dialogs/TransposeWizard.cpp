/*
 * Runs a three-page wizard that either shifts the sounding pitches of a range of measures or sets
 * the transposition of each listed staff, and holds the arithmetic behind both. The choice on the
 * first page decides which page follows, and a finishing page applies its input in validatePage,
 * so the score is untouched until then. On the pitch page, key, half-steps and direction are kept
 * in step through m_newKey and the text field. On the instrument page, grid rows and tracks are
 * tied by position, and a transposition is split into three cells and joined again. Both paths
 * change the tracks, update the notation and only then settle the slurs.
 */
#include "app/dialogs/TransposeWizard.h"

#include "app/dialogs/DialogControls.h"
#include "app/dialogs/DialogTables.h"
#include "app/shell/help/DialogWithHelp.h"
#include "app/shell/services/ShellContext.h"
#include "app/view/QLView.h"
#include "platform/ui/UiTypes.h"
#include "engine/engrave/spanners/Enspan.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Slur.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/tracks/Track.h"
#include "platform/ui/Dialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <vector>

namespace dialogs {

// Semitones from a written C to the sounding note, so -2 sounds a Bb. Row 0 doubles as the "no
// guess" result and must stay first. Order matters elsewhere too: equal scores go to the earlier
// row, and the dialog's list uses the same row numbers. Dropping a row without lowering the count
// would leave a null name, from which the guess would build a std::string.
const CTransposingInstrument kTransposingInstruments[kTransposingInstrumentCount] = {
    {"Instrument with not transposition", 0},
    {"Guitar", -12},
    {"Piccolo", 0},
    {"Flute", 0},
    {"Alto flute", -5},
    {"Oboe", 0},
    {"English horn", -7},
    {"Clarinet in Bb", -2},
    {"Clarinet in A", -3},
    {"Clarinet in Eb", 3},
    {"Alto clarinet", -9},
    {"Bass clarinet", -2},
    {"Contrabass clarinet in Bb", -14},
    {"Contrabass clarinet in Eb", -21},
    {"Bassoon", 0},
    {"Contrabasson", 0},
    {"Horn", -7},
    {"Trumpet", -2},
    {"Cornet", -2},
    {"Trombone", 0},
    {"Tuba", 0},
    {"Harp", 0},
    {"Violin", 0},
    {"Viola", 0},
    {"Cello", 0},
    {"Bass", -12},
    {"Soprano saxophone", -2},
    {"Alto saxophone", -9},
    {"Tenor saxophone", -14},
    {"Baritone saxophone", -21},
    {"Bass saxophone", -26},
};

// The index is the number of semitones above C. The grid finds the index again by comparing cell
// text, so the names must stay distinct.
const char* const kTransposeNoteNames[12] = {"C",  "Db", "D",  "Eb", "E",  "F",
                                             "F#", "G",  "Ab", "A",  "Bb", "B"};

namespace {

// Only a space separates words, so a hyphenated name stays one word. Leading, trailing and
// repeated spaces yield no empty words.
std::vector<std::string> UpperWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : text) {
        if (c == ' ') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            // toupper is undefined for negative values other than EOF, which a plain char above
            // 127 can be; hence the cast.
            word += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    // The last word has no space after it to push it.
    if (!word.empty())
        words.push_back(word);
    return words;
}

// Comparing prefixes lets abbreviations match: CLAR against CLARINET gives 4.
int CommonPrefix(const std::string& a, const std::string& b) {
    size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n])
        ++n;
    return static_cast<int>(n);
}

} // namespace

// Each pair of staff word and table word adds the length of its common prefix, plus one point each
// if the staff word is first, the table word is first, or the table name is a single word. For
// "Alto flute", the row "Alto flute" gets 4+2 for ALTO and 5 for FLUTE, 11 in all, while "Flute"
// gets 5+2 = 7, so the result is -5 semitones rather than 0.
int GuessTransposingInstrument(const std::string& staffName) {
    const std::vector<std::string> staffWords = UpperWords(staffName);
    int nBest = 0;
    int nBestScore = -1;
    for (int row = 0; row < kTransposingInstrumentCount; ++row) {
        const std::vector<std::string> names = UpperWords(kTransposingInstruments[row].pszName);
        int nScore = 0;
        for (size_t w = 0; w < staffWords.size(); ++w) {
            for (size_t e = 0; e < names.size(); ++e) {
                const int nCommon = CommonPrefix(staffWords[w], names[e]);
                // One shared letter is no evidence: HARP and HORN would otherwise score against
                // each other.
                if (nCommon <= 1)
                    continue;
                nScore += nCommon + (w == 0 ? 1 : 0) + (e == 0 ? 1 : 0) +
                          (names.size() == 1 ? 1 : 0);
            }
        }
        // Strictly greater, so the earlier row keeps a tie: plain "Clarinet" scores 10 for both
        // the Bb and the A clarinet and takes Bb.
        if (nScore > nBestScore) {
            nBestScore = nScore;
            nBest = row;
        }
    }
    // An empty or unfamiliar name ends below 5 and falls back to row 0.
    return nBestScore < 5 ? 0 : nBest;
}

// bFound tells a missing guess from a recognised instrument that does not transpose, such as the
// flute; both return 0.
int GetTranspositionForStaffName(const std::string& staffName, bool& bFound) {
    const int row = GuessTransposingInstrument(staffName);
    bFound = row != 0;
    return kTransposingInstruments[row].nSemitones;
}

// Below C, the note is still counted upwards from C, so the remainder is complemented: -14 gives
// one octave and note 12 - 2 = 10, "Bb below plus 1 octave". Zero takes neither branch and stays
// C, below, 0 octaves.
CTranspositionCells CellsOfTransposition(int t) {
    CTranspositionCells cells;
    if (t >= 1) {
        cells.bAbove = true;
        cells.nOctaves = t / 12;
        cells.nNote = t % 12;
    } else if (t < 0) {
        cells.nOctaves = -t / 12;
        cells.nNote = -t % 12 == 0 ? 0 : 12 - (-t % 12);
    }
    // The octave list ends at 5, so only values from -71 to 71 survive the way to the cells and
    // back; 75 would return as 63.
    cells.nOctaves = std::min(cells.nOctaves, 5);
    return cells;
}

// Inverse of CellsOfTransposition. Below, note 10 with one octave gives 10 - 12 - 12 = -14. C
// needs its own case, since the formula would take it an octave too low: C below with no octaves
// must be 0, not -12.
int TranspositionOfCells(const CTranspositionCells& cells) {
    if (cells.bAbove)
        return cells.nNote + 12 * cells.nOctaves;
    return cells.nNote == 0 ? -12 * cells.nOctaves : cells.nNote - 12 * cells.nOctaves - 12;
}

int HalfStepsBetweenKeys(const QV::KEYSIG& current, const QV::KEYSIG& chosen, bool bDown) {
    // Adding 12 keeps the remainder from going negative: from G (7) to C (0) is -7 + 12 = 5 up,
    // and 7 down.
    int h = (chosen.GetTonicPitchClass() - current.GetTonicPitchClass() + 12) % 12;
    if (bDown && h != 0)
        h = 12 - h;
    return h;
}

// Three half-steps up and nine down reach the same tonic an octave apart, so 3 becomes 9 and 15
// becomes 21. For counts of 0 or more, flipping twice restores the number.
int FlipHalfSteps(int nHalfSteps) {
    const int q = nHalfSteps / 12;
    const int r = nHalfSteps % 12;
    return r == 0 ? nHalfSteps : 12 * q + 12 - r;
}

QV::KEYSIG KeyAfterHalfSteps(const QV::KEYSIG& current, int nHalfSteps, bool bDown) {
    QV::KEYSIG key = current;
    // In C++ the remainder of a negative number is negative, so 12 is added and the remainder
    // taken again. Down 15 gives -3 and then 9, and Transpose receives a value from 0 to 11
    // whatever was typed.
    const int s = ((bDown ? -nHalfSteps : nHalfSteps) % 12 + 12) % 12;
    key.Transpose(s);
    return key;
}

// The slurs of the transposed staves that start in the range stand on their notes again,
// on their sides, now that the notes are engraved at their new pitches; in the command
// just done.
void FollowTransposedNotes(CQLView& view, int nFirst, int nLast) {
    // Callers must have updated the notation first, because the slurs are placed by the notes as
    // engraved.
    QV::CScore* pScore = view.GetScore();
    QV::CTrackList* pTracks = view.GetSong()->GetTrackList();
    std::vector<QV::CSlur*> slurs;
    POSITION pos = nullptr;
    for (QV::CTrack* p = pTracks->GetFirstTrack(pos); p != nullptr; p = pTracks->GetNextTrack(pos)) {
        if (p->IsConductor() || p->IsDrum())
            continue;
        // Clamped to the track's own measure count, so a range taken from another track cannot run
        // past its end.
        for (int m = std::max(nFirst, 0); m <= nLast && m < p->GetMeasureCount(); ++m) {
            QV::CTrackMeasure* pMeasure = p->GetMeasure(m, nullptr, false);
            for (QV::CEngraveSpanningObject* s =
                     pMeasure != nullptr ? pMeasure->GetFirstSpanningObject() : nullptr;
                 s != nullptr; s = s->m_pNextObject) {
                // A measure's spanning objects can be of other kinds; the cast picks out the
                // slurs.
                if (auto* pSlur = dynamic_cast<QV::CSlur*>(s->GetNotationObject()))
                    slurs.push_back(pSlur);
            }
        }
    }
    // Leaves the finished command closed when there is nothing to move.
    if (slurs.empty())
        return;
    pScore->ReopenCommand();
    QV::CDurevaDC* pDC = view.CreateDurevaDC();
    for (QV::CSlur* pSlur : slurs)
        pSlur->FollowEndChords(pDC);
    QV::DeleteDurevaDC(pDC);
    // The slurs moved after the caller's own update, so the notation is updated once more.
    pScore->UpdateNotation(-1, TRUE, 0);
}

// With half-steps to move, the pitches are transposed first and the key spelling is settled
// afterwards. With none, only an enharmonic change of key, such as F# to Gb, does anything; for
// other keys no command is opened and TRUE is returned.
BOOL TransposeAsHeardPitches(CQLView& view, int nFirst, int nLast, int nSemitones,
                             const QV::KEYSIG& current, const QV::KEYSIG& chosen) {
    QV::CSong* pSong = view.GetSong();
    CUndoManager* pUndo = pSong->GetRecordingManager();
    QV::CTrackList* pTracks = pSong->GetTrackList();
    // The key respelled in the range, on every staff but the drums'.
    const auto respell = [&](const QV::KEYSIG& from, const QV::KEYSIG& to) {
        // This opens a command separate from the transposition's, so it must not run until that
        // one has been updated and its slurs settled.
        if (!view.BeginCommand("Change Key Signature (no pitch change)", 0, FALSE, TRUE))
            return FALSE;
        view.GetScore()->WaitForRepaginationPause();
        POSITION pos = nullptr;
        for (QV::CTrack* p = pTracks->GetFirstTrack(pos); p != nullptr; p = pTracks->GetNextTrack(pos))
            if (!p->IsConductor() && !p->IsDrum())
                p->ReplaceKeyInRange(pUndo, from, to, nFirst, nLast, true);
        view.GetScore()->UpdateNotation(-1, TRUE, 0);
        return TRUE;
    };
    if (nSemitones != 0) {
        GetUserMessages().SetStatusText("Transposing as-heard pitches . . .");
        if (!view.BeginCommand("Transpose As-Heard Pitches", 0, FALSE, TRUE)) {
            // The status text was set before the view was asked, so a refusal has to put the
            // default back.
            GetUserMessages().SetDefaultStatusText();
            return FALSE;
        }
        view.GetScore()->WaitForRepaginationPause();
        POSITION pos = nullptr;
        for (QV::CTrack* p = pTracks->GetFirstTrack(pos); p != nullptr; p = pTracks->GetNextTrack(pos))
            if (!p->IsConductor() && !p->IsDrum())
                p->Transpose(pUndo, nSemitones, nFirst, nLast);
        // The song's key with them (the conductor's measures, which a written MIDI file
        // carries), its chord meta events and its chord names.
        pSong->GetConductor()->Transpose(pUndo, nSemitones, nFirst, nLast);
        // The notes have to be engraved at their new pitches before FollowTransposedNotes reads
        // them.
        view.GetScore()->UpdateNotation(-1, TRUE, 0);
        FollowTransposedNotes(view, nFirst, nLast);
        GetUserMessages().SetDefaultStatusText();
        QV::KEYSIG partner;
        // The half-steps fix the tonic but not its spelling. Keys in the range that stand in the
        // partner's spelling are turned into the one the user chose, for example F# into Gb.
        if (chosen.GetEnharmonicPartner(partner) && !respell(partner, chosen))
            return FALSE;
    } else if (current.IsEnharmonicPair(chosen)) {
        if (!respell(current, chosen))
            return FALSE;
    }
    view.InvalidateScore(FALSE);
    return TRUE;
}

} // namespace dialogs

// ---- the instrument list

CTransposingInstrumentTypeDlg::CTransposingInstrumentTypeDlg(const std::string& staffName,
                                                             QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_strStaffName(staffName) {
    setWindowTitle(QStringLiteral("Select Type of Transposing Instrument"));
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(new QLabel(QString::fromStdString(staffName), this));
    m_pList = new QListWidget(this);
    SetControlId(m_pList, IDC_LIST);
    for (const dialogs::CTransposingInstrument& row : dialogs::kTransposingInstruments) {
        auto* pItem = new QListWidgetItem(QString::fromLatin1(row.pszName), m_pList);
        // The semitones travel with the item, so OnOK needs no second look into the table.
        pItem->setData(Qt::UserRole, row.nSemitones);
    }
    // Without a guess this selects row 0, the entry that does not transpose.
    m_pList->setCurrentRow(dialogs::GuessTransposingInstrument(staffName));
    pLayout->addWidget(m_pList);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    AddHelpButton(pButtons);
    QObject::connect(pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QObject::connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    pLayout->addWidget(pButtons);
}

void CTransposingInstrumentTypeDlg::OnOK() {
    QListWidgetItem* pItem = m_pList->currentItem();
    // In a Qt list an item can be current without being selected, so both are tested.
    if (pItem == nullptr || !pItem->isSelected()) {
        // No selection counts as Cancel.
        OnCancel();
        return;
    }
    m_nTransposition = pItem->data(Qt::UserRole).toInt();
    // LookUp reads the transposition only when this is set along with IDOK.
    m_bChosen = true;
    EndDialog(IDOK);
}

// ---- the grid

namespace {
// Indexed by column number; FitColumns starts at 1 and does not read entry 0.
constexpr int kTransposeGridWeights[8] = {1, 213, 50, 48, 47, 32, 27, 54};
constexpr int kTransposeGridWeightSum = 480;
} // namespace

CTransposeTrackGridCtl::CTransposeTrackGridCtl(QWidget* pParent) : CGridWnd(pParent) {
    SetColCount(7);
    SetColHeader(COL_NAME, QStringLiteral("Staff (Instrument)"));
    SetColHeader(COL_LOOK_UP, QStringLiteral("Look Up"));
    SetColHeader(COL_NOTE, QStringLiteral("Note read as 'C' actually sounds as:"));
    HideRowHeaders();
}

// Rebuilds the rows from the song, replacing whatever the cells held. Grid row r stands for
// m_tracks[r - 1], and the other methods rely on that. The pointers are the song's own tracks, so
// the grid must be filled again if the track list changes.
void CTransposeTrackGridCtl::Initialize(QV::CSong* pSong) {
    m_tracks.clear();
    const QV::CStaffArrangement* pArrangement = pSong->GetStaffArrangement();
    QV::CTrackList* pList = pSong->GetTrackList();
    POSITION pos = nullptr;
    for (QV::CTrack* p = pList->GetFirstTrack(pos); p != nullptr; p = pList->GetNextTrack(pos)) {
        if (p->IsConductor())
            continue;
        const QV::CStaffDescription* pStaff =
            pArrangement != nullptr ? pArrangement->FindStaffOfTrack(p) : nullptr;
        // Only a staff that is described and hidden is left out; a track without a staff
        // description still gets a row.
        if (pStaff == nullptr || !pStaff->IsHidden())
            m_tracks.push_back(p);
    }
    SetRowCount(static_cast<int>(m_tracks.size()));
    QString notes;
    // A drop-down takes its choices as one string with a line break between entries.
    for (const char* name : dialogs::kTransposeNoteNames)
        notes += (notes.isEmpty() ? "" : "\n") + QString::fromLatin1(name);
    for (int row = 1; row <= GetRowCount(); ++row) {
        CGridStyle name;
        name.value = QString::fromStdString(m_tracks[row - 1]->GetName());
        name.kind = EGridCellKind::Static;
        name.bReadOnly = true;
        SetStyle(row, COL_NAME, name);
        CGridStyle button;
        button.value = QStringLiteral("Look Up");
        button.kind = EGridCellKind::PushButton;
        SetStyle(row, COL_LOOK_UP, button);
        CGridStyle note;
        note.kind = EGridCellKind::DropDownList;
        note.choices = notes;
        SetStyle(row, COL_NOTE, note);
        CGridStyle direction;
        direction.kind = EGridCellKind::DropDownList;
        direction.choices = QStringLiteral("Above\nBelow");
        SetStyle(row, COL_DIRECTION, direction);
        CGridStyle plus;
        plus.value = QStringLiteral("plus");
        plus.kind = EGridCellKind::Static;
        plus.bReadOnly = true;
        SetStyle(row, COL_PLUS, plus);
        CGridStyle octaves;
        octaves.kind = EGridCellKind::DropDownList;
        octaves.choices = QStringLiteral("0\n1\n2\n3\n4\n5");
        SetStyle(row, COL_OCTAVES, octaves);
        CGridStyle text = plus;
        text.value = QStringLiteral("octaves");
        SetStyle(row, COL_OCTAVES_TEXT, text);
        // Comes after the styles, since each style carries a value of its own.
        SetRowTransposition(row, m_tracks[row - 1]->GetTransposition());
    }
    FitColumns();
    if (GetRowCount() > 0)
        SetCurrentCell(1, 0);
}

void CTransposeTrackGridCtl::SetRowTransposition(int nRow, int nSemitones) {
    const dialogs::CTranspositionCells cells = dialogs::CellsOfTransposition(nSemitones);
    SetValue(nRow, COL_NOTE, QString::fromLatin1(dialogs::kTransposeNoteNames[cells.nNote]));
    SetValue(nRow, COL_DIRECTION, cells.bAbove ? QStringLiteral("Above") : QStringLiteral("Below"));
    SetValue(nRow, COL_OCTAVES, QString::number(cells.nOctaves));
}

int CTransposeTrackGridCtl::GetRowTransposition(int nRow) const {
    dialogs::CTranspositionCells cells;
    const QString note = GetValue(nRow, COL_NOTE);
    // Text that matches no name leaves the note at C.
    for (int i = 0; i < 12; ++i)
        if (note == QLatin1String(dialogs::kTransposeNoteNames[i]))
            cells.nNote = i;
    cells.bAbove = GetValue(nRow, COL_DIRECTION) == QLatin1String("Above");
    // Text that is no number counts as 0 octaves.
    cells.nOctaves = std::clamp(GetValue(nRow, COL_OCTAVES).toInt(), 0, 5);
    return dialogs::TranspositionOfCells(cells);
}

// Writes every row, edited or not, so an untouched transposition also passes through the cells.
void CTransposeTrackGridCtl::ApplyTranspositions(CUndoManager* pUndo) {
    for (int row = 1; row <= GetRowCount(); ++row)
        m_tracks[row - 1]->SetTransposition(pUndo, GetRowTransposition(row));
}

void CTransposeTrackGridCtl::LookUpAll() {
    for (int row = 1; row <= GetRowCount(); ++row) {
        bool bFound = false;
        const int t = dialogs::GetTranspositionForStaffName(m_tracks[row - 1]->GetName(), bFound);
        // A row without a guess keeps what it shows, so values set by hand for unfamiliar names
        // survive.
        if (bFound)
            SetRowTransposition(row, t);
    }
}

// Unlike LookUpAll, this accepts row 0 as a deliberate choice, which sets the transposition to 0.
void CTransposeTrackGridCtl::LookUp(int nRow) {
    CTransposingInstrumentTypeDlg dialog(m_tracks.at(nRow - 1)->GetName(), this);
    if (RunDialogModal(dialog) == IDOK && dialog.m_bChosen)
        SetRowTransposition(nRow, dialog.m_nTransposition);
}

void CTransposeTrackGridCtl::OnButtonClicked(int nRow, int nCol) {
    // Keeps rows outside the grid from reaching at(), which would throw.
    if (nCol == COL_LOOK_UP && nRow >= 1 && nRow <= GetRowCount())
        LookUp(nRow);
}

void CTransposeTrackGridCtl::FitColumns() {
    // The maximum keeps a very narrow window from giving negative widths. A viewport of 496 leaves
    // 480, so each column is then exactly as wide as its weight: 213 for the name, 50 for the
    // button.
    const int nWidth = std::max(0, viewport()->width() - 16);
    for (int c = 1; c <= 7; ++c)
        SetColWidth(c, kTransposeGridWeights[c] * nWidth / kTransposeGridWeightSum);
}

void CTransposeTrackGridCtl::resizeEvent(QResizeEvent* pEvent) {
    CGridWnd::resizeEvent(pEvent);
    FitColumns();
}

// ---- the wizard

CTransposeWizard::CTransposeWizard(QV::CSong* pSong, CQLView* pView, bool bActualPitches,
                                   QWidget* pParent)
    : QWizard(pParent), m_pSong(pSong), m_pView(pView) {
    setWindowTitle(QStringLiteral("Transpose"));
    setOption(QWizard::NoBackButtonOnStartPage, true);
    setOption(QWizard::HaveHelpButton, true);
    // The help numbers are the same as the IDD values of the three page classes.
    InstallWizardHelp(this, {{PAGE_TYPE, 2026}, {PAGE_ACTUAL, 2027}, {PAGE_INSTRUMENT, 2028}});
    // bActualPitches only preselects a choice; the wizard still starts on the type page.
    m_pType = new CTypePage(bActualPitches, this);
    m_pActual = new CActualPitchesPage(this);
    m_pInstrument = new CInstrumentKeyPage(this);
    setPage(PAGE_TYPE, m_pType);
    setPage(PAGE_ACTUAL, m_pActual);
    setPage(PAGE_INSTRUMENT, m_pInstrument);
    setStartId(PAGE_TYPE);
}

CTypePage::CTypePage(bool bActualPitches, QWidget* pParent) : QWizardPage(pParent) {
    setTitle(QStringLiteral("Select Type of Transposition (step 1 of 2)"));
    auto* pLayout = new QVBoxLayout(this);
    m_pChoice = new QButtonGroup(this);
    const char* texts[2] = {"Transpose Actual Pitches.", "Transpose Instrument Key."};
    for (int i = 0; i < 2; ++i) {
        auto* pRadio = new QRadioButton(QString::fromLatin1(texts[i]), this);
        // Relies on the two control ids being consecutive, in the order of the texts. The button
        // ids 0 and 1 are what GetChoice returns.
        CDialog::SetControlId(pRadio, IDC_ACTUAL + i);
        m_pChoice->addButton(pRadio, i);
        pLayout->addWidget(pRadio);
    }
    SetChoice(bActualPitches ? 0 : 1);
}

int CTypePage::GetChoice() const {
    return m_pChoice->checkedId();
}

void CTypePage::SetChoice(int nChoice) {
    m_pChoice->button(nChoice)->setChecked(true);
}

// Read from the buttons on each call, so changing the choice redirects Next without further
// bookkeeping.
int CTypePage::nextId() const {
    return GetChoice() == 0 ? CTransposeWizard::PAGE_ACTUAL : CTransposeWizard::PAGE_INSTRUMENT;
}

// ---- actual pitches

namespace {

QLineEdit* AddNumberField(QWidget* pPage, QFormLayout* pForm, const char* label, int nId) {
    auto* pEdit = new QLineEdit(pPage);
    CDialog::SetControlId(pEdit, nId);
    pEdit->setMaximumWidth(80);
    pForm->addRow(QString::fromLatin1(label), pEdit);
    return pEdit;
}

// An optional sign and digits between blanks; false for anything else.
bool ParseInteger(const QString& text, int& value) {
    // toInt also fails on a number too large for an int, and value is then 0.
    bool bOk = false;
    value = text.trimmed().toInt(&bOk);
    return bOk;
}

} // namespace

// m_newKey is declared before m_picker in the class, so it is already constructed when the picker
// receives it.
CActualPitchesPage::CActualPitchesPage(CTransposeWizard* pWizard)
    : QWizardPage(pWizard), m_pWizard(pWizard), m_picker(this, m_newKey) {
    setTitle(QStringLiteral("Transpose Actual Pitches (step 2 of 2)"));
    auto* pLayout = new QVBoxLayout(this);
    auto* pForm = new QFormLayout;
    m_pFrom = AddNumberField(this, pForm, "From measure:", IDC_FROM);
    m_pTo = AddNumberField(this, pForm, "To measure:", IDC_TO);
    m_pHalfSteps = AddNumberField(this, pForm, "Transpose pitches:", IDC_HALF_STEPS);
    pLayout->addLayout(pForm);
    auto* pDirectionRow = new QHBoxLayout;
    m_pDirection = new QButtonGroup(this);
    const char* texts[2] = {"Up", "Down"};
    for (int i = 0; i < 2; ++i) {
        auto* pRadio = new QRadioButton(QString::fromLatin1(texts[i]), this);
        CDialog::SetControlId(pRadio, IDC_UP + i);
        m_pDirection->addButton(pRadio, i);
        pDirectionRow->addWidget(pRadio);
    }
    m_pDirection->button(0)->setChecked(true);
    pLayout->addLayout(pDirectionRow);
    auto* pKeys = new QGridLayout;
    pKeys->addWidget(new QLabel(QStringLiteral("Major Key:"), this), 0, 0);
    pKeys->addWidget(m_picker.Major(), 0, 1);
    pKeys->addWidget(new QLabel(QStringLiteral("Minor Key:"), this), 1, 0);
    pKeys->addWidget(m_picker.Minor(), 1, 1);
    pKeys->addWidget(m_picker.Spin(), 0, 2);
    pKeys->addWidget(m_picker.Preview(), 0, 3, 2, 1);
    pLayout->addLayout(pKeys);
    m_picker.Spin()->SetStepHandler([this](int nSteps) {
        // The step has to change the key before OnKeyChanged measures the distance to it.
        m_picker.OnSpinStep(nSteps);
        OnKeyChanged();
    });
    // After the picker's own handlers, which set the key.
    QObject::connect(m_picker.Major(), &QComboBox::activated, this, [this] { OnKeyChanged(); });
    QObject::connect(m_picker.Minor(), &QComboBox::activated, this, [this] { OnKeyChanged(); });
    // textEdited fires for typing but not for setText, so the number written by OnKeyChanged does
    // not come back here and replace the key just picked.
    QObject::connect(m_pHalfSteps, &QLineEdit::textEdited, this, [this] { OnHalfStepsTyped(); });
    // idClicked likewise ignores setChecked, so resetting the direction in initializePage does not
    // flip the number.
    QObject::connect(m_pDirection, &QButtonGroup::idClicked, this, [this] { OnDirectionClicked(); });
}

bool CActualPitchesPage::IsDown() const {
    return m_pDirection->checkedId() == 1;
}

// Unreadable text counts as 0 here, while typing is in progress; validatePage is what rejects it.
int CActualPitchesPage::GetHalfSteps() const {
    int h = 0;
    return ParseInteger(m_pHalfSteps->text(), h) ? h : 0;
}

// The current key comes from the first measure of the first visible staff with a pitched track, as
// concert or written key according to what the score shows. Without such a staff it stays at the
// default set here. The range starts as the whole song and is narrowed to a complete selection.
void CActualPitchesPage::initializePage() {
    QV::CSong* pSong = m_pWizard->GetSong();
    const QV::CStaffArrangement* pArrangement = pSong->GetStaffArrangement();
    m_currentKey = QV::KEYSIG(0, QV::ACC_NONE);
    if (pArrangement != nullptr) {
        POSITION pos = nullptr;
        for (QV::CStaffDescription* pStaff = pArrangement->GetFirstStaff(pos); pStaff != nullptr;
             pStaff = pArrangement->GetNextStaff(pos)) {
            QV::CTrack* pTrack = pStaff->GetTrack();
            if (pStaff->IsHidden() || pTrack == nullptr || pTrack->IsConductor() || pTrack->IsDrum())
                continue;
            if (const QV::CTrackMeasure* pMeasure = pTrack->GetMeasure(0, nullptr, false))
                m_currentKey = pArrangement->IsConcertPitch() ? pMeasure->GetConcertKey()
                                                              : pMeasure->GetWrittenKey();
            // Only the first suitable staff counts, even if its first measure could not be
            // fetched.
            break;
        }
    }
    m_newKey = m_currentKey;
    m_picker.Initialise(nullptr);
    int nFirst = 1;
    int nLast = 1;
    pSong->GetMeasureNumberRange(nFirst, nLast);
    if (CQLView* pView = m_pWizard->GetView()) {
        QV::CTrack* pFirstTrack = nullptr;
        QV::CTrack* pLastTrack = nullptr;
        QV::CLocation start;
        QV::CLocation end;
        if (pView->GetRangeSelection().IsComplete() &&
            pView->GetSelectionRange(TRUE, pFirstTrack, pLastTrack, start, end)) {
            const int nNumber = pSong->GetFirstMeasureNumber();
            nFirst = start.m_nMeasure + nNumber;
            // An end at offset zero lies on the barline before its measure, which is then not
            // included. With numbering from 1, a selection from index 2 to the start of index 5
            // gives measures 3 to 5.
            nLast = end.m_nMeasure + nNumber - (end.m_offset.IsZero() ? 1 : 0);
            // A selection that starts and ends on the same barline would otherwise end one measure
            // before it starts.
            nLast = std::max(nFirst, nLast);
        }
    }
    m_pFrom->setText(QString::number(nFirst));
    m_pTo->setText(QString::number(nLast));
    m_pHalfSteps->setText(QStringLiteral("0"));
    m_pDirection->button(0)->setChecked(true);
}

void CActualPitchesPage::OnKeyChanged() {
    m_pHalfSteps->setText(
        QString::number(dialogs::HalfStepsBetweenKeys(m_currentKey, m_newKey, IsDown())));
}

void CActualPitchesPage::OnHalfStepsTyped() {
    // An emptied field is usually about to be retyped, so the chosen key is left alone.
    if (m_pHalfSteps->text().isEmpty())
        return;
    // Only the key is reduced to one octave: 15 shows the same key as 3, but the notes will move
    // by the full 15.
    m_newKey = dialogs::KeyAfterHalfSteps(m_currentKey, GetHalfSteps(), IsDown());
    m_picker.ShowKey();
}

void CActualPitchesPage::OnDirectionClicked() {
    // The number is changed and the key is not: 3 up to a key becomes 9 down to the same key.
    m_pHalfSteps->setText(QString::number(dialogs::FlipHalfSteps(GetHalfSteps())));
}

bool CActualPitchesPage::validatePage() {
    int nFrom = 0;
    int nTo = 0;
    int h = 0;
    // The fields are tested from the top and the first bad one gets the focus. Blank half-steps
    // are allowed and leave h at 0.
    QLineEdit* pBad = !ParseInteger(m_pFrom->text(), nFrom) ? m_pFrom
                      : !ParseInteger(m_pTo->text(), nTo)   ? m_pTo
                      : (!m_pHalfSteps->text().trimmed().isEmpty() &&
                         !ParseInteger(m_pHalfSteps->text(), h))
                          ? m_pHalfSteps
                          : nullptr;
    if (pBad != nullptr) {
        ShowMessage(kPromptInteger);
        pBad->setFocus();
        return false;
    }
    QV::CSong* pSong = m_pWizard->GetSong();
    int nFirstNumber = 1;
    int nLastNumber = 1;
    pSong->GetMeasureNumberRange(nFirstNumber, nLastNumber);
    // Typed measure numbers become indices, cut to the song. With measures 1 to 20, "3 to 99"
    // becomes 2 to 19, and a start of 0 becomes index 0.
    const int nFirst = std::max(0, nFrom - nFirstNumber);
    const int nLast = std::min(nTo, nLastNumber) - nFirstNumber;
    // Also catches a start beyond the last measure: 25 of 20 gives 24 against 19.
    if (nFirst > nLast) {
        ShowMessage("First measure cannot be greater than last measure.");
        m_pFrom->setFocus();
        return false;
    }
    CWaitCursor wait;
    if (m_pWizard->GetView() != nullptr)
        dialogs::TransposeAsHeardPitches(*m_pWizard->GetView(), nFirst, nLast, IsDown() ? -h : h,
                                         m_currentKey, m_newKey);
    return true;
}

// ---- instrument key

CInstrumentKeyPage::CInstrumentKeyPage(CTransposeWizard* pWizard)
    : QWizardPage(pWizard), m_pWizard(pWizard) {
    setTitle(QStringLiteral("Transpose Instrument Key (step 2 of 2)"));
    auto* pLayout = new QVBoxLayout(this);
    m_pGrid = new CTransposeTrackGridCtl(this);
    CDialog::SetControlId(m_pGrid, IDC_GRID);
    m_pGrid->setMinimumSize(520, 180);
    pLayout->addWidget(m_pGrid);
    auto* pLookUpAll = new QPushButton(QStringLiteral("Look Up All Instrument Transpositions"), this);
    CDialog::SetControlId(pLookUpAll, IDC_LOOK_UP_ALL);
    QObject::connect(pLookUpAll, &QPushButton::clicked, this, [this] { m_pGrid->LookUpAll(); });
    pLayout->addWidget(pLookUpAll);
    m_pShow = new QButtonGroup(this);
    const char* texts[2] = {"Show concert pitches", "Show transposed pitches"};
    for (int i = 0; i < 2; ++i) {
        auto* pRadio = new QRadioButton(QString::fromLatin1(texts[i]), this);
        CDialog::SetControlId(pRadio, IDC_CONCERT + i);
        m_pShow->addButton(pRadio, i);
        pLayout->addWidget(pRadio);
    }
    // Set once here and not in initializePage, so this choice survives going back and forth,
    // whereas the grid is filled afresh.
    SetShowChoice(1);
}

void CInstrumentKeyPage::SetShowChoice(int nChoice) {
    m_pShow->button(nChoice)->setChecked(true);
}

void CInstrumentKeyPage::initializePage() {
    m_pGrid->Initialize(m_pWizard->GetSong());
}

// The wizard finishes even without a view or when the view refuses the command; the song is then
// left unchanged.
bool CInstrumentKeyPage::validatePage() {
    CQLView* pView = m_pWizard->GetView();
    if (pView == nullptr)
        return true;
    CWaitCursor wait;
    if (!pView->BeginCommand("Transpose As-Read Notes", 0, FALSE, TRUE))
        return true;
    pView->GetScore()->WaitForRepaginationPause();
    QV::CSong* pSong = m_pWizard->GetSong();
    CUndoManager* pUndo = pSong->GetRecordingManager();
    m_pGrid->ApplyTranspositions(pUndo);
    // Set within the same command as the transpositions, so both are in place before the measures
    // are invalidated and the notation is updated.
    if (QV::CStaffArrangement* pArrangement = pSong->GetStaffArrangement())
        pArrangement->SetConcertPitch(pUndo, m_pShow->checkedId() == 0 ? TRUE : FALSE);
    pSong->InvalidateAllTrackMeasures(true, pUndo);
    pView->GetScore()->UpdateNotation(-1, TRUE, 0);
    // A staff's transposition applies to the whole song, so the slurs of every measure are
    // covered, with the conductor's count giving the last index.
    dialogs::FollowTransposedNotes(*pView, 0, pSong->GetConductor()->GetMeasureCount() - 1);
    pView->InvalidateScore(FALSE);
    return true;
}
