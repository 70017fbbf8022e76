// The score view's printing: File > Print and the print preview over the pages of the
// current part as page view lays them out, odd or even pages only, several parts in one
// go, and the Page Setup and Print Setup commands. A print lays the score out as pages
// when the view is in window view and gives the view back as it was afterwards.
#include "app/view/QLView.h"

#include "app/shell/frames/ViewCommands.h"
#include "app/shell/services/ShellContext.h"
#include "app/view/PrinterPageSetup.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "platform/core/Codec.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/qt/PainterDevice.h"
#include "platform/ui/CmdTarget.h"
#include "platform/ui/Document.h"
#include "platform/ui/UiTypes.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QProgressDialog>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace QV;

namespace {

constexpr int kLastPageOfDialog = 65535;
constexpr UINT kShowAndHideStavesCommand = 43030;

bool IsPlayingNow() {
    return CQLView::IsSongPlaying() != FALSE;
}

// The PDF of a part printed with others: beside the first part's file, its name followed
// by the part's (without the characters a file name cannot hold).
QString PdfOfPart(const QString& firstPdf, const std::string& part) {
    QString name = QString::fromStdString(part);
    for (QChar& c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20)
            c = QLatin1Char('_');
    }
    const QFileInfo first(firstPdf);
    return first.absoluteDir().filePath(first.completeBaseName() + QStringLiteral(" - ") + name +
                                        QStringLiteral(".pdf"));
}

} // namespace

// A print shorter than this shows no progress.
int CQLView::s_nPrintProgressDelayMs = 500;

// ---- Commands

void CQLView::RegisterPrintCommands() {
    OnCommand(ID_FILE_PRINT, [this] { PrintScore(); });
    OnCommand(ID_FILE_PRINT_DIRECT, [this] { PrintScoreDirect(); });
    OnCommand(ID_FILE_PRINT_PREVIEW, [this] { PrintPreview(); });
    OnCommand(ID_PRINT_PARTS, [this] { OnPrintParts(); });
    OnCommand(ID_FILE_PAGE_SETUP, [this] { OnPageSetupCommand(); });
    OnCommand(ID_FILE_PRINT_SETUP, [this] { OnPrintSetupCommand(); });
    const auto whileNotPlaying = [](bool (*available)()) {
        return [available](CCmdUI* pCmdUI) { pCmdUI->Enable(!IsPlayingNow() && available()); };
    };
    OnUpdateCommandUI(ID_FILE_PRINT, whileNotPlaying(&CPrintDialogRequest::IsAvailable));
    OnUpdateCommandUI(ID_FILE_PRINT_DIRECT, whileNotPlaying([] { return true; }));
    OnUpdateCommandUI(ID_FILE_PRINT_PREVIEW, whileNotPlaying(&CPrintPreviewRequest::IsAvailable));
    OnUpdateCommandUI(ID_PRINT_PARTS, whileNotPlaying([] {
                          return CPrintPartsRequest::IsAvailable() &&
                                 CPrintDialogRequest::IsAvailable();
                      }));
    OnUpdateCommandUI(ID_FILE_PAGE_SETUP, whileNotPlaying(&CPageSetupRequest::IsAvailable));
    OnUpdateCommandUI(ID_FILE_PRINT_SETUP, whileNotPlaying(&CPrintSetupRequest::IsAvailable));
}

void CQLView::PrintScore() {
    if (IsPlayingNow() || !m_pScore)
        return;
    m_printedPages.clear();
    m_bPrintParts = FALSE;
    m_bFirstPart = FALSE;
    OnFilePrint();
}

void CQLView::PrintScoreDirect() {
    if (IsPlayingNow() || !m_pScore)
        return;
    m_printedPages.clear();
    m_bPrintParts = FALSE;
    m_bFirstPart = FALSE;
    // Every page: the odd or even choice belongs to the print dialog.
    const int nOddEven = std::exchange(m_nOddEven, 0);
    OnFilePrint(nullptr, TRUE);
    m_nOddEven = nOddEven;
}

std::string CQLView::PdfBesideSong() const {
    const CDocument* pDoc = GetDocument();
    if (pDoc == nullptr || pDoc->GetPathName().empty())
        return std::string();
    const QFileInfo song(QString::fromStdString(pDoc->GetPathName()));
    return song.absoluteDir()
        .filePath(song.completeBaseName() + QStringLiteral(".pdf"))
        .toStdString();
}

void CQLView::PrintPreview() {
    if (IsPlayingNow() || !m_pScore)
        return;
    m_printedPages.clear();
    m_bPrintParts = FALSE;
    m_bFirstPart = FALSE;
    CPrintPreviewRequest request;
    request.m_pPrinter = GetPrinterPageSetupMgr().GetPrinter();
    GetPrinterPageSetupMgr().ApplyToPrinter(GetStaffArrangement());
    request.m_paint = [this](QPrinter* pPrinter) { OnFilePrint(pPrinter); };
    request.DoModal();
}

void CQLView::OnPageSetupCommand() {
    if (IsPlayingNow() || !m_pScore)
        return;
    if (!m_bPageView) {
        SwitchToPageView(FALSE);
        m_pScore->WaitForRepaginationPause();
    }
    GetPrinterPageSetupMgr().OnPageSetup(this);
}

void CQLView::OnPrintSetupCommand() {
    if (IsPlayingNow() || !m_pScore)
        return;
    SIZE size{0, 0};
    GetPrinterPageSetupMgr().OnPaperSizeAndOrientation(this, size);
    // In page view the layout takes the part's new page (its size) at its next layout.
    if (m_bPageView && size.cx > 0 && size.cy > 0)
        m_layoutSize = SIZE{size.cx * m_nZoom / 64, size.cy * m_nZoom / 64};
}

void CQLView::OnPrintParts() {
    if (IsPlayingNow() || !m_pScore)
        return;
    m_printedPages.clear();
    CSong* pSong = GetSong();
    CPrintPartsRequest dialog(pSong);
    if (dialog.DoModal() != IDOK || dialog.m_parts.empty())
        return;
    m_bPrintParts = TRUE;
    m_bFirstPart = TRUE;
    m_pScore->BeginCommand("Print Parts", 0);
    CUndoManager* pUndo = pSong->GetRecordingManager();
    // Into a PDF file each part after the first goes to a file of its own beside the
    // first, named after the part: one file for all would keep only the last part.
    QPrinter* pPrinter = GetPrinterPageSetupMgr().GetPrinter();
    QString firstPdf;
    for (CStaffArrangement* pPart : dialog.m_parts) {
        if (!m_bPrintParts)
            break; // the print was cancelled
        if (pPart == nullptr || pPart->GetName().empty())
            continue;
        if (!firstPdf.isEmpty())
            pPrinter->setOutputFileName(PdfOfPart(firstPdf, pPart->GetName()));
        GetUserMessages().SetStatusText("Printing " + pPart->GetName() + "...");
        m_pScore->BeginCommand("nested SetStaffArrangement", 0);
        pSong->SetStaffArrangement(pUndo, pPart);
        pSong->SyncStaffArrangements(pUndo);
        // The part's marked staves are shown or hidden first when they call for it.
        if (pPart->CheckStaffMarks())
            OnCmdMsg(kShowAndHideStavesCommand, CmdCode::Command, nullptr);
        pSong->InvalidateAllTrackMeasures(true, pUndo);
        m_pScore->UpdateNotation(-1, TRUE, 0);
        Relayout(-1, 0, 0);
        OnFilePrint();
        if (firstPdf.isEmpty() && pPrinter->outputFormat() == QPrinter::PdfFormat)
            firstPdf = pPrinter->outputFileName();
    }
    if (!firstPdf.isEmpty())
        pPrinter->setOutputFileName(firstPdf);
    m_pScore->CloseCommand(0);
    m_bPrintParts = FALSE;
    m_bFirstPart = FALSE;
    // The part shown before is back: lay it out again.
    pSong->InvalidateAllTrackMeasures(true, nullptr);
    Relayout(-1, 0, 0);
    GetUserMessages().SetDefaultStatusText();
}

// ---- The print's steps

BOOL CQLView::OnPreparePrinting(CPrintInfo* pInfo) {
    pInfo->nMinPage = 1;
    pInfo->nMaxPage = kLastPageOfDialog;
    m_nSavedPageMeasure = m_nCurrentPage;
    m_bWasInPageView = m_bPageView;
    // The page-layout marks are not printed: the pages are plain for the print.
    m_bPrintSelectionSaved = m_bLayoutMarkMode || IsLayoutPaletteShown() ? TRUE : FALSE;
    if (m_bPrintSelectionSaved) {
        for (int i = 0; i < m_pScore->GetPageCount(); ++i) {
            if (CPage* pPage = m_pScore->GetPage(i))
                pPage->SetPrintSelection(FALSE, FALSE);
        }
    }
    m_savedScroll = GetScrollPositions();
    ScrollTo(0, 0, FALSE);
    if (!m_bWasInPageView)
        SwitchToPageView(FALSE);
    m_bPageView = TRUE;
    // Every page is laid out before the range is offered.
    m_pScore->WaitForRepaginationPause();
    int nFirst = 1;
    int nLast = 0;
    m_pScore->GetPageNumberRange(nFirst, nLast);
    pInfo->nMinPage = nFirst;
    pInfo->nMaxPage = nLast;
    pInfo->nFromPage = nFirst;
    pInfo->nToPage = nLast;
    if (m_pScore->GetPageCount() > 0 && PreparePrintRange(pInfo) > 0)
        return TRUE;
    RestoreAfterPrinting();
    m_bPrintParts = FALSE;
    return FALSE;
}

int CQLView::PreparePrintRange(CPrintInfo* pInfo) {
    if (m_bPrintParts) {
        // Every page of every part; the dialog comes for the first part only.
        pInfo->bNoSelection = TRUE;
        if (!m_bFirstPart)
            pInfo->bDirect = TRUE;
        m_bFirstPart = FALSE;
    }
    // The part's paper goes to the printer: the printed page is the page laid out.
    GetPrinterPageSetupMgr().ApplyToPrinter(GetStaffArrangement());
    QPrinter* pPrinter = pInfo->pPrinter;
    // The print job's name, and a PDF's title: the song's title, else its file's name.
    pPrinter->setDocName(QString::fromStdString(Cp1252ToUtf8(GetSong()->GetTitleOrFileName())));
    if (m_bPrintDirect && pPrinter->outputFormat() == QPrinter::PdfFormat) {
        // With no dialog to choose a file, the PDF is the song's own, beside it.
        const std::string pdf = PdfBesideSong();
        if (pdf.empty()) {
            GetUserMessages().MessageBox("Quillora prints this song to a PDF file beside the "
                                         "song's file: save the song first.",
                                         MB_OK | MB_ICONEXCLAMATION);
            return 0;
        }
        pPrinter->setOutputFileName(QString::fromStdString(pdf));
    }
    if (!pInfo->bDirect) {
        // A PDF goes beside the song's file, named after it, unless the user chose another.
        static QString s_offeredPdf;
        const std::string pdf = PdfBesideSong();
        if (pPrinter->outputFormat() == QPrinter::PdfFormat &&
            (pPrinter->outputFileName().isEmpty() || pPrinter->outputFileName() == s_offeredPdf) &&
            !pdf.empty()) {
            s_offeredPdf = QString::fromStdString(pdf);
            pPrinter->setOutputFileName(s_offeredPdf);
        }
        CPrintDialogRequest dialog;
        dialog.m_pPrinter = pInfo->pPrinter;
        dialog.m_nMinPage = pInfo->nMinPage;
        dialog.m_nMaxPage = pInfo->nMaxPage;
        dialog.m_nFromPage = pInfo->nFromPage;
        dialog.m_nToPage = pInfo->nToPage;
        dialog.m_nOddEven = m_nOddEven;
        dialog.m_bNoSelection = pInfo->bNoSelection;
        if (dialog.DoModal() != IDOK)
            return 0;
        m_nOddEven = std::clamp(dialog.m_nOddEven, 0, 2);
        pInfo->nFromPage = std::clamp(dialog.m_nFromPage, pInfo->nMinPage, pInfo->nMaxPage);
        pInfo->nToPage = std::clamp(dialog.m_nToPage, pInfo->nMinPage, pInfo->nMaxPage);
        // The dialog may have chosen another printer: its page is the part's again.
        GetPrinterPageSetupMgr().ApplyToPrinter(GetStaffArrangement());
    }
    if (pInfo->nFromPage > pInfo->nToPage)
        return 0;
    const bool bFromOdd = pInfo->nFromPage % 2 != 0;
    if (pInfo->nFromPage < pInfo->nToPage &&
        ((m_nOddEven == 1 && !bFromOdd) || (m_nOddEven == 2 && bFromOdd)))
        ++pInfo->nFromPage;
    return pInfo->nToPage - pInfo->nFromPage + 1;
}

void CQLView::OnBeginPrinting(CPrintInfo*) {
    m_bPrinting = TRUE;
}

void CQLView::OnPrint(QPainter* pPainter, CPrintInfo* pInfo) {
    int nFirst = 1;
    int nLast = 0;
    m_pScore->GetPageNumberRange(nFirst, nLast);
    const int nIndex = pInfo->nCurPage - nFirst;
    if (nIndex >= 0 && nIndex < m_pScore->GetPageCount() && GoToPage(nIndex, TRUE, FALSE)) {
        const int nSavedX = m_nOriginX;
        const int nSavedY = m_nOriginY;
        m_nOriginX = 0;
        m_nOriginY = 0;
        // The page is drawn at the layout's resolution onto the printer's.
        const double scale =
            static_cast<double>(pInfo->pPrinter->resolution()) / CPrinterPageSetupMgr::kLayoutDpi;
        // The page in pixels of the layout's resolution.
        const SIZE page = GetPrinterPageSetupMgr().GetPageSizeForSong(GetSong());
        const int nWidth = page.cx;
        const int nHeight = page.cy;
        pPainter->save();
        pPainter->scale(scale, scale);
        {
            CDC dc(new CPainterDevice(pPainter, CPrinterPageSetupMgr::kLayoutDpi,
                                      CPrinterPageSetupMgr::kLayoutDpi, std::max(nWidth, 1),
                                      std::max(nHeight, 1), true));
            OnDraw(&dc);
        }
        pPainter->restore();
        m_nOriginX = nSavedX;
        m_nOriginY = nSavedY;
        m_printedPages.push_back(pInfo->nCurPage);
    }
    if (m_nOddEven != 0 && pInfo->nCurPage < std::min(pInfo->nToPage, pInfo->nMaxPage))
        ++pInfo->nCurPage;
}

void CQLView::OnEndPrinting(CPrintInfo*) {
    m_bPrinting = FALSE;
    RestoreAfterPrinting();
}

void CQLView::RestoreAfterPrinting() {
    if (m_bPrintSelectionSaved) {
        m_bPrintSelectionSaved = FALSE;
        ApplyLayoutMarks();
        InvalidateScore(TRUE);
    }
    if (!m_bWasInPageView) {
        SwitchToWindowView();
        m_pScore->WaitForRepaginationPause();
        InvalidateScore(TRUE);
    }
    ShowPageOfMeasure(m_nSavedPageMeasure);
    ScrollTo(m_savedScroll.x, m_savedScroll.y, FALSE);
    InvalidateScore(TRUE);
}

BOOL CQLView::OnFilePrint(QPrinter* pPreviewPrinter, BOOL bDirect) {
    CPrintInfo info;
    info.pPrinter =
        pPreviewPrinter != nullptr ? pPreviewPrinter : GetPrinterPageSetupMgr().GetPrinter();
    info.bDirect = pPreviewPrinter != nullptr || bDirect ? TRUE : FALSE;
    m_bPrintDirect = pPreviewPrinter == nullptr && bDirect ? TRUE : FALSE;
    const BOOL bPrepared = OnPreparePrinting(&info);
    m_bPrintDirect = FALSE;
    if (!bPrepared)
        return FALSE;
    OnBeginPrinting(&info);
    QPainter painter;
    if (!painter.begin(info.pPrinter)) {
        OnEndPrinting(&info);
        GetUserMessages().MessageBox("Quillora could not start printing on this printer.",
                                     MB_OK | MB_ICONEXCLAMATION);
        m_bPrintParts = FALSE;
        return FALSE;
    }
    std::unique_ptr<QProgressDialog> pProgress;
    if (pPreviewPrinter == nullptr) {
        pProgress = std::make_unique<QProgressDialog>(
            QStringLiteral("Printing..."), QStringLiteral("Cancel"), 0,
            info.nToPage - info.nFromPage + 1, this);
        pProgress->setWindowTitle(QStringLiteral("Quillora"));
        pProgress->setWindowModality(Qt::WindowModal);
        pProgress->setMinimumDuration(s_nPrintProgressDelayMs);
    }
    BOOL bCancelled = FALSE;
    bool bFirstPage = true;
    for (info.nCurPage = info.nFromPage; info.nCurPage <= info.nToPage && info.bContinuePrinting;
         ++info.nCurPage) {
        if (pProgress) {
            pProgress->setLabelText(QStringLiteral("Printing page %1").arg(info.nCurPage));
            pProgress->setValue(info.nCurPage - info.nFromPage);
            if (pProgress->wasCanceled()) {
                bCancelled = TRUE;
                break;
            }
        }
        if (!bFirstPage && !info.pPrinter->newPage()) {
            bCancelled = TRUE;
            break;
        }
        bFirstPage = false;
        OnPrint(&painter, &info);
    }
    if (bCancelled) {
        info.pPrinter->abort();
        m_bPrintParts = FALSE;
    }
    painter.end();
    pProgress.reset();
    OnEndPrinting(&info);
    return bCancelled ? FALSE : TRUE;
}
