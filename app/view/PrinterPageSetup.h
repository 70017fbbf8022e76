// The application's printer settings and the page they give each part. The paper and the
// orientation belong to the part (its staff arrangement); the manager keeps one printer
// (the toolkit's, a PDF writer when the system has no printer) in line with them and
// answers the printable page at the layout's fixed resolution, so that page view lays out
// the same on every printer and the printed page is the page on screen.
//
// The dialogs of printing and page setup stand above the view: the view asks through the
// requests below, which the dialogs' library answers (or a test); a request without a
// hook answers Cancel.
#pragma once

#include "platform/gdi/GdiTypes.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QPrinter;
class CQLView;

namespace QV {
class CSong;
class CStaffArrangement;
} // namespace QV

// The page block of a part as the page setup shows it: lengths in the part's units
// (thousandths of an inch with units 1, hundredths of a millimetre with units 0).
struct CPageSetupValues {
    int nUnits = 1;
    int nLeft = 750;
    int nRight = 750;
    int nTop = 500;      // the other pages' top
    int nBottom = 500;
    int nFirstTop = 500; // the first page's top
    int nGutter = 0;
    BOOL bOddPagesLeft = TRUE;
    int nFirstPageNumber = 1;
    int nPaperCode = 1;
    BOOL bPortrait = TRUE;
};

// The page setup of the current part; on OK the values, and whether they go to every part.
class CPageSetupRequest {
public:
    int DoModal();
    QV::CSong* m_pSong = nullptr;
    QPrinter* m_pPrinter = nullptr; // for its minimum margins
    CPageSetupValues m_values;
    BOOL m_bApplyToAll = FALSE;
    static std::function<int(CPageSetupRequest&)> s_hook;
    static bool IsAvailable() { return static_cast<bool>(s_hook); }
};

// The printer, its paper and orientation (the print setup); the answer is in the printer.
class CPrintSetupRequest {
public:
    int DoModal();
    QPrinter* m_pPrinter = nullptr;
    static std::function<int(CPrintSetupRequest&)> s_hook;
    static bool IsAvailable() { return static_cast<bool>(s_hook); }
};

// The print dialog: the printer (or PDF file) and its settings stay in the printer; the
// page range (within the minimum and maximum), and all (0), odd (1) or even (2) pages.
class CPrintDialogRequest {
public:
    int DoModal();
    QPrinter* m_pPrinter = nullptr;
    int m_nMinPage = 1;
    int m_nMaxPage = 65535;
    int m_nFromPage = 1;
    int m_nToPage = 65535;
    int m_nOddEven = 0;
    BOOL m_bNoSelection = FALSE; // the selection choice is not offered
    static std::function<int(CPrintDialogRequest&)> s_hook;
    static bool IsAvailable() { return static_cast<bool>(s_hook); }
};

// The parts to print, in order.
class CPrintPartsRequest {
public:
    explicit CPrintPartsRequest(QV::CSong* pSong) : m_pSong(pSong) {}
    int DoModal();
    QV::CSong* m_pSong;
    std::vector<QV::CStaffArrangement*> m_parts;
    static std::function<int(CPrintPartsRequest&)> s_hook;
    static bool IsAvailable() { return static_cast<bool>(s_hook); }
};

// The print preview of the view's pages on the printer; the hook draws the pages through
// the given painter callback whenever the preview asks for them.
class CPrintPreviewRequest {
public:
    int DoModal();
    QPrinter* m_pPrinter = nullptr;
    std::function<void(QPrinter*)> m_paint;
    static std::function<int(CPrintPreviewRequest&)> s_hook;
    static bool IsAvailable() { return static_cast<bool>(s_hook); }
};

// One print's state, as the print loop hands it to the view: the printer, the page range
// the dialog may offer (minimum, maximum) and the one chosen (from, to), the page being
// printed, and whether the print goes on.
struct CPrintInfo {
    QPrinter* pPrinter = nullptr;
    int nMinPage = 1;
    int nMaxPage = 65535;
    int nFromPage = 1;
    int nToPage = 65535;
    int nCurPage = 1;
    BOOL bDirect = FALSE;    // no print dialog
    BOOL bNoSelection = FALSE;
    BOOL bContinuePrinting = TRUE;
};

class CPrinterPageSetupMgr {
public:
    // The resolution the page is laid out at (the screen's), in dots an inch.
    static constexpr int kLayoutDpi = 96;

    CPrinterPageSetupMgr();
    ~CPrinterPageSetupMgr();
    CPrinterPageSetupMgr(const CPrinterPageSetupMgr&) = delete;
    CPrinterPageSetupMgr& operator=(const CPrinterPageSetupMgr&) = delete;

    // The application's printer settings, made on first use.
    QPrinter* GetPrinter();
    // The printable size (layout pixels) for the orientation and paper; with bPrintSetup
    // the print setup runs first, and its paper and orientation come back. FALSE without
    // printer settings (or when the print setup was cancelled).
    BOOL GetPageSize(BOOL bPrintSetup, SIZE& size, BOOL& bPortrait, int& nPaper);
    // The page of the song's current part; (0, 0) when there is none.
    SIZE GetPageSizeForSong(QV::CSong* pSong);
    // Puts the part's paper and orientation into the printer.
    void ApplyToPrinter(const QV::CStaffArrangement* pArrangement);
    // The Page Setup command of the view.
    void OnPageSetup(CQLView* pView);
    // The Print Setup command of the view; the size the part's page now has.
    void OnPaperSizeAndOrientation(CQLView* pView, SIZE& size);
    // The settings were changed elsewhere (the print dialog): the size is found again.
    void SetDirty() { m_bDirty = TRUE; }

private:
    std::unique_ptr<QPrinter> m_pPrinter;
    BOOL m_bDirty = TRUE;
    SIZE m_size{0, 0};
    BOOL m_bPortrait = TRUE;
    int m_nPaper = 1;
    // What identifies the printer settings the size came from.
    std::string m_strPrinter;
};

// The program's one manager.
CPrinterPageSetupMgr& GetPrinterPageSetupMgr();

inline constexpr const char* kPageSetupError4782 =
    "Setup for the printed page cannot be established. CPrinterPageSetupMgr Error 4782.";
inline constexpr const char* kPageSetupError4783 =
    "Setup for the printed page cannot be established. CPrinterPageSetupMgr Error 4783.";
