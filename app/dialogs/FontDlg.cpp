/*
 * Lets the user choose fonts for a song, for a single text object, and a default size together
 * with stretch and staff spacing. The Fonts dialog copies the current part's font slots into an
 * array of its own, edits that copy through the controls, and writes it to the chosen parts as one
 * command on OK. The other two dialogs leave their results in members and end with a code. Sizes
 * are integers in tenths of a point throughout, and song strings are converted between code page
 * 1252 and Unicode wherever they meet a widget. An inherited face or size is carried by a flag
 * next to the value, so the two have to be changed together.
 */
#include "app/dialogs/FontDlg.h"

#include "app/shell/frames/PointSizeComboBox.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "app/shell/settings/SettingsKeys.h"
#include "app/view/QLView.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "platform/core/Codec.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

using namespace QV;

namespace {

// Rows appear in the list in this order, while the number is the slot in the font manager, so a
// row and its slot usually differ: row 3, Page Text, is slot 12. Slots such as 3, 4 and 5 have no
// row, yet the Fonts dialog still loads, rescales and writes them.
constexpr CFontType kFontTypes[kFontTypeCount] = {
    {"Default Font", 0},
    {"Music Symbols", 1},
    {"Lyrics", 2},
    {"Page Text", 12},
    {"Free Text (Annotations)", 13},
    {"Instrument Names", 11},
    {"Measure Numbers", 7},
    {"Rehearsal Marks", 6},
    {"Ending Numbers", 10},
    {"Chord Names", 14},
    {"8va and 8va bassa", 16},
    {"Instrument Sound Change", 17},
};

// Whole points here; FillFontSizeList multiplies by ten to get the unit used everywhere else, so
// 12 is stored as 120.
constexpr int kListSizes[kFontListSizeCount] = {3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 14,
                                                16, 18, 20, 22, 24, 26, 28, 32, 36, 40, 48};

// Sizes typed in the dialogs: 2.0 to 64.0 points.
constexpr int kMinimumSize = 20;
// Both limits are in tenths of a point and are handed to the size box of each of the three
// dialogs.
constexpr int kMaximumSize = 640;

// The face the default face stands for.
std::string GlobalDefaultFace(const CSongFontManager* pFonts, const CStaffArrangement* pPart) {
    // Without a font manager, without a font for the part or with an empty face name, the result
    // is Times New Roman, so callers never store an empty face.
    const CFontDescription* p = pFonts != nullptr ? pFonts->GetObjectFont(pPart) : nullptr;
    return p != nullptr && !p->m_strFace.empty() ? p->m_strFace : "Times New Roman";
}

// A face the system lacks (a song's Windows face, which fontconfig draws with its stand-in)
// joins the list as it is, so that the song keeps its face.
void ShowFace(QComboBox* pBox, const std::string& face) {
    // The stored name is in code page 1252 and must become Unicode before it can be compared with
    // the family names in the list; ChosenFace converts back.
    const QString text = QString::fromStdString(Cp1252ToUtf8(face));
    // This match ignores case, so a song that says ARIAL selects the entry Arial instead of adding
    // a second one.
    int nIndex = pBox->findText(text, Qt::MatchFixedString);
    if (nIndex < 0 && !text.isEmpty()) {
        pBox->addItem(text);
        nIndex = pBox->count() - 1;
    }
    // An empty name that matches no entry leaves the box as it was.
    if (nIndex >= 0)
        pBox->setCurrentIndex(nIndex);
}

// Gives the text of the current entry as it is. The "(default)" entry is not treated specially
// here, so callers must deal with it beforehand.
std::string ChosenFace(const QComboBox* pBox) {
    return Utf8ToCp1252(pBox->currentText().toStdString());
}

} // namespace

// The index is a row of the type list, not a slot. It is clamped, so -1 (no row selected) gives
// the first row, Default Font.
const CFontType& GetFontType(int nIndex) {
    return kFontTypes[std::clamp(nIndex, 0, kFontTypeCount - 1)];
}

// Returns whole points, not tenths, and clamps the index to the ends of the table.
int GetFontListSize(int nIndex) {
    return kListSizes[std::clamp(nIndex, 0, kFontListSizeCount - 1)];
}

// Each entry carries its size in tenths as item data. The first entry carries 0 and must stay
// first, since the dialogs take index 0 or data 0 to mean that no size was picked.
void FillFontSizeList(QComboBox* pBox) {
    pBox->clear();
    pBox->addItem(QStringLiteral("(default)"), 0);
    for (int n : kListSizes)
        pBox->addItem(QString::number(n), n * 10);
}

// The "(default)" entry is added before the sorted families so that it stays at index 0, which
// OnFaceChosen tests for.
void FillFontFaceList(QComboBox* pBox) {
    pBox->clear();
    pBox->addItem(QStringLiteral("(default)"));
    QStringList families = QFontDatabase::families();
    families.removeDuplicates();
    families.sort(Qt::CaseInsensitive);
    for (const QString& family : families)
        pBox->addItem(family);
}

// ---- Fonts

CFontsDlg::CFontsDlg(CQLView* pView, CSong* pSong, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_pView(pView), m_pSong(pSong),
      m_pTypes(new QListWidget(this)), m_pFace(new QComboBox(this)),
      m_pDefaultFace(new QCheckBox(QStringLiteral("Use default font type"), this)),
      m_pSize(new CPointSizeComboBox(this)),
      m_pDefaultSize(new QCheckBox(QStringLiteral("Use default point size"), this)),
      m_pBold(new QCheckBox(QStringLiteral("Bold"), this)),
      m_pItalic(new QCheckBox(QStringLiteral("Italic"), this)),
      m_pScale(new QCheckBox(QStringLiteral("Scale non-default font sizes proportionally"), this)),
      m_pParts(new QListWidget(this)) {
    setWindowTitle(QStringLiteral("Fonts"));
    // The ids are set on every control that other code may look up by number; the object font
    // dialog below reuses several of them for its own controls.
    SetControlId(m_pTypes, IDC_TYPES);
    SetControlId(m_pFace, IDC_FACE);
    SetControlId(m_pDefaultFace, IDC_DEFAULT_FACE);
    SetControlId(m_pSize, IDC_SIZE);
    SetControlId(m_pDefaultSize, IDC_DEFAULT_SIZE);
    SetControlId(m_pBold, IDC_BOLD);
    SetControlId(m_pItalic, IDC_ITALIC);
    SetControlId(m_pScale, IDC_SCALE);
    SetControlId(m_pParts, IDC_PARTS);
    m_pFace->setEditable(false);
    m_pSize->SetRange(kMinimumSize, kMaximumSize);
    m_pParts->setSelectionMode(QAbstractItemView::MultiSelection);
    // Stays hidden until the default size is edited, as only then are there other sizes to scale.
    m_pScale->hide();
    auto* pAll = new QPushButton(QStringLiteral("Select All Parts"), this);
    SetControlId(pAll, IDC_ALL_PARTS);
    auto* pSave = new QPushButton(QStringLiteral("Save As Default"), this);
    SetControlId(pSave, IDC_SAVE_DEFAULT);
    auto* pRestore = new QPushButton(QStringLiteral("Restore Default"), this);
    SetControlId(pRestore, IDC_RESTORE_DEFAULT);
    auto* pGrid = new QGridLayout(this);
    pGrid->addWidget(new QLabel(QStringLiteral("Text or Symbol Type"), this), 0, 0);
    pGrid->addWidget(m_pTypes, 1, 0, 8, 1);
    pGrid->addWidget(m_pFace, 1, 1);
    pGrid->addWidget(m_pDefaultFace, 2, 1);
    pGrid->addWidget(m_pSize, 3, 1);
    pGrid->addWidget(m_pDefaultSize, 4, 1);
    pGrid->addWidget(m_pBold, 5, 1);
    pGrid->addWidget(m_pItalic, 6, 1);
    pGrid->addWidget(m_pScale, 7, 1);
    pGrid->addWidget(new QLabel(QStringLiteral("Apply to Selected Parts:"), this), 9, 0);
    pGrid->addWidget(m_pParts, 10, 0);
    pGrid->addWidget(pAll, 10, 1);
    pGrid->addWidget(pSave, 11, 0);
    pGrid->addWidget(pRestore, 11, 1);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    AddHelpButton(pButtons);
    pGrid->addWidget(pButtons, 12, 0, 1, 2);
    connect(pButtons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(pButtons, &QDialogButtonBox::rejected, this, [this] { OnCancel(); });
    // This signal also fires when the program changes the row, unlike the ones connected below, so
    // m_bLoading has to mask it while the list is filled or the row is put back. Row -1, no
    // selection, is ignored as well.
    connect(m_pTypes, &QListWidget::currentRowChanged, this, [this](int n) {
        if (!m_bLoading && n >= 0)
            OnTypeChosen(n);
    });
    // These signals (activated, clicked, textEdited) come only from the user's actions. ShowType
    // can therefore set the controls without its own changes being taken for edits.
    connect(m_pFace, &QComboBox::activated, this, [this] { OnFaceChosen(); });
    connect(m_pDefaultFace, &QCheckBox::clicked, this, [this] { OnUseDefaultFace(); });
    connect(m_pDefaultSize, &QCheckBox::clicked, this, [this] { OnUseDefaultSize(); });
    connect(m_pSize, &QComboBox::activated, this, [this] { OnSizeChosen(); });
    connect(m_pSize->lineEdit(), &QLineEdit::textEdited, this, [this] { OnSizeTyped(); });
    // Fires on Enter or when the field loses focus, so a typed size reaches the font copy even if
    // no other row is chosen.
    connect(m_pSize->lineEdit(), &QLineEdit::editingFinished, this, [this] { CommitSize(); });
    connect(m_pBold, &QCheckBox::clicked, this, [this] { OnBold(); });
    connect(m_pItalic, &QCheckBox::clicked, this, [this] { OnItalic(); });
    connect(pAll, &QPushButton::clicked, this, [this] { m_pParts->selectAll(); });
    connect(pSave, &QPushButton::clicked, this, [this] { OnSaveAsDefault(); });
    connect(pRestore, &QPushButton::clicked, this, [this] { OnRestoreDefault(); });
}

// Scales in proportion and drops the fraction: with a default going from 120 to 110, a size of 70
// becomes 7700 / 120 = 64. The product is formed in 64 bits so that it cannot overflow an int. A
// default of zero or less at opening gives no ratio, and the size is returned unchanged.
int CFontsDlg::RescaledSize(int nSizeAtOpening, int nDefaultAtOpening, int nNewDefault) {
    if (nDefaultAtOpening <= 0)
        return nSizeAtOpening;
    return static_cast<int>(static_cast<long long>(nNewDefault) * nSizeAtOpening /
                            nDefaultAtOpening);
}

BOOL CFontsDlg::OnInitDialog() {
    CDialogWithHelp::OnInitDialog();
    // Held until the lists are filled and the first row is set, so that OnTypeChosen does not run
    // and commit a size from a half-filled dialog.
    m_bLoading = true;
    m_pCurrentPart = m_pSong != nullptr ? m_pSong->GetStaffArrangement() : nullptr;
    CListStaffArrangement* pList = m_pSong != nullptr ? m_pSong->GetArrangementList() : nullptr;
    for (CStaffArrangement* p = pList != nullptr ? pList->GetFirst() : nullptr; p != nullptr;
         p = p->GetNextChild()) {
        // Parts without a name are left out, except the current one, which is listed under a fixed
        // label.
        if (p->GetName().empty() && p != m_pCurrentPart)
            continue;
        // Grows in step with the list widget, so row i of the list is m_parts[i]; ChosenParts
        // depends on this.
        m_parts.push_back(p);
        auto* pItem = new QListWidgetItem(
            p->GetName().empty() ? QStringLiteral("Currently Selected Part")
                                 : QString::fromStdString(Cp1252ToUtf8(p->GetName())),
            m_pParts);
        // The item already belongs to the list through its constructor, which is needed for the
        // selection to take effect. Only the current part starts selected.
        pItem->setSelected(p == m_pCurrentPart);
    }
    CSongFontManager* pFonts = m_pSong != nullptr ? m_pSong->GetFontManager() : nullptr;
    // Copies every slot of the current part, so edits touch only the dialog and Cancel has nothing
    // to undo. A slot without a description keeps the default-constructed one.
    for (int i = 0; i < CSongFontManager::kSlotCount; ++i) {
        const CFontDescription* p =
            pFonts != nullptr ? pFonts->GetSlotDescription(m_pCurrentPart, i) : nullptr;
        if (p != nullptr)
            m_fonts[i] = *p;
        // The sizes at opening are kept apart from the edited ones, as the fixed base for
        // RescaledSize.
        m_sizesAtOpening[i] = m_fonts[i].m_nSize;
    }
    for (const CFontType& type : kFontTypes)
        m_pTypes->addItem(QString::fromLatin1(type.name));
    FillFontFaceList(m_pFace);
    FillFontSizeList(m_pSize);
    m_pTypes->setCurrentRow(0);
    m_bLoading = false;
    // Called directly because the row change above was masked by m_bLoading.
    ShowType(0);
    return TRUE;
}

// Loads the controls from the font copy of one row. It does not save what the controls held
// before, so OnTypeChosen commits the size first.
void CFontsDlg::ShowType(int nIndex) {
    m_bLoading = true;
    // Has to be set before ShownSlot is asked, since that call takes no row and must answer for
    // the new one.
    m_nType = nIndex;
    const int nSlot = ShownSlot();
    const CFontDescription& f = m_fonts[nSlot];
    m_pBold->setChecked(f.m_nWeight == 700);
    m_pItalic->setChecked(f.m_bItalic != 0);
    // Slot 0 is the default itself and has nothing to inherit from, so its flag is ignored here
    // and in the size test below.
    const bool bUseDefaultFace = f.m_bInheritFace && nSlot != 0;
    m_pDefaultFace->setChecked(bUseDefaultFace);
    if (bUseDefaultFace)
        m_pFace->setCurrentIndex(0);
    else
        ShowFace(m_pFace, f.m_strFace);
    // A size of 0 counts as inherited even without the flag. The box then shows the default's
    // size: with slot 0 at 120 and this slot at 0, it shows 12 points.
    const bool bUseDefaultSize = (f.m_bInheritSize || f.m_nSize == 0) && nSlot != 0;
    m_pDefaultSize->setChecked(bUseDefaultSize);
    // Remembers the last valid size, which CommitSize puts back if the user types something
    // unusable.
    m_pSize->m_nRestoreSize = bUseDefaultSize ? m_fonts[0].m_nSize : f.m_nSize;
    m_pSize->SetPointSize(m_pSize->m_nRestoreSize);
    // This tests the row and not the slot: rows 0 and 1, Default Font and Music Symbols, cannot
    // switch to the default face. Music Symbols can still use the default size, and its face box
    // is disabled altogether.
    m_pDefaultFace->setEnabled(nIndex >= 2);
    m_pDefaultSize->setEnabled(nSlot != 0);
    m_pFace->setEnabled(nSlot != 1);
    m_bLoading = false;
}

// When this runs, m_nType is still the row being left, so CommitSize stores the typed size in the
// right slot. If the size is refused, the list goes back to that row, masked so that the move does
// not call this handler again.
void CFontsDlg::OnTypeChosen(int nIndex) {
    if (!CommitSize()) {
        m_bLoading = true;
        m_pTypes->setCurrentRow(m_nType);
        m_bLoading = false;
        return;
    }
    ShowType(nIndex);
}

// Choosing "(default)" only raises the flag and keeps the stored face name. A real face is stored
// and the flag cleared, as the flag would otherwise still win in ShowType.
void CFontsDlg::OnFaceChosen() {
    CFontDescription& f = m_fonts[ShownSlot()];
    if (m_pFace->currentIndex() == 0) {
        f.m_bInheritFace = TRUE;
    } else {
        f.SetFaceName(ChosenFace(m_pFace));
        f.m_bInheritFace = FALSE;
    }
}

void CFontsDlg::OnUseDefaultFace() {
    CFontDescription& f = m_fonts[ShownSlot()];
    if (m_pDefaultFace->isChecked()) {
        m_pFace->setCurrentIndex(0);
        // The flag alone makes the slot inherit, but a concrete face name is stored with it so
        // that the description is not left with an older one.
        f.SetFaceName(GlobalDefaultFace(m_pSong != nullptr ? m_pSong->GetFontManager() : nullptr,
                                        m_pCurrentPart));
        f.m_bInheritFace = TRUE;
    } else {
        // Turning the default off starts from the face of slot 0 as edited in this dialog, which
        // the user can then change.
        f.SetFaceName(m_fonts[0].m_strFace);
        f.m_bInheritFace = FALSE;
        ShowFace(m_pFace, f.m_strFace);
    }
}

// The box shows the default's size in both cases. Inheriting is stored as size 0 plus the flag;
// turning it off copies the default's number, so the slot starts out looking the same but no
// longer follows it.
void CFontsDlg::OnUseDefaultSize() {
    CFontDescription& f = m_fonts[ShownSlot()];
    m_pSize->SetPointSize(m_fonts[0].m_nSize);
    if (m_pDefaultSize->isChecked()) {
        f.m_nSize = 0;
        f.m_bInheritSize = TRUE;
    } else {
        f.m_nSize = m_fonts[0].m_nSize;
        f.m_bInheritSize = FALSE;
    }
}

void CFontsDlg::OnSizeChosen() {
    // The tick must go before the size is committed, since CommitSize stores "inherited" and
    // ignores the box while it is set.
    m_pDefaultSize->setChecked(false);
    const int nSize = m_pSize->currentData().toInt();
    // Item data of 0 belongs to the "(default)" entry, which has no number to show.
    if (nSize > 0)
        m_pSize->SetPointSize(nSize);
    OnSizeTyped();
}

// Runs on each keystroke. For any slot but the default it only marks the size as the user's own;
// the number itself is stored later by CommitSize. For slot 0 it rescales the other slots at once.
void CFontsDlg::OnSizeTyped() {
    const int nSlot = ShownSlot();
    if (nSlot != 0) {
        // Excludes this slot from the rescaling below if the default size is changed later.
        m_edited[nSlot] = true;
        m_pDefaultSize->setChecked(false);
        return;
    }
    int nNew = 0;
    std::string message;
    // A half-typed number may be invalid, so the message is dropped here; CommitSize is the one
    // that warns.
    if (!m_pSize->GetPointSize(nNew, message))
        return;
    // The default size changed: every other slot with a size of its own that was not
    // edited keeps its proportion to it.
    for (int i = 1; i < CSongFontManager::kSlotCount; ++i) {
        CFontDescription& f = m_fonts[i];
        if (f.m_bInheritSize || m_sizesAtOpening[i] == 0 || m_edited[i])
            continue;
        // Works from the sizes at opening, not the current ones, so passing through several values
        // while typing adds up no rounding. With 120 as default and 180 here, typing 14 points
        // gives 210, and changing that to 10 gives 150.
        f.m_nSize = RescaledSize(m_sizesAtOpening[i], m_sizesAtOpening[0], nNew);
    }
    m_pScale->show();
    m_pScale->setEnabled(true);
    m_pScale->setChecked(true);
}

// Moves the size from the box into the shown slot. On FALSE the user has been warned and the last
// valid size is back in the box, and the caller must stop what it was doing: changing the row or
// closing the dialog.
BOOL CFontsDlg::CommitSize() {
    CFontDescription& f = m_fonts[ShownSlot()];
    // Slot 0 goes on to the number even if the box is ticked, because the default needs a real
    // size.
    if (m_pDefaultSize->isChecked() && ShownSlot() != 0) {
        f.m_nSize = 0;
        f.m_bInheritSize = TRUE;
        return TRUE;
    }
    int nSize = 0;
    std::string message;
    if (!m_pSize->GetPointSize(nSize, message)) {
        ShowWarning(message);
        m_pSize->SetPointSize(m_pSize->m_nRestoreSize);
        return FALSE;
    }
    f.m_nSize = nSize;
    f.m_bInheritSize = FALSE;
    m_pSize->m_nRestoreSize = nSize;
    return TRUE;
}

void CFontsDlg::OnBold() {
    m_fonts[ShownSlot()].SetWeight(m_pBold->isChecked() ? 700 : 400);
    // Setting bold either way is a choice of its own, so the weight stops being inherited.
    m_fonts[ShownSlot()].m_bInheritWeight = FALSE;
}

void CFontsDlg::OnItalic() {
    m_fonts[ShownSlot()].m_bItalic = m_pItalic->isChecked() ? 1 : 0;
}

// Copies the dialog's fonts into the shell settings and leaves the song alone. An empty face and a
// size of 0 stand for "inherited".
void CFontsDlg::OnSaveAsDefault() {
    CQLAppSettings& settings = GetShellSettings();
    // Bounded by both counts, since the song's slots and the settings' slots are separate arrays.
    for (int i = 0; i < CSongFontManager::kSlotCount && i < kDefaultFontSlots; ++i) {
        const CFontDescription& f = m_fonts[i];
        CDefaultFontSetting& d = settings.m_DefaultFonts[i];
        d.face = f.m_bInheritFace ? std::string() : f.m_strFace;
        d.nSize = f.m_bInheritSize ? 0 : f.m_nSize;
        // Reduces the weight to two values: 600 and above is saved as 700, everything lighter as
        // 400.
        d.nWeight = f.m_nWeight >= 600 ? 700 : 400;
        d.bItalic = f.m_bItalic;
    }
}

// Replaces only the dialog's copies; the song gets them on OK. The shown row is loaded again at
// the end because its controls still hold the old font.
void CFontsDlg::OnRestoreDefault() {
    const CQLAppSettings& settings = GetShellSettings();
    for (int i = 0; i < CSongFontManager::kSlotCount && i < kDefaultFontSlots; ++i) {
        const CDefaultFontSetting& d = settings.m_DefaultFonts[i];
        CFontDescription f(nullptr, 0, d.face, d.nSize, d.nWeight, d.bItalic);
        m_fonts[i] = f;
    }
    ShowType(m_nType);
}

std::vector<CStaffArrangement*> CFontsDlg::ChosenParts() const {
    std::vector<CStaffArrangement*> chosen;
    for (int i = 0; i < m_pParts->count() && i < static_cast<int>(m_parts.size()); ++i) {
        if (m_pParts->item(i)->isSelected())
            chosen.push_back(m_parts[static_cast<size_t>(i)]);
    }
    // With nothing selected the current part is used. The result is empty only if there is no
    // current part either.
    if (chosen.empty() && m_pCurrentPart != nullptr)
        chosen.push_back(m_pCurrentPart);
    return chosen;
}

void CFontsDlg::OnOK() {
    // The size in the box may not have reached the font copy yet, and an invalid one keeps the
    // dialog open before any command has begun.
    if (!CommitSize())
        return;
    CSongFontManager* pFonts = m_pSong != nullptr ? m_pSong->GetFontManager() : nullptr;
    // With no fonts or no view there is nothing to apply to, and the dialog simply closes.
    if (pFonts == nullptr || m_pView == nullptr) {
        EndDialog(IDOK);
        return;
    }
    const std::vector<CStaffArrangement*> targets = ChosenParts();
    // One command covers all parts and slots, so they are undone together. If it cannot begin, the
    // dialog stays open with the edits intact.
    if (!m_pView->BeginCommand("Change Font Attributes", 0, FALSE, TRUE))
        return;
    CUndoManager* pUndo = m_pSong->GetRecordingManager();
    for (CStaffArrangement* pPart : targets) {
        // Every slot is written, not just those the user visited, because a new default size may
        // have rescaled slots that have no row in the list.
        for (int i = 0; i < CSongFontManager::kSlotCount; ++i)
            pFonts->SetFont(pUndo, pPart, i, m_fonts[i]);
    }
    // The notation is brought up to date before the repaint, so that the score is drawn with the
    // new fonts.
    m_pView->GetScore()->UpdateNotation(-1, TRUE, 0);
    m_pView->InvalidateScore(TRUE);
    EndDialog(IDOK);
}

// ---- Select Font

CObjectFontDlg::CObjectFontDlg(CSongFontManager* pFonts, CFontDescription& description,
                               CStaffArrangement* pPart, int nSlot, const std::string& title,
                               QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_pFonts(pFonts), m_description(description),
      m_pFace(new QComboBox(this)),
      m_pDefaultFace(new QCheckBox(QStringLiteral("Use default font type"), this)),
      m_pSize(new CPointSizeComboBox(this)),
      m_pDefaultSize(new QCheckBox(QStringLiteral("Use default point size"), this)),
      m_pDefaultBold(new QCheckBox(QStringLiteral("Use default"), this)),
      m_pBold(new QCheckBox(QStringLiteral("Bold"), this)),
      m_pItalic(new QCheckBox(QStringLiteral("Italic"), this)) {
    setWindowTitle(QString::fromStdString(Cp1252ToUtf8(title.empty() ? "Select Font" : title)));
    // The font of the object's type serves as the reference: its values are shown wherever the
    // object inherits, and OnOK compares the result with it.
    if (const CFontDescription* p = pFonts != nullptr ? pFonts->GetSlotDescription(pPart, nSlot)
                                                      : nullptr)
        m_typeFont = *p;
    SetControlId(m_pFace, CFontsDlg::IDC_FACE);
    SetControlId(m_pDefaultFace, CFontsDlg::IDC_DEFAULT_FACE);
    SetControlId(m_pSize, CFontsDlg::IDC_SIZE);
    SetControlId(m_pDefaultSize, CFontsDlg::IDC_DEFAULT_SIZE);
    SetControlId(m_pDefaultBold, IDC_DEFAULT_BOLD);
    SetControlId(m_pBold, CFontsDlg::IDC_BOLD);
    SetControlId(m_pItalic, CFontsDlg::IDC_ITALIC);
    m_pSize->SetRange(kMinimumSize, kMaximumSize);
    auto* pTypeFont = new QPushButton(
        QStringLiteral("Use the font that is the default for %1")
            .arg(QString::fromLatin1(GetFontTypeName(nSlot))),
        this);
    SetControlId(pTypeFont, IDC_TYPE_FONT);
    auto* pLayout = new QVBoxLayout(this);
    for (QWidget* p : std::initializer_list<QWidget*>{m_pFace, m_pDefaultFace, m_pSize,
                                                       m_pDefaultSize, m_pDefaultBold, m_pBold,
                                                       m_pItalic, pTypeFont})
        pLayout->addWidget(p);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    AddHelpButton(pButtons);
    pLayout->addWidget(pButtons);
    connect(pButtons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(pButtons, &QDialogButtonBox::rejected, this, [this] { OnCancel(); });
    connect(pTypeFont, &QPushButton::clicked, this, [this] { OnUseTypeFont(); });
    // Ticking a "use default" box shows the type's value. Unticking changes nothing, so the value
    // on show becomes the starting point for the object's own.
    connect(m_pDefaultFace, &QCheckBox::clicked, this, [this] {
        if (m_pDefaultFace->isChecked())
            ShowFace(m_pFace, m_typeFont.m_strFace);
    });
    connect(m_pDefaultSize, &QCheckBox::clicked, this, [this] {
        if (m_pDefaultSize->isChecked())
            m_pSize->SetPointSize(m_typeFont.m_nSize);
    });
    connect(m_pDefaultBold, &QCheckBox::clicked, this, [this] {
        if (m_pDefaultBold->isChecked())
            m_pBold->setChecked(m_typeFont.m_nWeight >= 600);
    });
}

// Looks up by slot, not by row. A slot without a row gets a general phrase that still fits the
// button text "Use the font that is the default for ...".
const char* GetFontTypeName(int nSlot) {
    for (const CFontType& type : kFontTypes) {
        if (type.nSlot == nSlot)
            return type.name;
    }
    return "this type of text";
}

BOOL CObjectFontDlg::OnInitDialog() {
    CDialogWithHelp::OnInitDialog();
    // Both lists must be filled before Load, which selects entries in them; filling clears the
    // boxes and would wipe the selection.
    FillFontFaceList(m_pFace);
    FillFontSizeList(m_pSize);
    Load();
    return TRUE;
}

// Shows the type's value for each inherited attribute and the object's own otherwise, with the
// flags in the "use default" boxes. Italic has no such box and always comes from the object.
void CObjectFontDlg::Load() {
    const CFontDescription& f = m_description;
    m_pDefaultFace->setChecked(f.m_bInheritFace != FALSE);
    ShowFace(m_pFace, f.m_bInheritFace ? m_typeFont.m_strFace : f.m_strFace);
    m_pDefaultSize->setChecked(f.m_bInheritSize != FALSE);
    m_pSize->m_nRestoreSize = f.m_bInheritSize ? m_typeFont.m_nSize : f.m_nSize;
    m_pSize->SetPointSize(m_pSize->m_nRestoreSize);
    m_pDefaultBold->setChecked(f.m_bInheritWeight != FALSE);
    m_pBold->setChecked((f.m_bInheritWeight ? m_typeFont.m_nWeight : f.m_nWeight) >= 600);
    m_pItalic->setChecked(f.m_bItalic != 0);
}

void CObjectFontDlg::OnUseTypeFont() {
    m_description = m_typeFont;
    Load();
}

void CObjectFontDlg::OnOK() {
    // Edits a local copy, so a refused size further down returns without leaving half of the
    // changes in m_description.
    CFontDescription f = m_description;
    if (m_pDefaultFace->isChecked()) {
        f.SetFaceName(GlobalDefaultFace(m_pFonts, m_pFonts != nullptr
                                                      ? m_pFonts->GetCurrentArrangement()
                                                      : nullptr));
        f.m_bInheritFace = TRUE;
    } else {
        f.SetFaceName(ChosenFace(m_pFace));
        f.m_bInheritFace = FALSE;
    }
    if (m_pDefaultSize->isChecked()) {
        // The type's actual size is stored along with the flag, whereas the Fonts dialog stores 0
        // for an inherited size.
        f.m_nSize = m_typeFont.m_nSize;
        f.m_bInheritSize = TRUE;
    } else {
        int nSize = 0;
        std::string message;
        if (!m_pSize->GetPointSize(nSize, message)) {
            ShowWarning(message);
            m_pSize->SetPointSize(m_pSize->m_nRestoreSize);
            return;
        }
        f.m_nSize = nSize;
        f.m_bInheritSize = FALSE;
    }
    f.m_nWeight = m_pBold->isChecked() ? 600 : 400;
    f.m_bInheritWeight = m_pDefaultBold->isChecked() ? TRUE : FALSE;
    f.m_bItalic = m_pItalic->isChecked() ? 1 : 0;
    m_description = f;
    // Tells the caller whether the outcome is the same as the type's font, however the user
    // arrived at it.
    m_bTypeFont = m_description.IsSameFont(m_typeFont);
    EndDialog(IDOK);
}

// ---- Font Size and Spacing

namespace {

// Section of the spacing values in the settings; saving and restoring must use the same one.
constexpr const char* kSetupOptions = "SetupOptions";

} // namespace

CFontSizeAndSpacingDlg::CFontSizeAndSpacingDlg(CSong* pSong, int nHorizontal, int nMinVertical,
                                               int nMaxVertical, int nMinVerticalMax,
                                               int nMaxVerticalMax, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_nHorizontal(nHorizontal), m_nMinVertical(nMinVertical),
      m_nMaxVertical(nMaxVertical), m_pSong(pSong), m_nMinVerticalMax(nMinVerticalMax),
      m_nMaxVerticalMax(nMaxVerticalMax), m_pSize(new CPointSizeComboBox(this)),
      m_pScale(new QCheckBox(QStringLiteral("Scale non-default font sizes proportionally"), this)),
      m_pParts(new QListWidget(this)) {
    setWindowTitle(QStringLiteral("Font Size and Spacing"));
    SetControlId(m_pSize, IDC_SIZE);
    SetControlId(m_pScale, IDC_SCALE);
    SetControlId(m_pParts, IDC_PARTS);
    m_pSize->SetRange(kMinimumSize, kMaximumSize);
    m_pParts->setSelectionMode(QAbstractItemView::MultiSelection);
    m_pScale->hide();
    auto* pGrid = new QGridLayout(this);
    pGrid->addWidget(new QLabel(QStringLiteral("The default font size is applied to all types of "
                                               "objects (music symbols, lyrics, chord names, etc.) "
                                               "except for those types of objects which sizes are "
                                               "overriden in Font Setup."), this), 0, 0, 1, 2);
    pGrid->addWidget(m_pSize, 1, 0);
    pGrid->addWidget(m_pScale, 1, 1);
    // The three edit fields take rows 2 to 4. The two unit labels are fixed at rows 3 and 4 to
    // stand beside the vertical fields, so they must be moved by hand if a field is added above
    // them.
    int nRow = 2;
    for (int nId : {IDC_HORIZONTAL, IDC_MIN_VERTICAL, IDC_MAX_VERTICAL}) {
        auto* pEdit = new QLineEdit(this);
        SetControlId(pEdit, nId);
        pGrid->addWidget(pEdit, nRow++, 0);
    }
    pGrid->addWidget(new QLabel(QStringLiteral("(4 units is Quillora's original default value)"), this), 3, 1);
    pGrid->addWidget(new QLabel(QStringLiteral("(6 units is Quillora's original default value)"), this), 4, 1);
    pGrid->addWidget(m_pParts, nRow++, 0, 1, 2);
    auto* pSetup = new QPushButton(QStringLiteral("Font Setup..."), this);
    SetControlId(pSetup, IDC_FONT_SETUP);
    auto* pSave = new QPushButton(QStringLiteral("Save As Default"), this);
    SetControlId(pSave, IDC_SAVE);
    auto* pRestore = new QPushButton(QStringLiteral("Restore Default"), this);
    SetControlId(pRestore, IDC_RESTORE);
    pGrid->addWidget(pSetup, nRow, 0);
    pGrid->addWidget(pSave, nRow, 1);
    pGrid->addWidget(pRestore, ++nRow, 1);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    AddHelpButton(pButtons);
    pGrid->addWidget(pButtons, ++nRow, 0, 1, 2);
    connect(pButtons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(pButtons, &QDialogButtonBox::rejected, this, [this] { OnCancel(); });
    connect(pSetup, &QPushButton::clicked, this, [this] { OnFontSetup(); });
    connect(pSave, &QPushButton::clicked, this, [this] { OnSaveAsDefault(); });
    connect(pRestore, &QPushButton::clicked, this, [this] { OnRestoreDefault(); });
    connect(m_pSize->lineEdit(), &QLineEdit::textEdited, this, [this] { OnSizeTyped(); });
    connect(m_pSize, &QComboBox::activated, this, [this] { OnSizeTyped(); });
}

BOOL CFontSizeAndSpacingDlg::OnInitDialog() {
    // The vertical spacings are held in sixteenths of the unit shown: 64 appears as 4. The
    // division drops any remainder, so 70 also appears as 4 and comes back from Collect as 64.
    m_nShownMin = m_nMinVertical / 16;
    m_nShownMax = m_nMaxVertical / 16;
    CStaffArrangement* pCurrent = m_pSong != nullptr ? m_pSong->GetStaffArrangement() : nullptr;
    CListStaffArrangement* pList = m_pSong != nullptr ? m_pSong->GetArrangementList() : nullptr;
    for (CStaffArrangement* p = pList != nullptr ? pList->GetFirst() : nullptr; p != nullptr;
         p = p->GetNextChild()) {
        if (p->GetName().empty() && p != pCurrent)
            continue;
        m_parts.push_back(p);
        auto* pItem = new QListWidgetItem(
            p->GetName().empty() ? QStringLiteral("Currently Selected Part")
                                 : QString::fromStdString(Cp1252ToUtf8(p->GetName())),
            m_pParts);
        pItem->setSelected(p == pCurrent);
    }
    FillFontSizeList(m_pSize);
    m_pSize->setCurrentIndex(0);
    // The base class is initialised last, when the shown values and lists are already in place for
    // the edit fields to be filled from.
    return CDialogWithHelp::OnInitDialog();
}

// Each range check follows the transfer of its own value, so that it tests what was just read. The
// vertical limits come from the caller and are compared with the shown units, not with the
// sixteenfold stored ones.
void CFontSizeAndSpacingDlg::DoDataExchange(CDataExchange& dx) {
    dx.Text(IDC_HORIZONTAL, m_nHorizontal);
    dx.MinMaxInt(m_nHorizontal, 25, 300);
    dx.Text(IDC_MIN_VERTICAL, m_nShownMin);
    dx.MinMaxInt(m_nShownMin, 0, m_nMinVerticalMax);
    dx.Text(IDC_MAX_VERTICAL, m_nShownMax);
    dx.MinMaxInt(m_nShownMax, 0, m_nMaxVerticalMax);
}

void CFontSizeAndSpacingDlg::OnSizeTyped() {
    m_pScale->show();
    m_pScale->setEnabled(true);
    m_pScale->setChecked(true);
}

// Reads all controls into the result members for both OnOK and OnFontSetup. On FALSE the user has
// to correct a value and the dialog must stay open; the result members may then be only partly
// updated.
BOOL CFontSizeAndSpacingDlg::Collect() {
    if (!UpdateData(TRUE))
        return FALSE;
    // The index alone is not enough: the box can be typed in, and typing may leave the index at 0.
    // Only when the text is still that of the first entry is the size taken as 0, meaning no size
    // was chosen.
    if (m_pSize->currentIndex() == 0 && m_pSize->currentText() == m_pSize->itemText(0)) {
        m_nSize = 0;
    } else {
        std::string message;
        if (!m_pSize->GetPointSize(m_nSize, message)) {
            ShowWarning(message);
            m_pSize->setCurrentIndex(0);
            return FALSE;
        }
    }
    m_nMinVertical = m_nShownMin * 16;
    m_nMaxVertical = m_nShownMax * 16;
    // Cleared first because an earlier attempt may have filled it. If no part is selected, the
    // current one is taken.
    m_chosen.clear();
    for (int i = 0; i < m_pParts->count() && i < static_cast<int>(m_parts.size()); ++i) {
        if (m_pParts->item(i)->isSelected())
            m_chosen.push_back(m_parts[static_cast<size_t>(i)]);
    }
    if (m_chosen.empty() && m_pSong != nullptr && m_pSong->GetStaffArrangement() != nullptr)
        m_chosen.push_back(m_pSong->GetStaffArrangement());
    return TRUE;
}

void CFontSizeAndSpacingDlg::OnOK() {
    if (Collect())
        EndDialog(IDOK);
}

// Ends with its own code, so the caller can tell it from OK and open the font setup, with the same
// values collected as for OK.
void CFontSizeAndSpacingDlg::OnFontSetup() {
    if (Collect())
        EndDialog(IDC_FONT_SETUP);
}

void CFontSizeAndSpacingDlg::OnSaveAsDefault() {
    // Values outside their ranges are never saved, as the exchange fails first.
    if (!UpdateData(TRUE))
        return;
    CQLAppSettings& settings = GetShellSettings();
    int nSize = 0;
    std::string message;
    if (m_pSize->currentIndex() != 0 && m_pSize->GetPointSize(nSize, message))
        settings.m_DefaultFonts[0].nSize = nSize;
    settings.WriteProfileInt(kSetupOptions, "StretchPercentage", m_nHorizontal);
    // Saved in the stored unit, sixteen times the shown one, which OnRestoreDefault divides out
    // again.
    settings.WriteProfileInt(kSetupOptions, "MinVertSpacingBetweenStaves", m_nShownMin * 16);
    settings.WriteProfileInt(kSetupOptions, "MaxVertSpacingBetweenStaves", m_nShownMax * 16);
}

void CFontSizeAndSpacingDlg::OnRestoreDefault() {
    const CQLAppSettings& settings = GetShellSettings();
    // The present value is passed as the fallback, so a setting that was never saved leaves the
    // field's value alone: a shown 4 goes in as 64 and comes back as 4.
    m_nHorizontal = settings.GetProfileInt(kSetupOptions, "StretchPercentage", m_nHorizontal);
    m_nShownMin =
        settings.GetProfileInt(kSetupOptions, "MinVertSpacingBetweenStaves", m_nShownMin * 16) / 16;
    m_nShownMax =
        settings.GetProfileInt(kSetupOptions, "MaxVertSpacingBetweenStaves", m_nShownMax * 16) / 16;
    // A saved size of 0 means that there is none, and the box keeps what it shows.
    if (settings.m_DefaultFonts[0].nSize > 0)
        m_pSize->SetPointSize(settings.m_DefaultFonts[0].nSize);
    // Needed because only the members have changed so far; this puts them into the edit fields.
    UpdateData(FALSE);
}
