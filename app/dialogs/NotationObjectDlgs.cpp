/*
 * Implements the small property dialogs for notation objects and the glyph drawing behind their
 * previews. A dialog starts from the values in its members, moves them to and from the controls by
 * data exchange or by its own handlers, and leaves the result in the members for the caller to
 * take after IDOK. The chord name style dialog goes further: it writes to the song itself, inside
 * a view command, and can store its values in the settings. The glyph previews end in
 * DrawFittedGlyphText, which picks a zoom by measuring and then draws, while the clef preview has
 * a drawing routine of its own.
 */
#include "app/dialogs/NotationObjectDlgs.h"

#include "app/dialogs/DialogTables.h"
#include "app/dialogs/SymbolGrid.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "app/view/QLView.h"
#include "engine/notation/drawing/GlobalFonts.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/fonts/Font.h"
#include "engine/song/fonts/Songfont.h"
#include "engine/song/music/Chordnam.h"
#include "platform/core/Codec.h"
#include "platform/gdi/DC.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The signals go through lambdas to the dialog's OnOK and OnCancel, so a dialog's own override
// runs, such as the one in CEndingDlg that refuses an empty selection. Dialogs laid out on a grid
// pass in a box layout that spans the grid's columns, because a plain addWidget on the grid would
// put the buttons into a single cell.
QDialogButtonBox* AddOkCancel(CDialogWithHelp* pDialog, QLayout* pLayout) {
    auto* pButtons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pDialog);
    pDialog->AddHelpButton(pButtons);
    pLayout->addWidget(pButtons);
    QObject::connect(pButtons, &QDialogButtonBox::accepted, pDialog, [pDialog] { pDialog->OnOK(); });
    QObject::connect(pButtons, &QDialogButtonBox::rejected, pDialog,
                     [pDialog] { pDialog->OnCancel(); });
    return pButtons;
}

// A group of radio buttons with ids from the first one's up.
void AddRadios(QWidget* pParent, QLayout* pLayout, int nFirstId,
               const std::vector<const char*>& texts) {
    // Radio buttons with the same parent exclude one another by default. A button group per call
    // keeps two sets in one dialog independent, such as the kinds and the positions of the dynamic
    // mark dialog.
    auto* pGroup = new QButtonGroup(pParent);
    for (size_t i = 0; i < texts.size(); ++i) {
        auto* pButton = new QRadioButton(QString::fromLatin1(texts[i]), pParent);
        // The ids run on without a gap from nFirstId, so the exchange can address the whole set by
        // its first id and a zero-based button index.
        CDialog::SetControlId(pButton, nFirstId + static_cast<int>(i));
        pGroup->addButton(pButton, static_cast<int>(i));
        pLayout->addWidget(pButton);
    }
}

// The code of each button in kDynamicNames, index by index, so both tables must keep the same
// length and order. The codes skip 17: button 15, "cresc", has code 16 and button 16, "dim", has
// code 18.
constexpr int kDynamicKinds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18};
constexpr const char* kDynamicNames[] = {"pppp", "ppp", "pp", "p",   "mp",  "mf",
                                         "f",    "ff",  "fff", "ffff", "sp", "sf",
                                         "sfz",  "fz",  "fp",  "cresc", "dim"};
// In the order of m_values and of the groups in CChordNameStyleDlg; save and restore use the same
// index for key and value.
constexpr const char* kChordProfileKeys[5] = {"DisplayDim", "DisplayDim7", "DisplayHalfDim",
                                              "DisplayAug", "DisplayMaj7"};

} // namespace

namespace {

// The device extent of the text in the font, at a zoom.
SIZE GlyphTextDeviceExtent(CDC* pDC, const std::string& text, int nFont, int nZoom) {
    // The text is measured at the requested zoom and ScaleRect turns the result into device units,
    // so it can be compared directly with a picture's area.
    QV::CDurevaDC probe(pDC, 90, nZoom, 0, 0, FALSE, FALSE);
    RECT measured{0, 0, 0, 0};
    probe.GetMultiLineTextRect(measured, 0, 0, text, nFont, 90);
    probe.ScaleRect(measured);
    // The lines' heights are summed and their rectangle comes to logical units and back,
    // each way truncated: the ink of a text of several lines can reach up to a pixel past
    // its top and its bottom.
    const int nRoundTrip = text.find('\n') != std::string::npos ? 2 : 0;
    return SIZE{measured.right - measured.left, measured.bottom - measured.top + nRoundTrip};
}

// Radio buttons, each with a music picture beside it when it has a picture id; the pictures
// are answered in button order (none for a button without one).
std::vector<CMusicPreview*> AddPictureRadios(QWidget* pParent, QLayout* pLayout, int nFirstId,
                                             const std::vector<const char*>& texts,
                                             const std::vector<int>& pictureIds, QSize size) {
    auto* pGroup = new QButtonGroup(pParent);
    std::vector<CMusicPreview*> pictures;
    for (size_t i = 0; i < texts.size(); ++i) {
        auto* pRow = new QHBoxLayout;
        auto* pButton = new QRadioButton(QString::fromLatin1(texts[i]), pParent);
        CDialog::SetControlId(pButton, nFirstId + static_cast<int>(i));
        pGroup->addButton(pButton, static_cast<int>(i));
        pRow->addWidget(pButton);
        // A button without a picture adds nothing to the answer, so picture and button indexes
        // drift apart: with a first id of 0, pictures[0] belongs to button 1.
        if (i < pictureIds.size() && pictureIds[i] != 0) {
            auto* pPicture = new CMusicPreview(pictureIds[i], size, pParent);
            pRow->addWidget(pPicture);
            pictures.push_back(pPicture);
        }
        pRow->addStretch(1);
        // Nested rows need addLayout, which QLayout itself does not offer, hence the cast; the
        // callers here pass a QVBoxLayout.
        if (auto* pBox = qobject_cast<QBoxLayout*>(pLayout))
            pBox->addLayout(pRow);
    }
    return pictures;
}

} // namespace

void DrawGlyphTextPreview(CDC* pDC, const RECT& area, const std::string& text, QV::CSong* pSong,
                          int nSlot, int nMaxSize) {
    // The text is its own sizing text, so it grows or shrinks while the user types. Only the
    // height is fitted, and a long line can run past the right edge.
    DrawFittedGlyphText(pDC, area, text, text, pSong, nSlot, nMaxSize, FALSE, FALSE);
}

void DrawFittedGlyphText(CDC* pDC, const RECT& area, const std::string& text,
                         const std::string& sizing, QV::CSong* pSong, int nSlot, int nMaxSize,
                         BOOL bFitWidth, BOOL bCentre, int nSizingHeight) {
    // nSlot counts only when the song supplies a font manager; without one the plain font below is
    // used whatever the slot.
    QV::CSongFontManager* pFonts = pSong != nullptr ? pSong->GetFontManager() : nullptr;
    int nFont = QV::CSongFontManager::kNoGlobalFont;
    if (pFonts != nullptr) {
        nFont = pFonts->GetGdiFontForSlot(pSong->GetStaffArrangement(), nSlot);
    } else {
        // Without a song (music glyphs alone) the program's plain text font stands in.
        const QV::CFontDescription plain(nullptr, 0, "Liberation Serif", 120, 400, FALSE);
        nFont = QV::CGlobalFontArray::Instance().FindOrAdd(plain, plain, TRUE);
    }
    // The sizing text alone decides the zoom, so several pictures given the same one come out at
    // one scale. An empty text has no extent to fit, and "C" stands in for it.
    const std::string measuredText = sizing.empty() ? std::string("C") : sizing;
    const int nAreaWidth = area.right - area.left;
    // A sizing height smaller than the area leaves room below the text for glyphs that reach
    // further down.
    const int nAreaHeight = nSizingHeight > 0 ? nSizingHeight : area.bottom - area.top;
    // The zoom at which the sizing text fills the area's height (and width), at most nMaxSize.
    auto fit = [&](const SIZE& extent) {
        // Zoom 64 is the reference at which the extent was measured. With an area 60 high, an
        // extent of 80 gives 64 * 60 / 80 = 48, and an extent of 30 gives 128, which nMaxSize cuts
        // to 96 if that is the limit. A text without height keeps 64, and the answer is never
        // below 1.
        int nFit = extent.cy > 0 ? std::min(nMaxSize, 64 * nAreaHeight / extent.cy) : 64;
        if (bFitWidth && extent.cx > 0)
            nFit = std::min(nFit, 64 * nAreaWidth / extent.cx);
        return std::max(1, nFit);
    };
    int nZoom = fit(GlyphTextDeviceExtent(pDC, measuredText, nFont, 64));
    // Text fonts round their sizes, so a text of tall glyphs over several lines can come out
    // taller at the chosen zoom than its extent at 64 promised: the zoom shrinks until the
    // text fits.
    for (int nTry = 0; nTry < 8 && nZoom > 1; ++nTry) {
        const SIZE atZoom = GlyphTextDeviceExtent(pDC, measuredText, nFont, nZoom);
        if (atZoom.cy <= nAreaHeight && (!bFitWidth || atZoom.cx <= nAreaWidth))
            break;
        // The zoom is scaled by the overshoot: at zoom 96 a height of 66 in an area of 60 gives 96
        // * 60 / 66 = 87. If only the width is too large, the height leaves the zoom as it is and
        // the next step reduces it.
        int nNext = atZoom.cy > nAreaHeight ? nZoom * nAreaHeight / atZoom.cy : nZoom;
        if (bFitWidth && atZoom.cx > nAreaWidth)
            nNext = std::min(nNext, nZoom * nAreaWidth / atZoom.cx);
        // Taking at least one off makes each try smaller even when the division rounds back to the
        // same zoom. The loop gives up after eight tries and draws at the zoom reached by then.
        nZoom = std::max(1, std::min(nZoom - 1, nNext));
    }
    int nLeft = area.left;
    // Centring measures the drawn text, not the sizing text, because glyphs that share one zoom
    // still differ in width.
    if (bCentre)
        nLeft += (nAreaWidth - GlyphTextDeviceExtent(pDC, text, nFont, nZoom).cx) / 2;
    // Moving the viewport origin lets the text be drawn at 0, 0 and land in the area's top left
    // corner. The inner braces end the life of the music DC before RestoreDC puts the state of pDC
    // back.
    const int nSaved = pDC->SaveDC();
    pDC->SetViewportOrg(nLeft, area.top);
    {
        QV::CDurevaDC music(pDC, 90, nZoom, 0, 0, FALSE, FALSE);
        // Each line is drawn with its top where it is told: the first at the area's top.
        music.DrawMultiLineText(0, 0, text, nFont, 90, 0);
    }
    pDC->RestoreDC(nSaved);
}

// ---- Clef

CClefDlg::CClefDlg(int nClef, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_nClef(nClef), m_pSpin(new CStepSpin(IDC_SPIN, -1, 8, this)),
      m_pPreview(new CMusicPreview(IDC_PREVIEW, QSize(120, 100), this)) {
    setWindowTitle(QStringLiteral("Clef"));
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(m_pPreview);
    pLayout->addWidget(m_pSpin);
    AddOkCancel(this, pLayout);
    m_pSpin->SetStepHandler([this](int nSteps) { OnSpinStep(nSteps); });
    // The painter reads m_nClef at each paint, so a step only has to change the member and
    // repaint.
    m_pPreview->SetPainter([this](CDC* pDC, const RECT& area) {
        QV::CDurevaDC::DrawClefPreview(pDC, m_nClef, 90, area);
    });
}

BOOL CClefDlg::OnInitDialog() {
    CDialogWithHelp::OnInitDialog();
    m_pSpin->setValue(dialogs::ClefSpinPositionOf(m_nClef));
    return TRUE;
}

void CClefDlg::OnSpinStep(int nSteps) {
    // The spin counts positions, not clef codes: the step is taken on the position and the code is
    // looked up from it. The code must be set before repaint, which draws at once. Cancel does not
    // put the old code back, so a caller takes m_nClef only after IDOK.
    const int nPosition = dialogs::StepClefSpin(m_pSpin->value(), nSteps);
    m_pSpin->setValue(nPosition);
    m_nClef = dialogs::GetClefSpinCode(nPosition);
    m_pPreview->repaint();
}

// ---- Dynamic mark

CDynamicMarkDlg::CDynamicMarkDlg(QWidget* pParent) : CDialogWithHelp(IDD, pParent) {
    setWindowTitle(QStringLiteral("Dynamic Mark Properties"));
    auto* pLayout = new QGridLayout(this);
    auto* pKinds = new QVBoxLayout;
    AddRadios(this, pKinds, IDC_FIRST_KIND,
              std::vector<const char*>(std::begin(kDynamicNames), std::end(kDynamicNames)));
    auto* pPlaces = new QVBoxLayout;
    pPlaces->addWidget(new QLabel(QStringLiteral("Vertical Position"), this));
    AddRadios(this, pPlaces, IDC_FIRST_POSITION,
              {"Above Chord", "Below Chord", "Above Staff", "Below Staff", "Between Staves"});
    pLayout->addLayout(pKinds, 0, 0);
    pLayout->addLayout(pPlaces, 0, 1);
    auto* pBottom = new QVBoxLayout;
    pLayout->addLayout(pBottom, 1, 0, 1, 2);
    AddOkCancel(this, pBottom);
}

int CDynamicMarkDlg::KindButton(int nKind) {
    // The inverse of ButtonKind: code 18 gives button 16. A code that is not in the table, such as
    // 17, gives -1, which stands for no checked button.
    for (int i = 0; i < static_cast<int>(std::size(kDynamicKinds)); ++i) {
        if (kDynamicKinds[i] == nKind)
            return i;
    }
    return -1;
}

int CDynamicMarkDlg::ButtonKind(int nButton) {
    return nButton >= 0 && nButton < static_cast<int>(std::size(kDynamicKinds))
               ? kDynamicKinds[nButton]
               : 0;
}

void CDynamicMarkDlg::DoDataExchange(CDataExchange& dx) {
    // The exchange works on button indexes, so the codes are translated into locals first and back
    // afterwards. Position codes start at 1: code 3 becomes button 2, "Above Staff", and is stored
    // as 3 again. A position outside 1 to 5 checks no button.
    int nKind = KindButton(m_nKind);
    int nPosition = m_nPosition >= 1 && m_nPosition <= 5 ? m_nPosition - 1 : -1;
    dx.Radio(IDC_FIRST_KIND, nKind);
    dx.Radio(IDC_FIRST_POSITION, nPosition);
    if (dx.m_bSaveAndValidate) {
        // A group without a checked button keeps its code.
        if (nKind >= 0)
            m_nKind = ButtonKind(nKind);
        if (nPosition >= 0)
            m_nPosition = nPosition + 1;
    }
}

// ---- Ending

CEndingDlg::CEndingDlg(int nMeasure, QV::CSong* pSong, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_pList(new QLabel(this)) {
    setWindowTitle(QStringLiteral("Ending"));
    // nMeasure counts from zero: with a first measure number of 1, index 4 shows as measure 5.
    // Without a song the numbering starts at 1.
    m_nMeasureNumber = (pSong != nullptr ? pSong->GetFirstMeasureNumber() : 1) + nMeasure;
    auto* pLayout = new QGridLayout(this);
    pLayout->addWidget(new QLabel(QStringLiteral("Ending Number(s):"), this), 0, 0, 1, 8);
    for (int n = 1; n <= 16; ++n) {
        auto* pBox = new QCheckBox(QString::number(n), this);
        SetControlId(pBox, IDC_FIRST_NUMBER + n - 1);
        m_numbers.push_back(pBox);
        // Eight boxes to a row: number 8 lands in row 1, column 7, and number 9 in row 2, column
        // 0.
        pLayout->addWidget(pBox, 1 + (n - 1) / 8, (n - 1) % 8);
        // The clicked signal answers to the user and not to setChecked. With toggled, filling the
        // boxes in DoDataExchange would start a save while only some of them were set, and the
        // mask would be lost.
        connect(pBox, &QCheckBox::clicked, this, [this] { OnNumberClicked(); });
    }
    SetControlId(m_pList, IDC_LIST);
    pLayout->addWidget(m_pList, 3, 0, 1, 8);
    auto* pLength = new QLineEdit(this);
    SetControlId(pLength, IDC_LENGTH);
    pLayout->addWidget(new QLabel(QStringLiteral("Ending Length:"), this), 4, 0, 1, 2);
    pLayout->addWidget(pLength, 4, 2, 1, 2);
    pLayout->addWidget(new QLabel(QStringLiteral("measures"), this), 4, 4, 1, 2);
    auto* pTermination = new QVBoxLayout;
    pTermination->addWidget(new QLabel(QStringLiteral("Termination of Ending Line"), this));
    AddRadios(this, pTermination, IDC_OPEN, {"Open Ending", "Closed Ending"});
    pLayout->addLayout(pTermination, 5, 0, 1, 8);
    auto* pAt = new QLineEdit(this);
    SetControlId(pAt, IDC_AT_MEASURE);
    // The measure is for display only; the field is disabled and cannot be edited.
    pAt->setEnabled(false);
    pLayout->addWidget(new QLabel(QStringLiteral("Ending at Measure:"), this), 6, 0, 1, 3);
    pLayout->addWidget(pAt, 6, 3, 1, 2);
    auto* pBottom = new QVBoxLayout;
    pLayout->addLayout(pBottom, 7, 0, 1, 8);
    AddOkCancel(this, pBottom);
}

std::string CEndingDlg::FormatEndingNumbers(int nMask) {
    std::string text;
    for (int n = 1; n <= 16; ++n) {
        // Ending n is bit n - 1 of the mask: mask 5 has bits 0 and 2 and gives "1, 3". An empty
        // mask gives an empty text.
        if ((nMask & (1 << (n - 1))) == 0)
            continue;
        if (!text.empty())
            text += ", ";
        text += std::to_string(n);
    }
    return text;
}

void CEndingDlg::DoDataExchange(CDataExchange& dx) {
    if (!dx.m_bSaveAndValidate) {
        for (int n = 1; n <= 16; ++n)
            m_numbers[static_cast<size_t>(n - 1)]->setChecked((m_nMask & (1 << (n - 1))) != 0);
    }
    dx.Text(IDC_AT_MEASURE, m_nMeasureNumber);
    dx.Text(IDC_LENGTH, m_nLength);
    dx.Radio(IDC_OPEN, m_nTermination);
    if (dx.m_bSaveAndValidate) {
        // The mask is rebuilt from zero, so a box that was cleared drops out. Boxes 1 and 3 give 1
        // + 4 = 5. The text beside them is made from the new mask in the same pass.
        m_nMask = 0;
        for (int n = 1; n <= 16; ++n) {
            if (m_numbers[static_cast<size_t>(n - 1)]->isChecked())
                m_nMask |= 1 << (n - 1);
        }
        m_pList->setText(QString::fromStdString(FormatEndingNumbers(m_nMask)));
    }
}

void CEndingDlg::OnNumberClicked() {
    // A click runs a full save pass, which brings the mask and the list of numbers up to date
    // while the dialog is still open.
    UpdateData(TRUE);
}

void CEndingDlg::OnOK() {
    if (!UpdateData(TRUE))
        return;
    // The check comes after UpdateData because only that pass has put the present state of the
    // boxes into m_nMask.
    if (m_nMask == 0) {
        ShowWarning("At least one ending number must be selected.");
        return;
    }
    EndDialog(IDOK);
}

// ---- Ornament accidentals

COrnamentAccidentalDlg::COrnamentAccidentalDlg(const std::string& title, BOOL bNoBelow,
                                               BOOL bNoAbove, int nAbove, int nBelow,
                                               QWidget* pParent)
    : CDialogWithHelp(TemplateFor(bNoBelow, bNoAbove), pParent), m_nAbove(nAbove),
      m_nBelow(nBelow), m_nAboveButton(AccidentalButton(nAbove)),
      m_nBelowButton(AccidentalButton(nBelow)),
      m_bAbove(TemplateFor(bNoBelow, bNoAbove) != IDD_BELOW),
      m_bBelow(TemplateFor(bNoBelow, bNoAbove) != IDD_ABOVE) {
    // The title comes in code page 1252 and QString::fromStdString expects UTF-8, so it is
    // converted first.
    setWindowTitle(QString::fromStdString(Cp1252ToUtf8(title)));
    auto* pLayout = new QVBoxLayout(this);
    const std::vector<const char*> buttons = {"no accidental", "", "", "", "", ""};
    // Each accidental's button has its picture beside it.
    const auto addGroup = [&](const char* title, int nFirst, const std::vector<int>& ids) {
        pLayout->addWidget(new QLabel(QString::fromLatin1(title), this));
        const std::vector<CMusicPreview*> pictures =
            AddPictureRadios(this, pLayout, nFirst, buttons, ids, QSize(24, 32));
        for (size_t i = 0; i < pictures.size(); ++i) {
            // The first button has id 0 and no picture, so picture i belongs to button i + 1:
            // pictures[0] shows the sharp of button 1. The painter copies the number, since the
            // loop variable is gone when it runs.
            const int nButton = static_cast<int>(i) + 1;
            pictures[i]->SetPainter([nButton](CDC* pDC, const RECT& area) {
                DrawAccidentalPicture(pDC, area, nButton);
            });
        }
    };
    if (m_bAbove)
        addGroup("Accidental Above Ornament", IDC_ABOVE, {0, 1544, 1557, 1559, 1561, 1563});
    if (m_bBelow)
        addGroup("Accidental Below Ornament", IDC_BELOW, {0, 1576, 1579, 1581, 1583, 1585});
    auto* pChange = new QCheckBox(m_bAbove && m_bBelow
                                      ? QStringLiteral("Change pitches according to new accidentals")
                                      : QStringLiteral("Change pitch according to new accidental"),
                                  this);
    SetControlId(pChange, IDC_CHANGE);
    pLayout->addWidget(pChange);
    AddOkCancel(this, pLayout);
}

std::string COrnamentAccidentalDlg::AccidentalGlyphText(int nButton) {
    // Sharp, natural, flat, double sharp and double flat of the music font.
    static constexpr const char* kGlyphs[6] = {"", "\\076", "\\078", "\\079", "\\077", "\\080"};
    // Button 0 and numbers out of range give an empty text. Each entry is four characters long, a
    // backslash and three digits, which the music text drawing reads as one glyph.
    return nButton >= 1 && nButton <= 5 ? kGlyphs[nButton] : std::string();
}

void COrnamentAccidentalDlg::DrawAccidentalPicture(CDC* pDC, const RECT& area, int nButton) {
    // One size for the five: the sharp's extent fitted to the picture, each glyph centred
    // under the picture's top.
    DrawFittedGlyphText(pDC, area, AccidentalGlyphText(nButton), AccidentalGlyphText(1), nullptr,
                        0, 256, TRUE, TRUE);
}

UINT COrnamentAccidentalDlg::TemplateFor(BOOL bNoBelow, BOOL bNoAbove) {
    // bNoBelow is tested first and wins if both flags are set, so one group is shown in every
    // case.
    return bNoBelow ? IDD_ABOVE : bNoAbove ? IDD_BELOW : IDD_BOTH;
}

int COrnamentAccidentalDlg::AccidentalButton(int nCode) {
    // Buttons stand in the order sharp, natural, flat, double sharp, double flat, which is not the
    // order of the codes: code 2 is button 4 and code 3 is button 2. Other codes fall to button 0,
    // "no accidental".
    switch (nCode) {
    case 1:
        return 1;
    case 3:
        return 2;
    case 4:
        return 3;
    case 2:
        return 4;
    case 5:
        return 5;
    default:
        return 0;
    }
}

int COrnamentAccidentalDlg::ButtonAccidental(int nButton) {
    // The inverse of AccidentalButton for codes 1 to 5: code 4 goes to button 3 and back to 4.
    // Button 0 answers 16, so an unlisted code such as 7 comes back from the dialog as 16.
    static constexpr int kCodes[6] = {16, 1, 3, 4, 2, 5};
    return nButton >= 0 && nButton < 6 ? kCodes[nButton] : 16;
}

void COrnamentAccidentalDlg::DoDataExchange(CDataExchange& dx) {
    // The buttons of a group that is not shown were never created, so there is nothing to exchange
    // for it.
    if (m_bAbove)
        dx.Radio(IDC_ABOVE, m_nAboveButton);
    if (m_bBelow)
        dx.Radio(IDC_BELOW, m_nBelowButton);
    dx.Check(IDC_CHANGE, m_bChangePitches);
}

void COrnamentAccidentalDlg::OnOK() {
    if (!UpdateData(TRUE))
        return;
    // The codes change only here, after a successful exchange. A group that is not shown keeps the
    // code passed to the constructor.
    if (m_bAbove)
        m_nAbove = ButtonAccidental(m_nAboveButton);
    if (m_bBelow)
        m_nBelow = ButtonAccidental(m_nBelowButton);
    EndDialog(IDOK);
}

// ---- Mixed text

CMixedTextDlg::CMixedTextDlg(const std::string& text, QV::CSong* pSong, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_strText(text), m_pSong(pSong),
      m_pEdit(new QPlainTextEdit(this)), m_pCategories(new QComboBox(this)),
      m_pGrid(new CSymbolGridCtl(this)), m_pPreview(new CMusicPreview(IDC_PREVIEW, QSize(360, 60), this)) {
    setWindowTitle(QStringLiteral("Enter Mix of Ordinay Text and Symbols"));
    m_pPreview->SetPainter([this](CDC* pDC, const RECT& area) {
        DrawGlyphTextPreview(pDC, area, m_strText, m_pSong, 18, 96);
    });
    SetControlId(m_pEdit, IDC_TEXT);
    SetControlId(m_pCategories, IDC_CATEGORY);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(new QLabel(QStringLiteral("Enter free text:"), this));
    pLayout->addWidget(m_pEdit);
    pLayout->addWidget(new QLabel(QStringLiteral("Displayed as:"), this));
    pLayout->addWidget(m_pPreview);
    // The edit holds Unicode and m_strText code page 1252. The member is converted before the
    // repaint because the painter draws from it.
    connect(m_pEdit, &QPlainTextEdit::textChanged, this, [this] {
        m_strText = Utf8ToCp1252(m_pEdit->toPlainText().toStdString());
        m_pPreview->repaint();
    });
    pLayout->addWidget(new QLabel(QStringLiteral("Symbol Category:"), this));
    pLayout->addWidget(m_pCategories);
    pLayout->addWidget(new QLabel(QStringLiteral("Add symbol by clicking entry listed below:"), this));
    m_pGrid->setMinimumSize(360, 160);
    pLayout->addWidget(m_pGrid, 1);
    AddOkCancel(this, pLayout);
    // The activated signal comes only from the user's choice, so filling the combo box in
    // OnInitDialog does not refill a grid that is not initialised yet.
    connect(m_pCategories, &QComboBox::activated, this, [this] {
        m_pGrid->Fill(m_pCategories->currentData().toInt(), m_pCategories, 0);
    });
}

BOOL CMixedTextDlg::OnInitDialog() {
    CDialogWithHelp::OnInitDialog();
    m_pEdit->setPlainText(QString::fromStdString(Cp1252ToUtf8(m_strText)));
    // The categories are filled before the grid is initialised, because Initialize is given the
    // combo box.
    CSymbolGridCtl::FillCategoryList(m_pCategories);
    m_pGrid->Initialize(IDC_GRID, 0, 37, 120, FALSE, [this](int n) { OnSymbolPicked(n); },
                        m_pCategories);
    return TRUE;
}

std::string CMixedTextDlg::InsertSymbol(const std::string& text, int nSelectionEnd, int nSymbol,
                                        int* pCaret) {
    char code[8];
    // The code is a backslash and at least three digits: symbol 76 becomes \076. For symbols up to
    // 999 that makes four characters, which is why the caret moves by 4.
    std::snprintf(code, sizeof code, "\\%03i", nSymbol);
    // The position is clamped to the text: a negative one inserts at the start and one past the
    // end appends. Inserting symbol 76 into "ab" at 1 gives "a\076b" with the caret at 5.
    const size_t at = std::min(text.size(), static_cast<size_t>(std::max(0, nSelectionEnd)));
    if (pCaret != nullptr)
        *pCaret = static_cast<int>(at) + 4;
    return text.substr(0, at) + code + text.substr(at);
}

void CMixedTextDlg::OnSymbolPicked(int nSymbol) {
    QTextCursor cursor = m_pEdit->textCursor();
    // The symbol goes in after the selection and does not replace it. The cursor is read first
    // because setPlainText below resets it.
    const int nEnd = cursor.selectionEnd();
    const QString text = m_pEdit->toPlainText();
    // Symbol codes are plain ASCII: the insertion is made in the edit's own text.
    char code[8];
    std::snprintf(code, sizeof code, "\\%03i", nSymbol);
    QString updated = text;
    updated.insert(nEnd, QString::fromLatin1(code));
    m_pEdit->setPlainText(updated);
    // setPlainText has put the caret at the start, so it is placed behind the four inserted
    // characters. With the focus back in the edit, typing goes on from there.
    QTextCursor caret(m_pEdit->document());
    caret.setPosition(nEnd + 4);
    m_pEdit->setTextCursor(caret);
    m_pEdit->ensureCursorVisible();
    m_pEdit->setFocus();
    m_strText = Utf8ToCp1252(updated.toStdString());
}

void CMixedTextDlg::OnOK() {
    m_strText = Utf8ToCp1252(m_pEdit->toPlainText().toStdString());
    EndDialog(IDOK);
}

// ---- Chord name text

CChordNameTextDlg::CChordNameTextDlg(QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_pEdit(new QLineEdit(this)),
      m_pPreview(new CMusicPreview(1743, QSize(240, 80), this)) {
    setWindowTitle(QStringLiteral("Chord Name"));
    SetControlId(m_pEdit, IDC_TEXT);
    auto* pLayout = new QGridLayout(this);
    pLayout->addWidget(new QLabel(QStringLiteral("Enter chord name text:"), this), 0, 0, 1, 4);
    pLayout->addWidget(m_pEdit, 1, 0, 1, 4);
    struct Button {
        int nId;
        const char* label;
        const char* insert;
    };
    // Label and inserted text can differ: the button labelled "0" inserts the letter "o", which
    // ToChordSymbols turns into a symbol, as a digit 0 would not be.
    const Button buttons[] = {{IDC_FLAT, "b", "b"},
                              {IDC_SHARP, "#", "#"},
                              {IDC_DIM, "0", "o"},
                              {IDC_HALF_DIM, "0/", "o/"}};
    int nColumn = 0;
    for (const Button& b : buttons) {
        auto* pButton = new QPushButton(QString::fromLatin1(b.label), this);
        SetControlId(pButton, b.nId);
        // The lambda captures the pointer to the literal, which lasts for the whole program; the
        // table it comes from ends with the constructor.
        const char* insert = b.insert;
        connect(pButton, &QPushButton::clicked, this, [this, insert] { InsertAtCaret(insert); });
        pLayout->addWidget(pButton, 2, nColumn++);
    }
    pLayout->addWidget(m_pPreview, 3, 0, 1, 4);
    auto* pBottom = new QVBoxLayout;
    pLayout->addLayout(pBottom, 4, 0, 1, 4);
    AddOkCancel(this, pBottom);
    connect(m_pEdit, &QLineEdit::textChanged, this, [this] { m_pPreview->repaint(); });
    m_pPreview->SetPainter([this](CDC* pDC, const RECT& area) {
        // Symbols are substituted for the picture only. The edit and m_strText keep the text as
        // typed, so it can be edited again later.
        const std::string text = ToChordSymbols(Utf8ToCp1252(m_pEdit->text().toStdString()));
        DrawGlyphTextPreview(pDC, area, text, m_pSong, 18, 96);
    });
}

BOOL CChordNameTextDlg::OnInitDialog() {
    CDialogWithHelp::OnInitDialog();
    m_pEdit->setText(QString::fromStdString(Cp1252ToUtf8(m_strText)));
    return TRUE;
}

std::string CChordNameTextDlg::ToChordSymbols(const std::string& typed) {
    std::string out;
    for (size_t i = 0; i < typed.size(); ++i) {
        // The signs are replaced wherever they stand, and case counts: in "Bb" the capital stays
        // and the small b becomes \079. The pair "o/" is tested before a lone "o", and the extra
        // ++i swallows its slash, so "Co/" gives "C\108" and "Co" gives "C\107".
        const char c = typed[i];
        if (c == '#')
            out += "\\076";
        else if (c == 'b')
            out += "\\079";
        else if (c == '+')
            out += "\\111";
        else if (c == '-')
            out += "\\110";
        else if (c == 'o' && i + 1 < typed.size() && typed[i + 1] == '/') {
            out += "\\108";
            ++i;
        } else if (c == 'o')
            out += "\\107";
        else
            out.push_back(c);
    }
    return out;
}

void CChordNameTextDlg::InsertAtCaret(const char* pszText) {
    // QLineEdit::insert replaces a selection if there is one. The focus returns to the edit
    // because the click had moved it to the button.
    m_pEdit->insert(QString::fromLatin1(pszText));
    m_pEdit->setFocus();
}

void CChordNameTextDlg::OnOK() {
    m_strText = Utf8ToCp1252(m_pEdit->text().toStdString());
    EndDialog(IDOK);
}

// ---- Chord name styles

CChordNameStyleDlg::CChordNameStyleDlg(CQLView* pView, QV::CSong* pSong, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_pView(pView), m_pSong(pSong) {
    setWindowTitle(QStringLiteral("Chord Name Styles"));
    auto* pLayout = new QVBoxLayout(this);
    struct Group {
        const char* title;
        int nFirst;
        std::vector<const char*> previews;
    };
    // The groups stand in the order of m_values and previewIds, and the previews of a group in the
    // order of its values. A code has exactly three digits: "C\1107" is C, symbol 110 and a 7, and
    // "Cm7\0795" ends in symbol 079 and a 5.
    const Group groups[] = {{"Diminished (eg: C,Eb,Gb)", IDC_DIM, {"Cdim", "C\\110"}},
                            {"Diminished 7th (eg: C,Eb,Gb,A)", IDC_DIM7, {"Cdim7", "C\\1107", "C\\107"}},
                            {"Half Diminished (eg: C,Eb,Gb,Bb)", IDC_HALF_DIM, {"Cm7\\0795", "C\\108"}},
                            {"Augmented  (eg: C, E, G#)", IDC_AUG, {"Caug", "C\\111"}},
                            {"Major 7th (eg: C,E,G,B)", IDC_MAJ7, {"Cmaj7", "Cma7"}}};
    // The previews, in the order of the values: each text in the chord-name font beside its
    // button, all at the size that fits "C" and the diminished circle to a button's height.
    const std::vector<std::vector<int>> previewIds = {
        {1343, 1339}, {1340, 1341, 1336}, {1342, 1337}, {1346, 1338}, {1344, 1345}};
    // A temporary radio button gives the height in the current style. A height of 20 sizes the
    // text to 20 and makes the picture 20 * 8 / 5 = 32 high.
    const int nButtonHeight = QRadioButton().sizeHint().height();
    for (size_t n = 0; n < std::size(groups); ++n) {
        const Group& g = groups[n];
        pLayout->addWidget(new QLabel(QString::fromLatin1(g.title), this));
        // The buttons carry no text of their own because the picture beside each shows its style.
        const std::vector<const char*> blanks(g.previews.size(), "");
        const std::vector<CMusicPreview*> pictures = AddPictureRadios(
            this, pLayout, g.nFirst, blanks, previewIds[n], QSize(96, nButtonHeight * 8 / 5));
        for (size_t i = 0; i < pictures.size(); ++i) {
            // The painter runs long after the constructor and the local table are gone, so it
            // captures its own copy of the text.
            const std::string text = g.previews[i];
            m_previews.push_back(pictures[i]);
            // Room below for the glyphs and letters that reach under "C".
            pictures[i]->SetPainter([this, text, nButtonHeight](CDC* pDC, const RECT& area) {
                DrawFittedGlyphText(pDC, area, text, "C\\110", m_pSong, 18, 256, FALSE, FALSE,
                                    nButtonHeight);
            });
        }
    }
    auto* pSave = new QPushButton(QStringLiteral("Save As Default"), this);
    SetControlId(pSave, IDC_SAVE);
    auto* pRestore = new QPushButton(QStringLiteral("Restore Default"), this);
    SetControlId(pRestore, IDC_RESTORE);
    pLayout->addWidget(pSave);
    pLayout->addWidget(pRestore);
    connect(pSave, &QPushButton::clicked, this, [this] { OnSaveAsDefault(); });
    connect(pRestore, &QPushButton::clicked, this, [this] { OnRestoreDefault(); });
    AddOkCancel(this, pLayout);
}

BOOL CChordNameStyleDlg::OnInitDialog() {
    // The song's options go into m_values before the base class initialises the dialog, so they
    // are in place for an exchange started there. Without a song the members keep their values.
    if (m_pSong != nullptr) {
        QV::CChordNameDisplayOptions options;
        m_pSong->GetChordNameDisplayOptions(options);
        for (int i = 0; i < 5; ++i)
            m_values[i] = options.m_nChoice[i];
    }
    return CDialogWithHelp::OnInitDialog();
}

void CChordNameStyleDlg::DoDataExchange(CDataExchange& dx) {
    // The first button of each group, in the order of m_values; each value is the index of the
    // checked button within its group.
    const int firsts[5] = {IDC_DIM, IDC_DIM7, IDC_HALF_DIM, IDC_AUG, IDC_MAJ7};
    for (int i = 0; i < 5; ++i)
        dx.Radio(firsts[i], m_values[i]);
}

void CChordNameStyleDlg::OnSaveAsDefault() {
    // The exchange fetches the buttons checked now. Only the settings are written; the song
    // changes on OK.
    UpdateData(TRUE);
    CQLAppSettings& settings = GetShellSettings();
    for (int i = 0; i < 5; ++i)
        settings.WriteProfileInt("ChordNames", kChordProfileKeys[i], m_values[i]);
}

void CChordNameStyleDlg::OnRestoreDefault() {
    const CQLAppSettings& settings = GetShellSettings();
    // A key missing from the settings gives 0, the first style of its group. The values go to the
    // buttons and reach the song only through OK.
    for (int i = 0; i < 5; ++i)
        m_values[i] = settings.GetProfileInt("ChordNames", kChordProfileKeys[i], 0);
    UpdateData(FALSE);
}

void CChordNameStyleDlg::OnOK() {
    if (!UpdateData(TRUE))
        return;
    if (m_pView != nullptr && m_pSong != nullptr &&
        m_pView->BeginCommand("Chord Name Display Options", 0, FALSE, TRUE)) {
        // The present options are read first and only the five choices replaced, so whatever else
        // the structure holds goes back unchanged. The notation is updated after the options are
        // set, since it has to follow them.
        QV::CChordNameDisplayOptions options;
        m_pSong->GetChordNameDisplayOptions(options);
        for (int i = 0; i < 5; ++i)
            options.m_nChoice[i] = m_values[i];
        m_pSong->SetChordNameDisplayOptions(options);
        m_pView->GetScore()->UpdateNotation(-1, TRUE, 0);
    }
    // The dialog ends with IDOK even when there is no view or song or the command did not begin;
    // the song is then left as it was.
    EndDialog(IDOK);
}
