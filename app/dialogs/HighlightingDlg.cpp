/*
 * Lets the user switch the three kinds of playback highlighting on or off, pick their colours and
 * set how many ticks early lyrics light up. OnInitDialog copies the settings into members, the
 * controls and swatches work on those members, and OnOK writes them back, so cancelling drops the
 * changes. One index, 0 for notes, 1 for the cursor and 2 for lyrics, ties together a row, its
 * swatch, its click filter and its colour. The anticipation can be typed or stepped through a
 * fixed table, and the note value picture follows both.
 */
#include "app/dialogs/HighlightingDlg.h"

#include "app/dialogs/DialogControls.h"
#include "app/midisetup/NoteValuePreview.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/ui/UiTypes.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Unpacks a colour value with red in the low byte: 0x00FF00FF gives red 255, green 0, blue 255.
QColor ColourOf(int nValue) {
    return QColor(nValue & 0xFF, (nValue >> 8) & 0xFF, (nValue >> 16) & 0xFF);
}

// The inverse of ColourOf. Red 255, green 128, blue 0 packs to 0x000080FF; the alpha of the colour
// is dropped.
int ValueOf(const QColor& colour) {
    return colour.red() | (colour.green() << 8) | (colour.blue() << 16);
}

// Clicks on a swatch open its colour chooser.
class CSwatchClicks : public QObject {
public:
    // The dialog is the filter's parent and so deletes it; the filter needs no other owner.
    CSwatchClicks(CActiveHighlightingDlg* pDialog, int nWhich)
        : QObject(pDialog), m_pDialog(pDialog), m_nWhich(nWhich) {}
    // Takes the left button's press and returns true, so the swatch itself doesn't see it. Other
    // events go on to the default handling.
    bool eventFilter(QObject* pObject, QEvent* pEvent) override {
        if (pEvent->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(pEvent)->button() == Qt::LeftButton) {
            m_pDialog->ChooseColour(m_nWhich);
            return true;
        }
        return QObject::eventFilter(pObject, pEvent);
    }

private:
    CActiveHighlightingDlg* m_pDialog;
    int m_nWhich;
};

} // namespace

CActiveHighlightingDlg::CActiveHighlightingDlg(QWidget* pParent) : CDialogWithHelp(IDD, pParent) {
    setWindowTitle(QStringLiteral("Playback Highlighting Options"));
    auto* pLayout = new QVBoxLayout(this);
    auto* pGrid = new QGridLayout;
    const std::pair<const char*, int> checks[3] = {{"Highlight notes", IDC_NOTES},
                                                   {"Vertical beat cursor", IDC_CURSOR},
                                                   {"Highlight lyrics", IDC_LYRICS}};
    const int swatchIds[3] = {IDC_NOTE_SWATCH, IDC_CURSOR_SWATCH, IDC_LYRIC_SWATCH};
    // Row i holds the check box and swatch of colour i, so the order of both tables must agree
    // with m_colours and with the cases in PaintSwatch.
    for (int i = 0; i < 3; ++i) {
        auto* pCheck = new QCheckBox(QString::fromLatin1(checks[i].first), this);
        SetControlId(pCheck, checks[i].second);
        pGrid->addWidget(pCheck, i, 0);
        m_pSwatches[i] = new CMusicPreview(swatchIds[i], QSize(60, 30), this);
        // The index is captured by value because the painter runs long after this loop has ended.
        // It reads the colour when it paints, so a changed colour needs only an update of the
        // swatch.
        m_pSwatches[i]->SetPainter([this, i](CDC* pDC, const RECT& area) { PaintSwatch(i, pDC, area); });
        m_pSwatches[i]->installEventFilter(new CSwatchClicks(this, i));
        pGrid->addWidget(m_pSwatches[i], i, 1);
    }
    pLayout->addLayout(pGrid);
    auto* pRow = new QHBoxLayout;
    pRow->addWidget(new QLabel(QStringLiteral("Lyric anticipation (ticks):"), this));
    auto* pEdit = new QLineEdit(this);
    pEdit->setMaximumWidth(60);
    SetControlId(pEdit, IDC_ANTICIPATION);
    pRow->addWidget(pEdit);
    // The spin holds a place in kAnticipations, not a number of ticks; 0 to 9 are the indexes of
    // its ten entries.
    m_pSpin = new CStepSpin(IDC_SPIN, 0, 9, this);
    m_pSpin->SetStepHandler([this](int nSteps) { OnSpinStep(nSteps); });
    pRow->addWidget(m_pSpin);
    m_pNoteValue = new CMusicPreview(IDC_NOTE_VALUE, QSize(40, 40), this);
    m_pNoteValue->SetPainter([this](CDC* pDC, const RECT& area) {
        CNoteValuePreview(area).Draw(pDC, m_nAnticipation);
    });
    pRow->addWidget(m_pNoteValue);
    pLayout->addLayout(pRow);
    // textEdited reports the user's typing but not setText, so the text OnSpinStep sets doesn't
    // come back through here. An emptied field keeps the last number, which lets the user clear it
    // and type anew without the picture jumping to 0.
    QObject::connect(pEdit, &QLineEdit::textEdited, this, [this, pEdit] {
        if (!pEdit->text().isEmpty()) {
            m_nAnticipation = pEdit->text().toInt();
            m_pNoteValue->update();
        }
    });
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    AddHelpButton(pButtons);
    QObject::connect(pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QObject::connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    pLayout->addWidget(pButtons);
}

BOOL CActiveHighlightingDlg::OnInitDialog() {
    const CQLAppSettings& settings = GetShellSettings();
    // The chord name option has no control here. It is read only so that OnOK can hand it back
    // unchanged with the others.
    settings.GetPlaybackHighlightOptions(m_bNotes, m_bCursor, m_bLyrics, m_nAnticipation, m_bChordNames);
    m_colours[0] = settings.m_crPlaybackNoteColor;
    m_colours[1] = settings.m_crPlaybackCursorColor;
    m_colours[2] = settings.m_crPlaybackLyricsColor;
    // The stored value's place among the first nine, else the third.
    int nPosition = 2;
    for (int i = 0; i < 9; ++i)
        if (kAnticipations[i] == m_nAnticipation)
            nPosition = i;
    {
        // Setting the start position must not look like a change by the user, so the spin's
        // signals are held back.
        const QSignalBlocker block(m_pSpin);
        m_pSpin->setValue(nPosition);
    }
    return CDialogWithHelp::OnInitDialog();
}

void CActiveHighlightingDlg::DoDataExchange(CDataExchange& dx) {
    dx.Check(IDC_NOTES, m_bNotes);
    dx.Check(IDC_CURSOR, m_bCursor);
    dx.Check(IDC_LYRICS, m_bLyrics);
    dx.Text(IDC_ANTICIPATION, m_nAnticipation);
}

// Moves through the table and shows the result. From place 2 (240 ticks) one step up leads to
// place 3, 180 ticks; at place 0 a step down stays at 480. The clamp also keeps the index inside
// the table when several steps arrive at once.
void CActiveHighlightingDlg::OnSpinStep(int nSteps) {
    const int nPosition = std::clamp(m_pSpin->value() + nSteps, 0, 9);
    {
        const QSignalBlocker block(m_pSpin);
        m_pSpin->setValue(nPosition);
    }
    m_nAnticipation = kAnticipations[nPosition];
    if (auto* pEdit = qobject_cast<QLineEdit*>(GetDlgItem(IDC_ANTICIPATION)))
        pEdit->setText(QString::number(m_nAnticipation));
    // The picture draws from m_nAnticipation, so it is refreshed after the member has changed.
    m_pNoteValue->update();
}

// Draws a sample of what the colour is for, on white: a note, a bar or a word. In a 60 by 30 area
// at the origin the centre is (30, 15), which puts the note's head at 25 to 33 across and 18 to 24
// down, and its stem at 32 to 34 across and 3 to 21 down.
void CActiveHighlightingDlg::PaintSwatch(int nWhich, CDC* pDC, const RECT& area) const {
    if (pDC == nullptr)
        return;
    const int v = m_colours[nWhich];
    const COLORREF colour = RGB(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
    pDC->FillSolidRect(&area, RGB(255, 255, 255));
    const int cx = (area.left + area.right) / 2;
    const int cy = (area.top + area.bottom) / 2;
    if (nWhich == 0) {
        // An eighth note: the head, the stem and the flag.
        const RECT head{cx - 5, cy + 3, cx + 3, cy + 9};
        const RECT stem{cx + 2, area.top + 3, cx + 4, cy + 6};
        pDC->FillSolidRect(&head, colour);
        pDC->FillSolidRect(&stem, colour);
        CPen pen(PS_SOLID, 2, colour);
        CPen* pOld = pDC->SelectObject(&pen);
        pDC->MoveTo(cx + 3, area.top + 3);
        pDC->LineTo(cx + 9, area.top + 10);
        // The old pen goes back before the local one is destroyed at the end of this branch, since
        // a pen must not be deleted while a device context still has it selected.
        pDC->SelectObject(pOld);
    } else if (nWhich == 1) {
        const RECT bar{cx - 1, area.top, cx + 1, area.bottom};
        pDC->FillSolidRect(&bar, colour);
    } else {
        pDC->SetTextColor(colour);
        pDC->SetBkMode(TRANSPARENT);
        pDC->TextOut(cx - 12, cy - 7, "word");
    }
}

// Changes only the member and the swatch; the setting waits for OnOK. A cancelled chooser returns
// an invalid colour, and the old one stays.
void CActiveHighlightingDlg::ChooseColour(int nWhich) {
    const QColor chosen = QColorDialog::getColor(ColourOf(m_colours[nWhich]), this);
    if (!chosen.isValid())
        return;
    m_colours[nWhich] = ValueOf(chosen);
    m_pSwatches[nWhich]->update();
}

// Nothing is stored unless the fields can be read. The colours are written as the packed integers
// that ColourOf and ValueOf work with.
void CActiveHighlightingDlg::OnOK() {
    if (!UpdateData(TRUE))
        return;
    CQLAppSettings& settings = GetShellSettings();
    settings.SetPlaybackHighlightOptions(m_bNotes, m_bCursor, m_bLyrics, m_nAnticipation, m_bChordNames);
    settings.WriteSetting("SetupOptions", "PlaybackNoteColor", m_colours[0]);
    settings.WriteSetting("SetupOptions", "PlaybackCursorColor", m_colours[1]);
    settings.WriteSetting("SetupOptions", "PlaybackLyricsColor", m_colours[2]);
    EndDialog(IDOK);
}
