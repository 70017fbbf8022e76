/*
 * Lets the user choose a key signature, the staves it applies to and a range of measures. The
 * picker keeps a major list, a minor list, a spin and a preview on one key: a choice in a list or
 * a step of the spin sets the key, and ShowKey then brings the controls into line with it. The
 * lists draw key names with the music fonts, both in the drop-down and in the closed box. The
 * dialog takes and returns measures counted from 0 but shows them as the song numbers them, so the
 * constructor and OnOK convert in opposite directions.
 */
#include "app/dialogs/KeySigDlg.h"

#include "app/dialogs/DialogTables.h"
#include "engine/notation/drawing/GlobalFonts.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/song/Song.h"
#include "engine/song/fonts/Font.h"
#include "engine/song/fonts/Songfont.h"
#include "engine/song/tracks/Track.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/qt/PainterDevice.h"
#include "platform/ui/UiTypes.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

// ---- CKeyNameComboBox

namespace {

// The font slot of the song's dialog previews.
constexpr int kKeyNameFontSlot = 18;
// The music size and zoom the names are drawn at.
constexpr int kKeyNameMusicSize = 90;
constexpr int kKeyNameZoom = 64;

// The list's entries drawn as their key names: the selection's background from the style,
// the name through the music drawing.
class CKeyNameDelegate : public QStyledItemDelegate {
public:
    // The combo box is also the delegate's parent, so the pointer stays valid for as long as the
    // delegate exists.
    explicit CKeyNameDelegate(CKeyNameComboBox* pCombo)
        : QStyledItemDelegate(pCombo), m_pCombo(pCombo) {}

    // The style draws the row with its text removed, which leaves the background and selection;
    // the name is then drawn over it. The item's data, not its row, tells DrawKeyName which key to
    // draw.
    void paint(QPainter* pPainter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        item.text.clear();
        const QWidget* pWidget = option.widget;
        QStyle* pStyle = pWidget != nullptr ? pWidget->style() : QApplication::style();
        pStyle->drawControl(QStyle::CE_ItemViewItem, &item, pPainter, pWidget);
        const bool bSelected = (option.state & QStyle::State_Selected) != 0;
        // The name is not drawn by the style, so the colour that stays readable on a selected row
        // has to be picked here.
        const QColor text = option.palette.color(bSelected ? QPalette::HighlightedText
                                                           : QPalette::Text);
        m_pCombo->DrawKeyName(pPainter, option.rect, index.data(Qt::UserRole).toInt(), text);
    }

    // The default hint knows only the height of the plain text. Raising it to the height measured
    // in Fill keeps the drawn names from being cut off.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(std::max(size.height(), m_pCombo->ItemHeight()));
        return size;
    }

private:
    CKeyNameComboBox* m_pCombo;
};

} // namespace

// Installs the delegate, but the list stays empty until Fill is called.
CKeyNameComboBox::CKeyNameComboBox(int nId, QWidget* pParent) : QComboBox(pParent) {
    CDialog::SetControlId(this, nId);
    setItemDelegate(new CKeyNameDelegate(this));
}

// Loads the keys of one mode. The mode and fonts are stored first because KeyNameFont, DrawKeyName
// and SelectKey depend on them. A null font manager is allowed and leads to the fallback face.
void CKeyNameComboBox::Fill(bool bMinor, QV::CSongFontManager* pFonts) {
    m_bMinor = bMinor;
    m_pFonts = pFonts;
    // Every entry is one name line high.
    {
        // Measuring needs a device but no real surface, so a tiny image is enough. It is declared
        // before the context that draws on it and therefore outlives it.
        QImage scratch(4, 4, QImage::Format_ARGB32_Premultiplied);
        CDC dc(new CPainterDevice(&scratch, 96, 96));
        QV::CDurevaDC context(&dc, kKeyNameMusicSize, kKeyNameZoom, 0, 0, FALSE, TRUE);
        std::string name;
        dialogs::GetListKey(bMinor, 0).key.FormatName(name, !bMinor);
        RECT line{};
        context.MeasureTextLine(name, 0, 0, KeyNameFont(), kKeyNameMusicSize, 48, line);
        // The first key's name stands for all the others; four extra units keep neighbouring rows
        // apart.
        m_nItemHeight = static_cast<int>(line.bottom - line.top) + 4;
    }
    // Clearing and adding items changes the current index, and this must not be announced as a
    // choice.
    const QSignalBlocker block(this);
    clear();
    // The item texts spell the names in Unicode for what reads them as text.
    for (int i = 0; i < dialogs::kKeyCount; ++i)
        addItem(QString::fromStdString(dialogs::ListKeyDisplayName(bMinor, i)), i);
    // A combo box selects its first item when filled. Going back to none leaves the box blank
    // until SelectKey finds the key.
    setCurrentIndex(-1);
}

// Finds the font for both measuring and drawing, so that the two agree. It needs a font manager
// with a current arrangement; if either is absent, the fallback is used.
int CKeyNameComboBox::KeyNameFont() const {
    QV::CStaffArrangement* pArrangement =
        m_pFonts != nullptr ? m_pFonts->GetCurrentArrangement() : nullptr;
    if (pArrangement == nullptr) {
        // Without a song (a wizard's page): the dialogs' own text face.
        static const int nFallback = [] {
            // Registered once, on first use, and shared by all boxes from then on.
            const QV::CFontDescription face(nullptr, 0, "Liberation Sans", 100, 400, FALSE);
            return QV::CGlobalFontArray::Instance().FindOrAdd(face, face, TRUE);
        }();
        return nFallback;
    }
    return m_pFonts->GetGdiFontForSlot(pArrangement, kKeyNameFontSlot);
}

// Draws one key name, vertically centred, for both the list rows and the closed box. An index
// outside the key list draws nothing.
void CKeyNameComboBox::DrawKeyName(QPainter* pPainter, const QRect& area, int nIndex,
                                   const QColor& text) const {
    if (nIndex < 0 || nIndex >= dialogs::kKeyCount)
        return;
    std::string name;
    dialogs::GetListKey(m_bMinor, nIndex).key.FormatName(name, !m_bMinor);
    pPainter->save();
    // The origin moves to the corner of the area, so the positions below count from 0, and the
    // clip keeps a long name from running into its neighbours.
    pPainter->translate(area.topLeft());
    pPainter->setClipRect(QRect(QPoint(0, 0), area.size()));
    {
        // The inner block ends the device context before the painter's state is restored, so that
        // it doesn't outlast the translation and clip it draws with.
        CDC dc(new CPainterDevice(pPainter, 96, 96, area.width(), area.height()));
        QV::CDurevaDC context(&dc, kKeyNameMusicSize, kKeyNameZoom, 0, 0, FALSE, TRUE);
        const int nFont = KeyNameFont();
        RECT line{};
        context.MeasureTextLine(name, 0, 0, nFont, kKeyNameMusicSize, 48, line);
        // The line's box centred in the height, a little in from the left.
        const int nBaseline = (area.height() - (line.bottom - line.top)) / 2 - line.top;
        dc.SetTextColor(RGB(text.red(), text.green(), text.blue()));
        context.DrawTextLine(name, 3, nBaseline, nFont, kKeyNameMusicSize, 48, 0);
    }
    pPainter->restore();
}

// Paints the closed box in two steps: the frame and arrow from the style with text and icon
// removed, then the key name inside the edit field, clear of the arrow. With no current item only
// the frame is drawn.
void CKeyNameComboBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (currentIndex() < 0)
        return;
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    DrawKeyName(&painter, field, currentData().toInt(), palette().color(QPalette::ButtonText));
}

// Shows a key without announcing a choice. The key is looked up in the list of this box's mode,
// and the row is then found by the item data that Fill stored.
void CKeyNameComboBox::SelectKey(int nCount, int nKind) {
    const int index = dialogs::FindListKey(m_bMinor, nCount, nKind);
    if (index < 0)
        return;
    const QSignalBlocker block(this);
    setCurrentIndex(findData(index));
    update();
}

// With nothing selected the answer is the key without accidentals, so the caller gets a usable key
// in either case.
QV::KEYSIG CKeyNameComboBox::GetSelectedKey() const {
    if (currentIndex() < 0)
        return QV::KEYSIG(0, QV::ACC_NONE);
    return dialogs::GetListKey(m_bMinor, currentData().toInt()).key;
}

// ---- CKeyPicker

CKeyPicker::CKeyPicker(QWidget* pParent, QV::KEYSIG& key)
    : m_key(key), m_pMajor(new CKeyNameComboBox(IDC_MAJOR, pParent)),
      m_pMinor(new CKeyNameComboBox(IDC_MINOR, pParent)),
      m_pSpin(new CStepSpin(IDC_SPIN, -8, 8, pParent)),
      m_pPreview(new CMusicPreview(IDC_PREVIEW, QSize(160, 100), pParent)) {
    // The handlers and the preview's painter hold a pointer to this picker, while the controls
    // belong to pParent. The picker must therefore stay in place for as long as the controls can
    // still send events or paint.
    m_pSpin->SetStepHandler([this](int nSteps) { OnSpinStep(nSteps); });
    m_pSpin->setMaximumWidth(60);
    m_pPreview->SetPainter([this](CDC* pDC, const RECT& area) {
        QV::CDurevaDC::DrawKeySignaturePreview(pDC, m_key.m_nAccidentals, m_key.m_nKind,
                                               QV::CLEF_TREBLE, 90, area);
    });
    // The activated signal comes from the user's choice and not from setCurrentIndex, so ShowKey
    // can set both lists without calling OnListChosen again.
    QObject::connect(m_pMajor, &QComboBox::activated, pParent, [this] { OnListChosen(false); });
    QObject::connect(m_pMinor, &QComboBox::activated, pParent, [this] { OnListChosen(true); });
}

// The lists must be filled before ShowKey, which looks the key up among their rows.
void CKeyPicker::Initialise(QV::CSongFontManager* pFonts) {
    m_pMajor->Fill(false, pFonts);
    m_pMinor->Fill(true, pFonts);
    ShowKey();
}

// Brings the lists, spin and preview into line with m_key; whoever changes the key calls this
// afterwards. The spin's signals are held back because this is not a step by the user.
void CKeyPicker::ShowKey() {
    m_pMajor->SelectKey(m_key.m_nAccidentals, m_key.m_nKind);
    m_pMinor->SelectKey(m_key.m_nAccidentals, m_key.m_nKind);
    const QSignalBlocker block(m_pSpin);
    m_pSpin->setValue(dialogs::KeySpinPosition(m_key));
    m_pPreview->repaint();
}

// Works out the new place from the spin's present value and the number of steps, turns it into a
// key, and lets ShowKey move the spin there.
void CKeyPicker::OnSpinStep(int nSteps) {
    m_key = dialogs::KeyOfSpinPosition(dialogs::StepKeySpin(m_pSpin->value(), nSteps));
    ShowKey();
}

// The list used last decides the key; ShowKey then looks for the same signature in the other list,
// so the two show a major key and a minor key with the same accidentals.
void CKeyPicker::OnListChosen(bool bMinor) {
    m_key = (bMinor ? m_pMinor : m_pMajor)->GetSelectedKey();
    ShowKey();
}

// ---- CKeySigDialog

CKeySigDialog::CKeySigDialog(int nCount, int nKind, QV::CSong* pSong,
                             QV::CSongFontManager* pFonts, QV::CTrack* pSelectedStaff,
                             bool bAllowAllStaves, bool bNaturalCancel, int nFirstMeasure,
                             int nLastMeasure, UINT nIDTemplate, QWidget* pParent)
    : CDialogWithHelp(nIDTemplate, pParent), m_key(nCount, nCount == 0 ? QV::ACC_NONE : nKind),
      m_bNaturalCancel(bNaturalCancel ? TRUE : FALSE), m_nFirstMeasure(nFirstMeasure),
      m_nLastMeasure(nLastMeasure), m_pSong(pSong), m_pFonts(pFonts),
      m_pSelectedStaff(pSelectedStaff), m_bAllowAllStaves(bAllowAllStaves), m_picker(this, m_key) {
    setWindowTitle(QStringLiteral("Key Signature"));
    if (pSong != nullptr) {
        // The range limits are found as measures counted from 0 and then raised by the song's
        // first number. In a song numbered 5 to 36, a view from 3 with an open end of -1 gets the
        // end 36 - 5 = 31, so the fields accept 8 to 36.
        m_nFirstNumber = pSong->GetFirstMeasureNumber();
        int nLast = pSong->GetViewRangeLastMeasure();
        int nFirst = pSong->GetViewRangeFirstMeasure();
        int nSongFirst = 1;
        int nSongLast = 1;
        pSong->GetMeasureNumberRange(nSongFirst, nSongLast);
        // A view range still open at its end reaches the song's last measure.
        if (nLast < nFirst || nLast < 0 || nLast > nSongLast - m_nFirstNumber)
            nLast = nSongLast - m_nFirstNumber;
        // A negative start of the view range counts as the first measure.
        m_nLowestNumber = std::max(0, nFirst) + m_nFirstNumber;
        m_nHighestNumber = nLast + m_nFirstNumber;
    }
    // The caller's measures become numbers as shown: measure 3 of a song that starts at 5 appears
    // as 8. OnOK takes the same amount off again.
    m_nFirstMeasure += m_nFirstNumber;
    m_nLastMeasure += m_nFirstNumber;

    auto* pKeys = new QGridLayout;
    pKeys->addWidget(new QLabel(QStringLiteral("Major Key:"), this), 0, 0);
    pKeys->addWidget(m_picker.Major(), 0, 1);
    pKeys->addWidget(new QLabel(QStringLiteral("Minor Key:"), this), 1, 0);
    pKeys->addWidget(m_picker.Minor(), 1, 1);
    pKeys->addWidget(m_picker.Preview(), 0, 2, 2, 1);
    pKeys->addWidget(m_picker.Spin(), 0, 3, 2, 1);

    m_pStaffChoice = new QButtonGroup(this);
    auto* pAll = new QRadioButton(QStringLiteral("Apply key signature to all staves"), this);
    SetControlId(pAll, IDC_ALL_STAVES);
    auto* pSelected = new QRadioButton(QStringLiteral("Apply key signature to selected staff:"), this);
    SetControlId(pSelected, IDC_SELECTED_STAFF);
    // The button ids are the values of m_nStaffChoice, 0 for all staves and 1 for the selected
    // one; OnInitDialog and DoDataExchange rely on them.
    m_pStaffChoice->addButton(pAll, 0);
    m_pStaffChoice->addButton(pSelected, 1);
    m_pStaffName = new QLabel(this);
    SetControlId(m_pStaffName, IDC_STAFF_NAME);
    m_pTransposedNote =
        new QLabel(QStringLiteral("NOTE: The key signature is transposed for this instrument."), this);
    auto* pNaturals = new QCheckBox(QStringLiteral("Use natural accidentals to cancel previous"), this);
    SetControlId(pNaturals, IDC_NATURALS);
    auto* pMeasures = new QHBoxLayout;
    pMeasures->addWidget(new QLabel(QStringLiteral("Apply to measures: "), this));
    auto* pFirst = new QLineEdit(this);
    SetControlId(pFirst, IDC_FIRST_MEASURE);
    pMeasures->addWidget(pFirst);
    pMeasures->addWidget(new QLabel(QStringLiteral("to:"), this));
    auto* pLastEdit = new QLineEdit(this);
    SetControlId(pLastEdit, IDC_LAST_MEASURE);
    pMeasures->addWidget(pLastEdit);

    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    AddHelpButton(pButtons);
    QObject::connect(pButtons, &QDialogButtonBox::accepted, this, &CKeySigDialog::accept);
    QObject::connect(pButtons, &QDialogButtonBox::rejected, this, &CKeySigDialog::reject);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pKeys);
    pLayout->addWidget(pAll);
    auto* pStaffRow = new QHBoxLayout;
    pStaffRow->addWidget(pSelected);
    pStaffRow->addWidget(m_pStaffName);
    pLayout->addLayout(pStaffRow);
    pLayout->addWidget(m_pTransposedNote);
    pLayout->addWidget(pNaturals);
    pLayout->addLayout(pMeasures);
    pLayout->addWidget(pButtons);
}

// Settles what can be chosen before the base class continues. Without a selected staff only "all
// staves" remains. With a transposing staff, and where the caller doesn't allow all staves, only
// the selected staff remains; otherwise both stay open and the initial choice stands.
BOOL CKeySigDialog::OnInitDialog() {
    m_picker.Initialise(m_pFonts);
    QAbstractButton* pAll = m_pStaffChoice->button(0);
    QAbstractButton* pSelected = m_pStaffChoice->button(1);
    if (m_pSelectedStaff != nullptr) {
        const bool bTransposed = m_pSelectedStaff->GetTransposition() != 0;
        if (!m_bAllowAllStaves && bTransposed) {
            m_nStaffChoice = 1;
            pAll->setEnabled(false);
        }
        m_pStaffName->setText(QString::fromStdString(m_pSelectedStaff->GetName()));
        // The note about transposition appears only for a staff whose transposition is not 0.
        m_pTransposedNote->setVisible(bTransposed);
    } else {
        m_nStaffChoice = 0;
        pSelected->setEnabled(false);
        m_pStaffName->hide();
        m_pTransposedNote->hide();
    }
    return CDialogWithHelp::OnInitDialog();
}

void CKeySigDialog::DoDataExchange(CDataExchange& dx) {
    CDialogWithHelp::DoDataExchange(dx);
    dx.Check(IDC_NATURALS, m_bNaturalCancel);
    // checkedId gives -1 when no button is checked, and the maximum turns that into 0, all staves.
    // In the other direction, an id without a button checks nothing.
    if (dx.m_bSaveAndValidate)
        m_nStaffChoice = std::max(0, m_pStaffChoice->checkedId());
    else if (QAbstractButton* pButton = m_pStaffChoice->button(m_nStaffChoice))
        pButton->setChecked(true);
    dx.Text(IDC_FIRST_MEASURE, m_nFirstMeasure);
    dx.MinMaxInt(m_nFirstMeasure, m_nLowestNumber, m_nHighestNumber);
    dx.Text(IDC_LAST_MEASURE, m_nLastMeasure);
    dx.MinMaxInt(m_nLastMeasure, m_nLowestNumber, m_nHighestNumber);
    // The order of the two measures is tested only when reading the fields, after both are in.
    // Equal numbers pass, which gives a range of one measure.
    if (dx.m_bSaveAndValidate && m_nLastMeasure < m_nFirstMeasure)
        dx.Fail("Last measure must be greater than first measure.");
}

void CKeySigDialog::OnOK() {
    if (!UpdateData(TRUE))
        return;
    // The conversion back to counting from 0 comes after the check has passed. Done earlier, a
    // rejected entry would leave shifted numbers in the members.
    m_nFirstMeasure -= m_nFirstNumber;
    m_nLastMeasure -= m_nFirstNumber;
    EndDialog(IDOK);
}
