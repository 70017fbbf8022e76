/*
 * Lets the user edit named matrices of chord types and, in the larger dialog, also choose
 * measures, staves and alignment for a transcription. A style is loaded into m_style and copied to
 * the grid's check boxes; edits live only there until ReadStyle copies them back, after which Save
 * can store them under a name. The grid's m_bModified flag decides whether the user is asked about
 * saving, so code that loads or stores a style resets it afterwards. CChordNameDlg adds its
 * controls above those of CChordStyleDlg and finishes through the base class's OnOK, which may
 * refuse to close.
 */
#include "app/dialogs/ChordStyleDlgs.h"

#include "app/dialogs/DialogControls.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "app/dialogs/PartWizard.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/music/IniList.h"
#include "engine/song/tracks/Track.h"
#include "engine/transcribe/ChordNameTranscription.h"
#include "platform/ui/UiTypes.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace dialogs {

// Returns the line to show and moves the cycle on; the caller must write it to the grid. State 2
// means a fresh start, 0 that the normal line is showing, 1 that the empty line is. With cells
// 1000 and normal 1100, successive clicks give 1100, 0000 and then the saved 1000, after which the
// cycle starts over.
std::vector<bool> HeaderClick(CHeaderCycle& cycle, int nIndex, const std::vector<bool>& cells,
                              const std::vector<bool>& normal) {
    // A click on another header abandons the running cycle, because the saved line belongs to the
    // header clicked before.
    if (nIndex != cycle.nLast)
        cycle.nState = 2;
    cycle.nLast = nIndex;
    const std::vector<bool> none(cells.size(), false);
    switch (cycle.nState) {
    case 2: {
        // The snapshot is taken only at the start of a cycle; taking it on a later click would
        // replace the user's pattern with the normal or empty line.
        cycle.saved = cells;
        bool bMissingNormal = false;
        for (size_t i = 0; i < cells.size() && i < normal.size(); ++i)
            bMissingNormal = bMissingNormal || (!cells[i] && normal[i]);
        // The normal line comes first only if it would add a check. With cells 1110 and normal
        // 1100 nothing is missing, so the first click clears the line and the next one brings 1110
        // back.
        cycle.nState = bMissingNormal ? 0 : 1;
        return bMissingNormal ? normal : none;
    }
    case 0:
        cycle.nState = 1;
        return none;
    default:
        // An empty snapshot is skipped, since restoring it would look like a click without effect.
        // A line that began empty thus alternates between normal and none.
        if (std::find(cycle.saved.begin(), cycle.saved.end(), true) != cycle.saved.end()) {
            cycle.nState = 2;
            return cycle.saved;
        }
        cycle.nState = 0;
        return normal;
    }
}

// The caller owns the list. The styles built on it receive a bare pointer, so the list has to be
// kept for as long as they use it.
std::unique_ptr<CIniFileEnumSection> ChordStyleList() {
    return std::make_unique<CIniFileEnumSection>(GetShellSettings().GetSettingsFilePath(),
                                                 "ChordStyles", "Style");
}

} // namespace dialogs

// ---- the grid

namespace {
const QColor kHeaderYellow(255, 255, 192);
const QColor kNotNormalGrey(192, 192, 192);
} // namespace

CChordTypeGridCtl::CChordTypeGridCtl(QWidget* pParent) : CGridWnd(pParent) {
    // Rows and columns swap places: the style's rows, the qualities, become grid columns, and its
    // columns, the extensions, become grid rows. Index 0 of each axis holds the headers, so
    // quality 2 with extension 5 sits in grid row 6, column 3.
    SetColCount(QV::CChordStyle::kRows);
    SetRowCount(QV::CChordStyle::kColumns);
    // Qt counts header sections from 0 and the grid counts its rows from 1, so section 0 becomes
    // row 1, the "simple" extension.
    QObject::connect(verticalHeader(), &QHeaderView::sectionClicked, this,
                     [this](int nSection) { ClickRowHeader(nSection + 1); });
}

void CChordTypeGridCtl::Initialize(const QV::CChordStyle& style, const QV::CChordStyle& normal) {
    // Only the address is kept, and later header clicks read through it, so the normal style must
    // outlive the use of the grid.
    m_pNormal = &normal;
    for (int q = 0; q < QV::CChordStyle::kRows; ++q) {
        SetColHeader(q + 1, QString::fromStdString(style.GetRowName(q)));
        Model().Cell(0, q + 1).interior = kHeaderYellow;
    }
    for (int e = 0; e < QV::CChordStyle::kColumns; ++e) {
        std::string name = e == 0 ? std::string("simple") : style.GetColumnName(e);
        // A name ending in a digit is turned into an ordinal, for example "7" into "7th"; names
        // ending in a letter stay as they are.
        if (e > 0 && !name.empty() && name.back() >= '0' && name.back() <= '9')
            name += "th";
        Model().Cell(e + 1, 0).value = QString::fromStdString(name);
        Model().Cell(e + 1, 0).interior = kHeaderYellow;
        for (int q = 0; q < QV::CChordStyle::kRows; ++q) {
            CGridStyle cell;
            cell.kind = EGridCellKind::CheckBox;
            cell.value = QStringLiteral("0");
            // SetStyle comes before the colouring, as the fresh cell style carries no interior
            // colour of its own choosing and would otherwise replace the one set next.
            SetStyle(e + 1, q + 1, cell);
            SetTypeInNormalStyle(q, e, normal.IsEnabled(q, e));
        }
    }
    ShowStyle(style);
}

void CChordTypeGridCtl::SetTypeChecked(int nQuality, int nExtension, bool bChecked) {
    SetValue(nExtension + 1, nQuality + 1, bChecked ? QStringLiteral("1") : QStringLiteral("0"));
}

bool CChordTypeGridCtl::IsTypeChecked(int nQuality, int nExtension) const {
    return GetValue(nExtension + 1, nQuality + 1) == QLatin1String("1");
}

void CChordTypeGridCtl::SetTypeInNormalStyle(int nQuality, int nExtension, bool bInNormal) {
    // Changes the colour alone; whether the type is checked is kept separately in the cell's
    // value.
    SetInterior(nExtension + 1, nQuality + 1, bInNormal ? QColor(Qt::white) : kNotNormalGrey);
}

bool CChordTypeGridCtl::HasCheckedType() const {
    for (int q = 0; q < QV::CChordStyle::kRows; ++q)
        for (int e = 0; e < QV::CChordStyle::kColumns; ++e)
            if (IsTypeChecked(q, e))
                return true;
    return false;
}

// Overwrites every check box with the style's flags and leaves m_bModified alone, so a caller that
// loads a style has to reset the flag itself.
void CChordTypeGridCtl::ShowStyle(const QV::CChordStyle& style) {
    for (int q = 0; q < QV::CChordStyle::kRows; ++q)
        for (int e = 0; e < QV::CChordStyle::kColumns; ++e)
            SetTypeChecked(q, e, style.IsEnabled(q, e));
}

void CChordTypeGridCtl::ReadStyle(QV::CChordStyle& style) const {
    for (int q = 0; q < QV::CChordStyle::kRows; ++q)
        for (int e = 0; e < QV::CChordStyle::kColumns; ++e)
            style.SetEnabled(q, e, IsTypeChecked(q, e));
}

void CChordTypeGridCtl::ClickRowHeader(int nRow) {
    // Rejects clicks that come before Initialize has supplied the normal style, and header
    // positions outside the matrix, such as row 0.
    if (m_pNormal == nullptr || nRow < 1 || nRow > QV::CChordStyle::kColumns)
        return;
    const int e = nRow - 1;
    std::vector<bool> cells;
    std::vector<bool> normal;
    for (int q = 0; q < QV::CChordStyle::kRows; ++q) {
        cells.push_back(IsTypeChecked(q, e));
        normal.push_back(m_pNormal->IsEnabled(q, e));
    }
    // Rows and columns each keep a cycle of their own, so the last index of one kind is not
    // mistaken for that of the other. The result has one flag per quality, as both input lines do,
    // which makes the indexing below valid.
    const std::vector<bool> next = dialogs::HeaderClick(m_rows, e, cells, normal);
    for (int q = 0; q < QV::CChordStyle::kRows; ++q)
        SetTypeChecked(q, e, next[static_cast<size_t>(q)]);
    // Counts as an edit even if the line comes out unchanged, as when it is empty both now and in
    // the normal style.
    m_bModified = true;
}

void CChordTypeGridCtl::ClickColumnHeader(int nCol) {
    if (m_pNormal == nullptr || nCol < 1 || nCol > QV::CChordStyle::kRows)
        return;
    // Mirrors ClickRowHeader with the axes exchanged: the quality is fixed and the line runs over
    // the extensions.
    const int q = nCol - 1;
    std::vector<bool> cells;
    std::vector<bool> normal;
    for (int e = 0; e < QV::CChordStyle::kColumns; ++e) {
        cells.push_back(IsTypeChecked(q, e));
        normal.push_back(m_pNormal->IsEnabled(q, e));
    }
    const std::vector<bool> next = dialogs::HeaderClick(m_columns, q, cells, normal);
    for (int e = 0; e < QV::CChordStyle::kColumns; ++e)
        SetTypeChecked(q, e, next[static_cast<size_t>(e)]);
    m_bModified = true;
}

void CChordTypeGridCtl::OnCheckToggled(int, int, bool) {
    // A single box lies on one row and one column, so both cycles restart. The next header click
    // then saves the line with this change in it, and not an older snapshot.
    m_rows.nState = 2;
    m_columns.nState = 2;
    m_bModified = true;
}

// ---- a new style's name

CAddChordStyleDlg::CAddChordStyleDlg(QWidget* pParent) : CDialogWithHelp(IDD, pParent) {
    setWindowTitle(QStringLiteral("Add Chord Style"));
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(new QLabel(QStringLiteral("Enter name for new chord style:"), this));
    auto* pEdit = new QLineEdit(this);
    SetControlId(pEdit, IDC_NAME);
    pLayout->addWidget(pEdit);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    AddHelpButton(pButtons);
    QObject::connect(pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QObject::connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    pLayout->addWidget(pButtons);
}

void CAddChordStyleDlg::DoDataExchange(CDataExchange& dx) {
    // An empty name is not refused here; OnAdd treats it like a cancelled dialog.
    dx.Text(IDC_NAME, m_strName);
}

// ---- the style dialog

CChordStyleDlg::CChordStyleDlg(const std::string& styleName, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_strStyle(styleName), m_pList(dialogs::ChordStyleList()) {
    setWindowTitle(QStringLiteral("Chord Style"));
    // m_style is declared ahead of m_pList and so is constructed before the list exists; it starts
    // with a null list and receives the real one here.
    m_style = QV::CChordStyle(m_pList.get());
    m_normal = QV::CChordStyle(m_pList.get());
    m_normal.Load("Normal");
    auto* pLayout = new QVBoxLayout(this);
    auto* pForm = new QFormLayout;
    m_pStyles = new QComboBox(this);
    m_pStyles->setEditable(true);
    SetControlId(m_pStyles, IDC_STYLE);
    pForm->addRow(QStringLiteral("Chord style:"), m_pStyles);
    pLayout->addLayout(pForm);
    m_pGrid = new CChordTypeGridCtl(this);
    SetControlId(m_pGrid, CChordTypeGridCtl::IDC_GRID);
    m_pGrid->setMinimumSize(360, 300);
    pLayout->addWidget(new QLabel(QStringLiteral("Chord Types"), this));
    pLayout->addWidget(m_pGrid);
    auto* pRow = new QHBoxLayout;
    const std::pair<const char*, int> buttons[3] = {{"Add", IDC_ADD}, {"Remove", IDC_REMOVE}, {"Save", IDC_SAVE}};
    for (const auto& [text, nId] : buttons) {
        auto* pButton = new QPushButton(QString::fromLatin1(text), this);
        SetControlId(pButton, nId);
        pRow->addWidget(pButton);
        // The init capture makes a plain copy of nId, because a structured binding cannot be
        // captured by its bare name before C++20.
        QObject::connect(pButton, &QPushButton::clicked, this, [this, nId = nId] {
            if (nId == IDC_ADD)
                OnAdd();
            else if (nId == IDC_REMOVE)
                OnRemove();
            else
                OnSave();
        });
    }
    pLayout->addLayout(pRow);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    AddHelpButton(pButtons);
    QObject::connect(pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QObject::connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    pLayout->addWidget(pButtons);
    QObject::connect(m_pStyles, &QComboBox::activated, this, [this] { OnStyleChosen(); });
}

// Only the matrix falls back to "Normal". The callers keep the requested name in m_strStyle, so a
// later save goes to that name and does not touch the normal style.
void CChordStyleDlg::LoadStyle(const std::string& name) {
    // A name the list does not hold (a new name, or the first start) shows the built-in types.
    m_style.Load(m_pList != nullptr && m_pList->Find(name) >= 0 ? name : std::string("Normal"));
}

void CChordStyleDlg::FillStyleList(const std::string& select) {
    // Clearing and refilling changes the current item several times; blocking the signals keeps
    // listeners from reacting to those passing states.
    const QSignalBlocker block(m_pStyles);
    m_pStyles->clear();
    for (int i = 0; i < m_style.GetStyleCount(); ++i) {
        std::string name;
        // "Normal" is the pattern behind the header clicks, so it is not offered as a choice.
        if (m_style.GetStyleName(i, name) && name != "Normal")
            m_pStyles->addItem(QString::fromStdString(name));
    }
    // The combo box is editable, so a name missing from the list is still shown as its text.
    m_pStyles->setCurrentText(QString::fromStdString(select));
}

BOOL CChordStyleDlg::OnInitDialog() {
    if (m_strStyle.empty())
        m_strStyle = m_style.GetMostRecentStyleName();
    LoadStyle(m_strStyle);
    // Needs the style loaded first, because Initialize also copies its flags into the check boxes.
    m_pGrid->Initialize(m_style, m_normal);
    FillStyleList(m_strStyle);
    m_pGrid->m_bModified = false;
    return CDialogWithHelp::OnInitDialog();
}

void CChordStyleDlg::OnStyleChosen() {
    const std::string chosen = m_pStyles->currentText().toStdString();
    // The combo box already shows the new choice, so edits are stored under m_strStyle, which
    // still names the style being left. This has to happen before LoadStyle overwrites m_style;
    // any answer but yes drops the edits.
    if (m_pGrid->m_bModified &&
        AskYesNo("Do you wish to save changes to the current chord style before selecting "
                 "another chord style?") == IDYES) {
        m_pGrid->ReadStyle(m_style);
        m_style.Save(m_strStyle);
    }
    m_strStyle = chosen;
    LoadStyle(chosen);
    m_pGrid->ShowStyle(m_style);
    m_pGrid->m_bModified = false;
}

void CChordStyleDlg::OnAdd() {
    CAddChordStyleDlg dialog(this);
    if (RunDialogModal(dialog) != IDOK || dialog.m_strName.empty())
        return;
    // The new style starts as a copy of what the grid shows, unsaved edits included; the style
    // that was showing is not saved under its own name.
    m_pGrid->ReadStyle(m_style);
    m_style.Save(dialog.m_strName);
    m_strStyle = dialog.m_strName;
    FillStyleList(m_strStyle);
    m_pGrid->m_bModified = false;
}

void CChordStyleDlg::OnRemove() {
    const std::string name = m_pStyles->currentText().toStdString();
    // The list leaves this name out, but it can still be typed into the editable combo box, so it
    // is checked here.
    if (name == "Normal") {
        ShowWarning("The 'Normal' chord style determines which chord types are selected when you "
                    "click a column or row header.  The 'Normal' chord style cannot be removed.");
        return;
    }
    if (AskYesNo("Ok to remove music style " + name + "?") != IDYES)
        return;
    if (!m_style.RemoveStyleName(name)) {
        ShowWarning("Chord style '" + name + "' could not be found or could not be removed.");
        return;
    }
    FillStyleList(std::string());
    if (m_pStyles->count() > 0)
        m_pStyles->setCurrentIndex(0);
    m_pStyles->setCurrentText(QString());
}

void CChordStyleDlg::OnSave() {
    m_pGrid->ReadStyle(m_style);
    // Takes the name from the combo box text, so typing another name before pressing Save stores
    // the grid under that one and makes it current.
    m_strStyle = m_pStyles->currentText().toStdString();
    m_style.Save(m_strStyle);
    FillStyleList(m_strStyle);
    m_pGrid->m_bModified = false;
}

void CChordStyleDlg::OnOK() {
    // Returning without EndDialog keeps the dialog open; CChordNameDlg::OnOK recognises this case
    // by the dialog's result.
    if (!m_pGrid->HasCheckedType()) {
        ShowWarning("At least one chord type must be selected.");
        return;
    }
    // Read even if the user then declines to save, because the caller takes the matrix for this
    // run from m_style.
    m_pGrid->ReadStyle(m_style);
    m_strStyle = m_pStyles->currentText().toStdString();
    if (m_pGrid->m_bModified &&
        AskYesNo("Do you wish to save changes to the current chord style before transcribing "
                 "chord names?") == IDYES)
        m_style.Save(m_strStyle);
    m_style.SetMostRecentStyleName(m_strStyle);
    EndDialog(IDOK);
}

// Cancel may still store the edits if the user agrees, but it leaves m_strStyle and the most
// recent style name as they were.
void CChordStyleDlg::OnCancel() {
    if (m_pGrid->m_bModified &&
        AskYesNo("Do you Wish to save changes to the current chord style before transcribing "
                 "chord names?") == IDYES) {
        m_pGrid->ReadStyle(m_style);
        m_style.Save(m_pStyles->currentText().toStdString());
    }
    CDialogWithHelp::OnCancel();
}

// ---- chord-name transcription

CValueListSpin::CValueListSpin(QWidget* pParent) : QSpinBox(pParent) {
    setWrapping(false);
}

void CValueListSpin::SetValues(const std::vector<int>& values, int nChosen) {
    // The list is replaced first, because setting the range or value can make Qt ask textFromValue
    // for the text. With 120, 240 and 480 the range is 0 to 2, and index 2 shows "480". An empty
    // list gives the range 0 to 0.
    m_values = values;
    setRange(0, std::max(0, static_cast<int>(m_values.size()) - 1));
    setValue(nChosen);
    // The shown text changes with the list even when the index does not.
    lineEdit()->setText(textFromValue(value()));
}

int CValueListSpin::CurrentValue(int nFallback) const {
    if (m_values.empty())
        return nFallback;
    const int nAt = std::clamp(value(), 0, static_cast<int>(m_values.size()) - 1);
    return m_values[static_cast<size_t>(nAt)];
}

QString CValueListSpin::textFromValue(int nIndex) const {
    // Covers the time before SetValues, when index 0 exists in the spin box but not in the list.
    if (nIndex < 0 || nIndex >= static_cast<int>(m_values.size()))
        return QString();
    return QString::number(m_values[static_cast<size_t>(nIndex)]);
}

int CValueListSpin::valueFromText(const QString& text) const {
    // Turns a typed value back into its index: with 120, 240 and 480, "240" gives 1. A number that
    // is not listed leaves the current index in place.
    const auto it = std::find(m_values.begin(), m_values.end(), text.trimmed().toInt());
    return it != m_values.end() ? static_cast<int>(it - m_values.begin()) : value();
}

QValidator::State CValueListSpin::validate(QString& text, int& /*nPos*/) const {
    const QString typed = text.trimmed();
    // Empty text has to pass as unfinished, or the user could not delete the old number to type a
    // new one.
    if (typed.isEmpty())
        return QValidator::Intermediate;
    bool bNumber = false;
    const int n = typed.toInt(&bNumber);
    if (!bNumber)
        return QValidator::Invalid;
    if (std::find(m_values.begin(), m_values.end(), n) != m_values.end())
        return QValidator::Acceptable;
    // A value on the way to one of the list's (the "9" of "960").
    for (int v : m_values)
        if (QString::number(v).startsWith(typed))
            return QValidator::Intermediate;
    return QValidator::Invalid;
}

CChordNameDlg::CChordNameDlg(QV::CSong* pSong, int nFirst, int nLast, const std::string& styleName,
                             QWidget* pParent)
    : CChordStyleDlg(styleName, pParent), m_nFirst(nFirst), m_nLast(nLast), m_pSong(pSong) {
    // The base constructor was given its own IDD, 1746; here the name means this class's 420, so
    // help is looked up for this dialog.
    m_nIDHelp = IDD;
    setWindowTitle(QStringLiteral("Chord Name Transcription"));
    // Relies on the base constructor having installed a QVBoxLayout as the top layout; changing
    // its type there would break this cast.
    auto* pBox = static_cast<QVBoxLayout*>(layout());
    auto* pForm = new QFormLayout;
    m_pFrom = new QLineEdit(this);
    SetControlId(m_pFrom, IDC_FROM);
    m_pTo = new QLineEdit(this);
    SetControlId(m_pTo, IDC_TO);
    pForm->addRow(QStringLiteral("From measure:"), m_pFrom);
    pForm->addRow(QStringLiteral("To measure:"), m_pTo);
    m_pAlignment = new CValueListSpin(this);
    SetControlId(m_pAlignment, IDC_ALIGNMENT);
    pForm->addRow(QStringLiteral("Align chord names on (ticks):"), m_pAlignment);
    m_pUnknown = new QLineEdit(this);
    SetControlId(m_pUnknown, IDC_UNKNOWN_TEXT);
    pForm->addRow(QStringLiteral("Text shown for undetermined chord names:"), m_pUnknown);
    // Positions 0 to 3 put the new controls, in this order, above everything the base class laid
    // out.
    pBox->insertLayout(0, pForm);
    pBox->insertWidget(1, new QLabel(QStringLiteral("Select staves which contain chord harmonies:"), this));
    m_pStaves = new QListWidget(this);
    m_pStaves->setSelectionMode(QAbstractItemView::MultiSelection);
    SetControlId(m_pStaves, IDC_STAVES);
    pBox->insertWidget(2, m_pStaves);
    auto* pRow = new QHBoxLayout;
    auto* pAll = new QPushButton(QStringLiteral("All Staves (except drums)"), this);
    SetControlId(pAll, IDC_ALL_STAVES);
    auto* pViewed = new QPushButton(QStringLiteral("Currently Viewed Staves"), this);
    SetControlId(pViewed, IDC_VIEWED_STAVES);
    pRow->addWidget(pAll);
    pRow->addWidget(pViewed);
    pBox->insertLayout(3, pRow);
    QObject::connect(pAll, &QPushButton::clicked, this, [this] { ListStaves(true); });
    QObject::connect(pViewed, &QPushButton::clicked, this, [this] { ListStaves(false); });
}

void CChordNameDlg::ListStaves(bool bAll) {
    // Rebuilding the list discards any selection made by hand, so each of the two buttons sets the
    // selection afresh.
    m_pStaves->clear();
    const QV::CStaffArrangement* pPart = m_pSong->GetStaffArrangement();
    QV::CTrackList* pTracks = m_pSong->GetTrackList();
    POSITION pos = nullptr;
    for (QV::CTrack* p = pTracks->GetFirstTrack(pos); p != nullptr; p = pTracks->GetNextTrack(pos)) {
        if (p->IsConductor() || p->IsDrum())
            continue;
        // Passing the list as parent inserts the item at once, which setSelected below needs: it
        // has no effect on an item outside a list.
        auto* pItem = new QListWidgetItem(QString::fromStdString(p->GetName()), m_pStaves);
        // Holds a bare pointer to the song's track, which OnOK reads back, so the tracks must stay
        // in place while the dialog is open.
        pItem->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(p)));
        const QV::CStaffDescription* pStaff = pPart != nullptr ? pPart->FindStaffOfTrack(p) : nullptr;
        // A track with no staff in the arrangement is still listed, but it is selected only when
        // all are asked for.
        pItem->setSelected(bAll || (pStaff != nullptr && !pStaff->IsHidden()));
    }
}

BOOL CChordNameDlg::OnInitDialog() {
    const int nNumber = m_pSong->GetFirstMeasureNumber();
    // The members hold measure indices and the fields show measure numbers: with a first number of
    // 1, index 4 appears as "5". OnOK subtracts the same offset.
    m_pFrom->setText(QString::number(m_nFirst + nNumber));
    m_pTo->setText(QString::number(m_nLast + nNumber));
    QV::METER meter;
    // The choice of alignments depends on the meter at the start of the range; a negative index is
    // read as the first measure.
    m_pSong->GetConductor()->GetMeter(meter, std::max(0, m_nFirst));
    int nChosen = 0;
    m_alignments = dialogs::ChordAlignmentValues(meter, nChosen);
    m_pAlignment->SetValues(m_alignments, nChosen);
    m_pUnknown->setText(QString::fromStdString(
        GetShellSettings().GetProfileString("ChordNames", "UnknownChordNameText", "[ __ ]")));
    ListStaves(false);
    return CChordStyleDlg::OnInitDialog();
}

void CChordNameDlg::OnOK() {
    int nFirstNumber = 1;
    int nLastNumber = 1;
    m_pSong->GetMeasureNumberRange(nFirstNumber, nLastNumber);
    bool bFrom = false;
    bool bTo = false;
    // Numbers beyond the song are pulled in: in a song numbered 1 to 32, "0" and "99" become 1 and
    // 32, then indices 0 and 31. Text that is no integer converts to 0, which could pass for a
    // clamped entry, so the two flags are tested afterwards.
    const int nFrom = std::max(nFirstNumber, m_pFrom->text().trimmed().toInt(&bFrom));
    const int nTo = std::min(nLastNumber, m_pTo->text().trimmed().toInt(&bTo));
    if (!bFrom || !bTo) {
        ShowWarning(kPromptInteger);
        return;
    }
    m_nFirst = nFrom - m_pSong->GetFirstMeasureNumber();
    m_nLast = nTo - m_pSong->GetFirstMeasureNumber();
    m_nAlignTicks = m_pAlignment->CurrentValue(480);
    // OnOK can run more than once, since the base class may refuse to close; without this the
    // tracks would be added again.
    m_tracks.clear();
    for (int i = 0; i < m_pStaves->count(); ++i)
        if (m_pStaves->item(i)->isSelected())
            m_tracks.push_back(static_cast<QV::CTrack*>(m_pStaves->item(i)->data(Qt::UserRole).value<void*>()));
    m_strUnknown = m_pUnknown->text().toStdString();
    CChordStyleDlg::OnOK();
    // The text is stored only once the base class has accepted the dialog. An empty text leaves
    // both the stored setting and the text in use as they were.
    if (result() == QDialog::Accepted && !m_strUnknown.empty()) {
        GetShellSettings().WriteProfileString("ChordNames", "UnknownChordNameText", m_strUnknown);
        QV::SetUnknownChordNameText(m_strUnknown);
    }
}
