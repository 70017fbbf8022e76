/*
 * Supplies the dialogs behind the print requests. InstallPrintDialogs stores one function in the
 * static hook of each request type; a hook builds its dialog from the request, runs it modally and
 * answers IDOK or IDCANCEL. Choices the caller needs are copied into the request only after
 * acceptance, so a cancelled request keeps its fields. Print setup and preview work on the
 * request's printer directly and copy nothing back.
 */
#include "app/dialogs/PrintDlgs.h"

#include "app/view/PrinterPageSetup.h"
#include "app/dialogs/DialogControls.h"
#include "app/dialogs/PageSetupDlg.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "platform/ui/UiTypes.h"

#include <QAbstractPrintDialog>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

// Rows and m_shown grow together, so row i of the list is m_shown[i]. Unnamed parts get no row, so
// a row number can differ from the part's place in the song: with an unnamed second part, row 1 is
// the third part. A null song or arrangement list gives an empty list.
CPrintPartsDlg::CPrintPartsDlg(QV::CSong* pSong, QWidget* pParent)
    : CDialogWithHelp(IDD_PRINT_PARTS, pParent), m_pSong(pSong) {
    setWindowTitle(QStringLiteral("Print Parts"));
    auto* pLayout = new QVBoxLayout(this);
    m_pList = new QListWidget(this);
    m_pList->setSelectionMode(QAbstractItemView::MultiSelection);
    SetControlId(m_pList, IDC_PARTS);
    pLayout->addWidget(m_pList);
    if (QV::CListStaffArrangement* pList = pSong != nullptr ? pSong->GetArrangementList() : nullptr)
        for (QV::CStaffArrangement* p = pList->GetFirst(); p != nullptr; p = p->GetNextChild())
            if (!p->GetName().empty()) {
                m_shown.push_back(p);
                m_pList->addItem(QString::fromStdString(p->GetName()));
                // An item can be selected only once it belongs to a list, so this comes after
                // addItem.
                m_pList->item(m_pList->count() - 1)->setSelected(true);
            }
    AddSelectAllRow(this, pLayout, "Select All Parts", IDC_SELECT_ALL, "Unselect All Parts", IDC_UNSELECT_ALL,
                    [this] { m_pList->selectAll(); },
                    [this] { m_pList->clearSelection(); });
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    AddHelpButton(pButtons);
    pLayout->addWidget(pButtons);
    connect(pButtons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(pButtons, &QDialogButtonBox::rejected, this, [this] { OnCancel(); });
}

// Walks the rows from the top, so the result follows the list and not the order of clicking. It
// may be empty. The pointers still belong to the song and are valid only as long as its parts are.
void CPrintPartsDlg::OnOK() {
    m_parts.clear();
    for (int i = 0; i < m_pList->count(); ++i)
        if (m_pList->item(i)->isSelected())
            m_parts.push_back(m_shown[static_cast<size_t>(i)]);
    EndDialog(IDOK);
}

// The button ids 0 to 2 are the choice values themselves, so the order of the texts must match
// them. A choice outside that range is clamped: 5 checks the last button, -1 the first.
COddEvenPagesTab::COddEvenPagesTab(int nChoice, QWidget* pParent)
    : QWidget(pParent), m_pChoice(new QButtonGroup(this)) {
    // The print dialog uses a tab widget's window title as the label of the tab.
    setWindowTitle(QStringLiteral("Odd or even pages"));
    auto* pLayout = new QVBoxLayout(this);
    auto* pBox = new QGroupBox(QStringLiteral("Print odd or even numbered pages"), this);
    auto* pBoxLayout = new QVBoxLayout(pBox);
    const char* kChoices[3] = {"All", "Odd-numbered pages only", "Even-numbers pages only"};
    for (int i = 0; i < 3; ++i) {
        auto* pRadio = new QRadioButton(QString::fromLatin1(kChoices[i]), pBox);
        if (i == 0)
            CDialog::SetControlId(pRadio, IDC_ODD_EVEN);
        m_pChoice->addButton(pRadio, i);
        pBoxLayout->addWidget(pRadio);
    }
    m_pChoice->button(std::clamp(nChoice, 0, 2))->setChecked(true);
    pLayout->addWidget(pBox);
    pLayout->addStretch();
}

// checkedId gives -1 when no button is checked; that counts as 0, all pages.
int COddEvenPagesTab::GetChoice() const {
    return std::max(0, m_pChoice->checkedId());
}

namespace {

// Runs the toolkit's print dialog on the caller's printer, so printer choices land there directly,
// while the page range and the odd or even choice go back through the request.
int RunPrintDialog(CPrintDialogRequest& request) {
    QPrinter* pPrinter = request.m_pPrinter;
    QPrintDialog dialog(pPrinter);
    dialog.setWindowTitle(QStringLiteral("Print"));
    dialog.setMinMax(request.m_nMinPage, request.m_nMaxPage);
    dialog.setFromTo(request.m_nFromPage, request.m_nToPage);
    QAbstractPrintDialog::PrintDialogOptions options =
        QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintToFile |
        QAbstractPrintDialog::PrintShowPageSize;
    dialog.setOptions(options);
    auto* pTab = new COddEvenPagesTab(request.m_nOddEven);
    dialog.setOptionTabs({pTab});
    if (dialog.exec() != QDialog::Accepted)
        return IDCANCEL;
    // Read while the dialog still exists, since the tab was handed to it.
    request.m_nOddEven = pTab->GetChoice();
    // A from page of 0 means that no range is set on the printer. In that case, and for any range
    // kind other than pages, the request gets its whole range from the minimum to the maximum
    // page.
    if (pPrinter->printRange() == QPrinter::PageRange && pPrinter->fromPage() > 0) {
        request.m_nFromPage = pPrinter->fromPage();
        request.m_nToPage = pPrinter->toPage();
    } else {
        request.m_nFromPage = request.m_nMinPage;
        request.m_nToPage = request.m_nMaxPage;
    }
    // The next print offers the whole range again.
    pPrinter->setPrintRange(QPrinter::AllPages);
    GetPrinterPageSetupMgr().SetDirty();
    return IDOK;
}

} // namespace

// Must run before the first print request that relies on a hook. Running it again only assigns the
// same functions.
void InstallPrintDialogs() {
    CPrintDialogRequest::s_hook = RunPrintDialog;
    CPrintPartsRequest::s_hook = [](CPrintPartsRequest& request) {
        CPrintPartsDlg dialog(request.m_pSong);
        if (dialog.DoModal() != IDOK)
            return IDCANCEL;
        request.m_parts = dialog.m_parts;
        return IDOK;
    };
    // The dialog writes accepted settings into the printer itself, so only the answer has to be
    // returned.
    CPrintSetupRequest::s_hook = [](CPrintSetupRequest& request) {
        QPageSetupDialog dialog(request.m_pPrinter);
        dialog.setWindowTitle(QStringLiteral("Print Setup"));
        return dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
    };
    // The preview asks for its pages through paintRequested, possibly several times, and each time
    // the request's m_paint draws them on the printer the preview passes in. Capturing the request
    // by reference works because exec does not return before the preview closes.
    CPrintPreviewRequest::s_hook = [](CPrintPreviewRequest& request) {
        QPrintPreviewDialog dialog(request.m_pPrinter);
        dialog.setWindowTitle(QStringLiteral("Print Preview"));
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                         [&request](QPrinter* pPrinter) { request.m_paint(pPrinter); });
        return dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
    };
    // The dialog starts from the request's values and edits its own; they return together with the
    // apply-to-all choice only after OK.
    CPageSetupRequest::s_hook = [](CPageSetupRequest& request) {
        CQLPageSetupDlg dialog(request.m_pSong, request.m_pPrinter, request.m_values);
        if (dialog.DoModal() != IDOK)
            return IDCANCEL;
        request.m_values = dialog.m_values;
        request.m_bApplyToAll = dialog.m_bApplyToAll;
        return IDOK;
    };
}
