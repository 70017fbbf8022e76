/*
 * Works out how much of a sheet the layout may use, and stores paper choices in the song's staff
 * arrangements. One printer is made on demand and shared by the dialogs and the size calculation.
 * GetPageSize caches its answer with the paper, orientation and printer it was made for, and
 * recalculates when one of these differs or m_bDirty is set. The two commands ask the user first,
 * then begin a view command, wait for repagination to pause, change the arrangement, and finally
 * update and relayout the score, in that order.
 */
#include "app/view/PrinterPageSetup.h"

#include "app/shell/services/ShellContext.h"
#include "app/view/PaperSizes.h"
#include "app/view/QLView.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "platform/ui/UiTypes.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSize>
#include <QSizeF>

#include <cmath>
#include <utility>

using namespace QV;

std::function<int(CPageSetupRequest&)> CPageSetupRequest::s_hook;
std::function<int(CPrintSetupRequest&)> CPrintSetupRequest::s_hook;
std::function<int(CPrintDialogRequest&)> CPrintDialogRequest::s_hook;
std::function<int(CPrintPartsRequest&)> CPrintPartsRequest::s_hook;
std::function<int(CPrintPreviewRequest&)> CPrintPreviewRequest::s_hook;

// With no hook installed, this and the requests below answer IDCANCEL, so callers take the same
// way out as when the user cancels.
int CPageSetupRequest::DoModal() {
    return s_hook ? s_hook(*this) : IDCANCEL;
}
int CPrintSetupRequest::DoModal() {
    return s_hook ? s_hook(*this) : IDCANCEL;
}
int CPrintDialogRequest::DoModal() {
    return s_hook ? s_hook(*this) : IDCANCEL;
}
int CPrintPartsRequest::DoModal() {
    return s_hook ? s_hook(*this) : IDCANCEL;
}
int CPrintPreviewRequest::DoModal() {
    return s_hook ? s_hook(*this) : IDCANCEL;
}

namespace {

// The output format is part of the key because the name alone need not change when output moves
// between a printer and a PDF file.
std::string PrinterIdentity(const QPrinter& printer) {
    return std::to_string(static_cast<int>(printer.outputFormat())) + ":" +
           printer.printerName().toStdString();
}

// The printer's page for the paper and orientation, with the printer's own smallest
// margins: what it can print on.
void SetPrinterPage(QPrinter& printer, int nPaper, BOOL bPortrait) {
    QPageLayout layout = printer.pageLayout();
    layout.setMode(QPageLayout::StandardMode);
    layout.setPageSize(PageSizeForPaperCode(nPaper));
    layout.setOrientation(bPortrait ? QPageLayout::Portrait : QPageLayout::Landscape);
    printer.setPageLayout(layout);
    // The layout is read back so that the least margins are the printer's for the page just set.
    // Units become points first, so that the minimum is read and set in the same unit.
    layout = printer.pageLayout();
    layout.setUnits(QPageLayout::Point);
    const QMarginsF least = layout.minimumMargins();
    layout.setMargins(least);
    printer.setPageLayout(layout);
    printer.setFullPage(false);
}

// The paper in whole pixels at the resolution, rounded from its own measure (the toolkit's
// pixels come from whole points, a pixel short on A4).
QSize PaperPixels(const QPageSize& size, int nDpi) {
    // A4 at 300 dots per inch: 210 * 300 / 25.4 = 2480.3, giving 2480, whereas its 595 whole
    // points would give 2479. Sizes defined in other units are first turned into millimetres, so
    // perUnit has just two values.
    QSizeF measure = size.definitionSize();
    double perUnit = 1.0;
    if (size.definitionUnits() == QPageSize::Millimeter) {
        perUnit = 25.4;
    } else if (size.definitionUnits() != QPageSize::Inch) {
        measure = size.size(QPageSize::Millimeter);
        perUnit = 25.4;
    }
    return QSize(static_cast<int>(std::lround(measure.width() * nDpi / perUnit)),
                 static_cast<int>(std::lround(measure.height() * nDpi / perUnit)));
}

} // namespace

CPrinterPageSetupMgr::CPrinterPageSetupMgr() = default;
CPrinterPageSetupMgr::~CPrinterPageSetupMgr() = default;

QPrinter* CPrinterPageSetupMgr::GetPrinter() {
    if (!m_pPrinter) {
        m_pPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
        // Without a printer of the system the pages go to a PDF file.
        if (m_pPrinter->outputFormat() == QPrinter::NativeFormat &&
            (m_pPrinter->printerName().isEmpty() || QPrinterInfo::availablePrinters().isEmpty()))
            m_pPrinter->setOutputFormat(QPrinter::PdfFormat);
        m_pPrinter->setCreator(QStringLiteral("Quillora"));
    }
    return m_pPrinter.get();
}

BOOL CPrinterPageSetupMgr::GetPageSize(BOOL bPrintSetup, SIZE& size, BOOL& bPortrait,
                                       int& nPaper) {
    QPrinter* pPrinter = GetPrinter();
    if (pPrinter == nullptr)
        return FALSE;
    if (bPortrait != m_bPortrait || nPaper != m_nPaper || PrinterIdentity(*pPrinter) != m_strPrinter)
        m_bDirty = TRUE;
    if (bPrintSetup) {
        // The setup opens on the part's paper; what the user chooses there comes back.
        SetPrinterPage(*pPrinter, nPaper, bPortrait);
        CPrintSetupRequest request;
        request.m_pPrinter = pPrinter;
        if (request.DoModal() != IDOK)
            return FALSE;
        // A chosen paper without a code gives 0; the part's own code then stays, and the page is
        // set to it below unless a job is being painted.
        const int nChosen = PaperCodeForPageSize(pPrinter->pageLayout().pageSize());
        if (nChosen != 0)
            nPaper = nChosen;
        bPortrait = pPrinter->pageLayout().orientation() == QPageLayout::Portrait;
        m_bDirty = TRUE;
    }
    if (m_bDirty) {
        // While pages go to the printer its page is fixed (set before the job began): the
        // size is read from it as it prints.
        if (!pPrinter->paintingActive())
            SetPrinterPage(*pPrinter, nPaper, bPortrait);
        m_nPaper = nPaper;
        m_bPortrait = bPortrait;
        m_strPrinter = PrinterIdentity(*pPrinter);
        // The paper's size in whole pixels, less what the printer cannot print on.
        const QPageLayout layout = pPrinter->pageLayout();
        QSize paper = PaperPixels(layout.pageSize(), kLayoutDpi);
        // PaperPixels ignores orientation, so landscape swaps the sides before the margins, which
        // belong to the turned page, are taken off.
        if (layout.orientation() == QPageLayout::Landscape)
            paper.transpose();
        const QMargins margins = layout.marginsPixels(kLayoutDpi);
        int cx = paper.width() - margins.left() - margins.right();
        int cy = paper.height() - margins.top() - margins.bottom();
        // Some papers are defined wider than tall, such as Ledger at 17 by 11 inches; the swap
        // makes portrait results tall and landscape ones wide.
        if ((cx < cy) != (bPortrait != FALSE))
            std::swap(cx, cy);
        m_size = SIZE{cx, cy};
        m_bDirty = FALSE;
    }
    size = m_size;
    bPortrait = m_bPortrait;
    nPaper = m_nPaper;
    return TRUE;
}

SIZE CPrinterPageSetupMgr::GetPageSizeForSong(CSong* pSong) {
    CStaffArrangement* pArrangement = pSong != nullptr ? pSong->GetStaffArrangement() : nullptr;
    if (pArrangement == nullptr)
        return SIZE{0, 0};
    SIZE size{0, 0};
    // Local copies are passed because GetPageSize writes to its arguments; the arrangement itself
    // does not change. A result of 0 by 0 means there was no arrangement or no size.
    BOOL bPortrait = pArrangement->IsPortrait();
    int nPaper = pArrangement->GetPaperSize();
    if (!GetPageSize(FALSE, size, bPortrait, nPaper))
        return SIZE{0, 0};
    return size;
}

void CPrinterPageSetupMgr::ApplyToPrinter(const CStaffArrangement* pArrangement) {
    if (pArrangement == nullptr || GetPrinter() == nullptr)
        return;
    SetPrinterPage(*m_pPrinter, pArrangement->GetPaperSize(), pArrangement->IsPortrait());
    // The cached size may belong to another paper, so the next GetPageSize must set the page and
    // measure again.
    m_bDirty = TRUE;
}

void CPrinterPageSetupMgr::OnPageSetup(CQLView* pView) {
    CStaffArrangement* pCurrent = pView != nullptr ? pView->GetStaffArrangement() : nullptr;
    if (pCurrent == nullptr) {
        GetUserMessages().MessageBox(kPageSetupError4782, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    CPageSetupRequest request;
    request.m_pSong = pView->GetSong();
    request.m_pPrinter = GetPrinter();
    CPageSetupValues& v = request.m_values;
    int margins[6] = {};
    pCurrent->GetPageMargins(v.nUnits, margins, v.bOddPagesLeft);
    v.nFirstTop = margins[0];
    v.nTop = margins[1];
    v.nBottom = margins[2];
    v.nLeft = margins[3];
    v.nRight = margins[4];
    v.nGutter = margins[5];
    v.nFirstPageNumber = pCurrent->GetPageValue();
    // A code with no row in the table is offered as Letter, and accepting the dialog unchanged
    // then stores 1 in its place.
    v.nPaperCode = KnownPaperCode(pCurrent->GetPaperSize());
    v.bPortrait = pCurrent->IsPortrait();
    if (request.DoModal() != IDOK)
        return;
    // Nothing in the song has been touched up to here, so Cancel or a refused command leaves
    // nothing to undo.
    if (!pView->BeginCommand("Page Setup", 0, FALSE, TRUE))
        return;
    CSong* pSong = pView->GetSong();
    pView->GetScore()->WaitForRepaginationPause();
    CUndoManager* pUndo = pSong->GetRecordingManager();
    CListStaffArrangement* pList = pSong->GetArrangementList();
    // A null target asks the list to change all its arrangements instead of the current one.
    CStaffArrangement* pTarget = request.m_bApplyToAll ? nullptr : pCurrent;
    pList->SetPortrait(pUndo, pTarget, v.bPortrait);
    pList->SetPaperSize(pUndo, pTarget, v.nPaperCode);
    pList->SetPageLayout(pUndo, pTarget, v.nUnits, v.nFirstTop, v.nTop, v.nBottom, v.nLeft,
                         v.nRight, v.nGutter, v.bOddPagesLeft);
    pList->SetPageValue(pUndo, pTarget, v.nFirstPageNumber);
    SetDirty();
    pView->GetScore()->UpdateNotation(-1, TRUE, 0);
    pView->Relayout(-1, FALSE, TRUE);
}

void CPrinterPageSetupMgr::OnPaperSizeAndOrientation(CQLView* pView, SIZE& size) {
    CStaffArrangement* pCurrent = pView != nullptr ? pView->GetStaffArrangement() : nullptr;
    BOOL bPortrait = pCurrent != nullptr ? pCurrent->IsPortrait() : TRUE;
    // Without an arrangement the setup still opens, on portrait Letter (code 1), and size is still
    // filled in; the message follows because there is nowhere to store the choice. Cancel leaves
    // size as it was.
    int nPaper = pCurrent != nullptr ? pCurrent->GetPaperSize() : 1;
    if (!GetPageSize(TRUE, size, bPortrait, nPaper))
        return;
    if (pCurrent == nullptr) {
        GetUserMessages().MessageBox(kPageSetupError4783, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (!pView->BeginCommand("Paper Size and Orientation", 0, FALSE, TRUE))
        return;
    CSong* pSong = pView->GetSong();
    pView->GetScore()->WaitForRepaginationPause();
    CUndoManager* pUndo = pSong->GetRecordingManager();
    // GetPageSize has replaced both values with the chosen ones. Unlike the page setup, this
    // changes the current arrangement alone.
    pCurrent->SetPortrait(pUndo, bPortrait);
    pCurrent->SetPaperSize(pUndo, nPaper);
    pView->GetScore()->UpdateNotation(-1, TRUE, 0);
    pView->Relayout(-1, FALSE, TRUE);
}

// Callers share one manager, and so one printer and one cached size.
CPrinterPageSetupMgr& GetPrinterPageSetupMgr() {
    // Made once and kept to the end of the process: the printer must not go after the
    // application that its engine belongs to.
    static CPrinterPageSetupMgr* pManager = new CPrinterPageSetupMgr;
    return *pManager;
}
