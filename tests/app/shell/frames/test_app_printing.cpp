// Printing a transcribed song of the corpus through the program's print path, the print
// dialog answered by the test: the PDF written, rasterised and compared with the window's
// page view of the same page; odd and even pages; printing parts; the page of each paper
// and orientation; Page Setup and Print Setup as undoable edits of the part.
#include "tests/app/shell/AppTestEnv.h"
#include "tests/fuzz/ScoreFileLayout.h"
#include "SmfBuild.h"
#include "SongBytes.h"

#include "app/shell/frames/ChildFrm.h"
#include "app/shell/frames/ViewCommands.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "app/view/PaperSizes.h"
#include "app/view/PrinterPageSetup.h"
#include "app/view/QLView.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/transcribe/Transcription.h"
#include "engine/transcribe/TranscriptionOptions.h"
#include "Undo/src/Undotrns.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/Devices.h"
#include "platform/ui/CmdTarget.h"
#include "platform/ui/CommandRouter.h"
#include "platform/core/File.h"
#include "platform/ui/Document.h"
#include "tests/common/BuildFolders.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QProgressDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

namespace {

QAction* MenuItem(CMainFrame& frame, UINT nID) {
    const std::vector<QMenu*>* menus = frame.GetMenusForId(IDR_SCORE_MENU);
    if (menus == nullptr)
        return nullptr;
    for (QMenu* menu : *menus) {
        menu->popup(QPoint(0, 0)); // brings the items' states up to date
        menu->hide();
        for (QAction* action : menu->actions())
            if (CCommandRouter::CommandIdOf(action) == nID)
                return action;
    }
    return nullptr;
}

void Choose(CMainFrame& frame, UINT nID) {
    QAction* action = MenuItem(frame, nID);
    ASSERT_NE(action, nullptr) << nID;
    ASSERT_TRUE(action->isEnabled()) << nID;
    action->trigger();
}

std::string Run(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            out += buffer;
        ::pclose(pipe);
    }
    return out;
}

int PdfPageCount(const std::string& pdf) {
    const std::string info = Run("pdfinfo '" + pdf + "' 2>/dev/null");
    const size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// Page nPage of the PDF at the resolution, as pdftoppm draws it.
QImage Rasterize(const std::string& pdf, int nDpi, int nPage, const std::string& prefix) {
    const std::string n = std::to_string(nPage);
    Run("pdftoppm -r " + std::to_string(nDpi) + " -f " + n + " -l " + n + " -singlefile -png '" +
        pdf + "' '" + prefix + "'");
    return QImage(QString::fromStdString(prefix + ".png")).convertToFormat(QImage::Format_RGB32);
}

// Darkness of a pixel, 0 white to 255 black.
int Ink(const QImage& image, int x, int y) {
    return 255 - qGray(image.pixel(x, y));
}

// The staff lines of a picture: rows where dark pixels run longer than the run, joined
// into lines; each line's centre (ink-weighted, pixel centres at +0.5) and left end.
struct CLine {
    double y;
    int nLeft;
};
std::vector<CLine> StaffLines(const QImage& image, int nRun) {
    std::vector<CLine> lines;
    int nPrevious = -2;
    double weight = 0;
    double sum = 0;
    int nLeft = 0;
    for (int y = 0; y < image.height(); ++y) {
        int nLongest = 0;
        int nCurrent = 0;
        int nStart = 0;
        int nRowLeft = -1;
        double rowInk = 0;
        for (int x = 0; x < image.width(); ++x) {
            const int ink = Ink(image, x, y);
            if (ink > 96) {
                if (nCurrent++ == 0)
                    nStart = x;
                if (nCurrent > nLongest) {
                    nLongest = nCurrent;
                    nRowLeft = nStart;
                }
            } else {
                nCurrent = 0;
            }
        }
        if (nLongest < nRun)
            continue;
        for (int x = nRowLeft; x < nRowLeft + nLongest; ++x)
            rowInk += Ink(image, x, y);
        if (y != nPrevious + 1 && weight > 0) {
            lines.push_back(CLine{sum / weight, nLeft});
            weight = 0;
            sum = 0;
        }
        if (weight == 0)
            nLeft = nRowLeft;
        nLeft = std::min(nLeft, nRowLeft);
        weight += rowInk;
        sum += rowInk * (y + 0.5);
        nPrevious = y;
    }
    if (weight > 0)
        lines.push_back(CLine{sum / weight, nLeft});
    return lines;
}

// The ink-weighted centre of the rectangle, each pixel counted by the part of it that
// lies inside.
QPointF InkCentre(const QImage& image, const QRectF& rect) {
    double weight = 0;
    double sx = 0;
    double sy = 0;
    const int nTop = std::max(0, static_cast<int>(std::floor(rect.top())));
    const int nLeft = std::max(0, static_cast<int>(std::floor(rect.left())));
    for (int y = nTop; y < image.height() && y < rect.bottom(); ++y) {
        const double cy = std::min(y + 1.0, rect.bottom()) - std::max<double>(y, rect.top());
        for (int x = nLeft; x < image.width() && x < rect.right(); ++x) {
            const double cx =
                std::min(x + 1.0, rect.right()) - std::max<double>(x, rect.left());
            const double ink = Ink(image, x, y) * cx * cy;
            weight += ink;
            sx += ink * (x + 0.5);
            sy += ink * (y + 0.5);
        }
    }
    return weight > 0 ? QPointF(sx / weight, sy / weight) : QPointF();
}

// The music font's filled and open note heads.
constexpr int kFilledHead = 71;
constexpr int kOpenHead = 70;

class PrintingTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.CloseAll();
        std::ifstream in(std::string(QUILLORA_TEST_DATA) + "/transcribe/abc/waltz-in-f.mid",
                         std::ios::binary);
        ASSERT_NE(env.App().OpenDocumentFile(env.WriteFile(
                      "Printing.mid", std::string(std::istreambuf_iterator<char>(in),
                                                  std::istreambuf_iterator<char>()))),
                  nullptr);
        view = dynamic_cast<CQLView*>(env.Frame().GetActiveScoreView());
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(0, std::system("pdftoppm -v >/dev/null 2>&1 && pdfinfo -v >/dev/null 2>&1"))
            << "the PDF checks need pdftoppm and pdfinfo (poppler-utils: bash scripts/setup --tests)";
        // A file of each test's own: the test shards run side by side.
        pdf = std::string(QUILLORA_TEST_OUTPUT) + "/printing-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".pdf";
        std::remove(pdf.c_str());
        CPrintDialogRequest::s_hook = [this](CPrintDialogRequest& request) {
            ++nDialogs;
            offered = request.m_pPrinter->outputFileName().toStdString();
            request.m_pPrinter->setOutputFormat(QPrinter::PdfFormat);
            request.m_pPrinter->setOutputFileName(QString::fromStdString(pdf));
            if (nFrom > 0) {
                request.m_nFromPage = nFrom;
                request.m_nToPage = nTo;
            }
            request.m_nOddEven = nOddEven;
            return IDOK;
        };
    }
    void TearDown() override {
        CPrintDialogRequest::s_hook = nullptr;
        CPrintPartsRequest::s_hook = nullptr;
        CPageSetupRequest::s_hook = nullptr;
        CPrintSetupRequest::s_hook = nullptr;
        env.CloseAll();
    }
    // A song of one staff and the measures, a scale of quarter notes, opened as the user
    // opens a MIDI file, its part's pages made short (three inches of music a page) so
    // that few measures fill a page.
    void OpenLongSong(int nMeasures) {
        using namespace QV::smf;
        Bytes body = Cat({TimeSig(0, 4, 2), TempoMeta(0, 500000)});
        for (int i = 0; i < nMeasures * 4; ++i) {
            const BYTE note = static_cast<BYTE>(60 + (i * 2) % 12);
            body = Cat({body, Ev(0, {0x90, note, 100}), Ev(480, {0x80, note, 0})});
        }
        body = Cat({body, kEndOfTrack});
        const Bytes file = Smf(0, 480, {body});
        env.CloseAll();
        ASSERT_NE(env.App().OpenDocumentFile(
                      env.WriteFile("Long.mid", std::string(file.begin(), file.end()))),
                  nullptr);
        view = dynamic_cast<CQLView*>(env.Frame().GetActiveScoreView());
        ASSERT_NE(view, nullptr);
        view->GetSong()->GetStaffArrangement()->SetPageLayout(nullptr, 1, 4000, 4000, 4000, 750,
                                                              750, 0, TRUE);
        view->ReengraveAll();
        Settle();
    }
    void Settle() {
        view->GetScore()->WaitForRepaginationPause();
        QApplication::processEvents();
    }
    AppTestEnv& env = AppTestEnv::Get();
    CQLView* view = nullptr;
    std::string pdf;
    int nDialogs = 0;
    std::string offered; // the PDF file the print dialog offered
    int nFrom = 0;
    int nTo = 0;
    int nOddEven = 0;
};

TEST_F(PrintingTest, ThePrintedPageIsThePageViewsPage) {
    Choose(env.Frame(), ID_VIEW_PAGE_VIEW);
    Settle();
    ASSERT_TRUE(view->IsPageView());
    view->window()->resize(1100, 1400);
    QApplication::processEvents();
    Settle();
    view->InvalidateScore(TRUE);
    view->PaintNow();
    const QImage screen = view->Surface().Image().convertToFormat(QImage::Format_RGB32);
    screen.save(QString::fromStdString(std::string(QUILLORA_TEST_OUTPUT) + "/page-view-1.png"));
    const POINT origin = view->GetScrollOrigin();
    // The note heads the window's page view draws (the recording back end's text): the
    // filled and the open head of the music font, at their left end and middle line.
    std::vector<QPoint> heads;
    {
        CDC dc(new CRecordingDevice(96, 96, screen.width(), screen.height()));
        QV::CDurevaDC* pContext = view->CreateDurevaDCForDC(&dc);
        ASSERT_NE(pContext, nullptr);
        view->DrawPage(view->GetCurrentPage(), pContext, nullptr, 0);
        QV::DeleteDurevaDC(pContext);
        auto* pDevice = reinterpret_cast<CRecordingDevice*>(dc.GetSafeHdc());
        for (const std::string& line : pDevice->Log()) {
            if (line.rfind("Glyphs Sonorix@", 0) != 0)
                continue;
            int nCode = 0;
            int x = 0;
            int y = 0;
            const size_t at = line.find(": ");
            if (std::sscanf(line.c_str() + at + 2, "%d@%d,%d", &nCode, &x, &y) == 3 &&
                (nCode == kFilledHead || nCode == kOpenHead))
                heads.emplace_back(x, y);
        }
    }
    ASSERT_GE(heads.size(), 20u);

    nFrom = 1;
    nTo = 1;
    // A PDF is offered beside the song, named after it.
    GetPrinterPageSetupMgr().GetPrinter()->setOutputFileName(QString());
    Choose(env.Frame(), ID_FILE_PRINT);
    EXPECT_EQ(1, nDialogs);
    EXPECT_EQ(env.Base() + "/files/Printing.pdf", offered);
    ASSERT_EQ(1, PdfPageCount(pdf));
    // The music font and the text font are embedded, and the words are text: the title
    // can be found in the PDF, which carries it as its own title too.
    {
        const std::string fonts = ::Run("pdffonts '" + pdf + "' 2>/dev/null");
        EXPECT_NE(fonts.find("Sonorix"), std::string::npos) << fonts;
        EXPECT_NE(fonts.find("Liberation"), std::string::npos) << fonts;
        std::istringstream lines(fonts);
        std::string line;
        int nFonts = 0;
        for (int i = 0; std::getline(lines, line); ++i) {
            if (i < 2 || line.empty())
                continue; // the header and its rule
            ++nFonts;
            EXPECT_NE(line.find(" yes "), std::string::npos) << "not embedded: " << line;
        }
        EXPECT_GE(nFonts, 2) << fonts;
        const std::string title = view->GetSong()->GetTitleOrFileName();
        ASSERT_FALSE(title.empty());
        EXPECT_NE(::Run("pdftotext '" + pdf + "' - 2>/dev/null").find(title), std::string::npos)
            << title;
        const std::string info = ::Run("pdfinfo '" + pdf + "' 2>/dev/null");
        const size_t at = info.find("Title:");
        ASSERT_NE(at, std::string::npos) << info;
        EXPECT_EQ(info.substr(at, info.find('\n', at) - at).find(title), 17u) << info;
    }
    const QImage paper = Rasterize(pdf, 150, 1, std::string(QUILLORA_TEST_OUTPUT) + "/printed-1");
    ASSERT_FALSE(paper.isNull());
    // The song's title stands whole on the paper, in the top margin above the music: a
    // line of text there, not the tails of its letters at the paper's edge.
    {
        int nFirst = -1;
        int nLast = -1;
        for (int y = 0; y < 75; ++y) // the half inch of the top margin
            for (int x = 0; x < paper.width(); ++x)
                if (Ink(paper, x, y) > 96) {
                    nFirst = nFirst < 0 ? y : nFirst;
                    nLast = y;
                    break;
                }
        ASSERT_GE(nFirst, 0) << "no title";
        EXPECT_GE(nLast - nFirst, 12) << nFirst << ".." << nLast;
    }
    const double scale = 150.0 / 96.0;
    // The page view draws the paper on a desk with an edge: rows of the desk and of the
    // paper's edges start at the window's left side, a staff's lines inside the margin.
    std::vector<CLine> shown = StaffLines(screen, 300);
    shown.erase(std::remove_if(shown.begin(), shown.end(),
                               [&](const CLine& line) { return line.nLeft - origin.x < 24; }),
                shown.end());
    const std::vector<CLine> printed = StaffLines(paper, static_cast<int>(300 * scale));
    ASSERT_GE(shown.size(), 5u);
    ASSERT_EQ(shown.size(), printed.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR((shown[i].y - origin.y) * scale, printed[i].y, 1.0);
        EXPECT_NEAR((shown[i].nLeft - origin.x) * scale, printed[i].nLeft, 1.0);
    }
    // Each head's ink has its centre at the same place on both: across the head's middle
    // columns for its height (no stem reaches in there), across its middle rows for its
    // place along the staff. The paper's heads are glyphs of the embedded font, drawn by
    // the PDF reader's own font rasterizer: their ink may lie a little further off.
    const auto onPaper = [&](const QRectF& r) {
        return QRectF((r.left() - origin.x) * scale, (r.top() - origin.y) * scale,
                      r.width() * scale, r.height() * scale);
    };
    for (const QPoint& head : heads) {
        SCOPED_TRACE(head.x());
        const QRectF columns(head.x() + 2, head.y() - 5, 7, 11);
        const QRectF rows(head.x() - 1, head.y() - 3, 13, 7);
        EXPECT_NEAR((InkCentre(screen, columns).y() - origin.y) * scale,
                    InkCentre(paper, onPaper(columns)).y(), 1.5);
        EXPECT_NEAR((InkCentre(screen, rows).x() - origin.x) * scale,
                    InkCentre(paper, onPaper(rows)).x(), 1.5);
    }
}

// Odd or even pages only print every other page of the range, from its first page of that
// kind; printing from the window view lays the pages out for the print and gives the
// window view back on the page of the measure it showed.
TEST_F(PrintingTest, OddOrEvenPagesPrintEveryOtherPageAndTheWindowViewComesBack) {
    OpenLongSong(200);
    ASSERT_FALSE(view->IsPageView());
    Choose(env.Frame(), ID_VIEW_NEXT_PAGE);
    Settle();
    const int nShownMeasure = view->GetCurrentPageMeasure();
    ASSERT_GT(nShownMeasure, 0);
    struct Case {
        int nOddEven;
        int nFrom;
        int nTo;
        std::vector<int> pages;
    } const cases[] = {
        {1, 2, 9, {3, 5, 7, 9}},
        {2, 2, 9, {2, 4, 6, 8}},
        {2, 3, 9, {4, 6, 8}},
        {1, 3, 8, {3, 5, 7}},
        {0, 2, 4, {2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nOddEven * 100 + c.nFrom * 10 + c.nTo);
        nOddEven = c.nOddEven;
        nFrom = c.nFrom;
        nTo = c.nTo;
        std::remove(pdf.c_str());
        Choose(env.Frame(), ID_FILE_PRINT);
        EXPECT_EQ(c.pages, view->GetPrintedPages());
        EXPECT_EQ(static_cast<int>(c.pages.size()), PdfPageCount(pdf));
        EXPECT_FALSE(view->IsPageView());
        EXPECT_FALSE(view->IsPrinting());
        const QV::CPage* pShown = view->GetCurrentPage();
        ASSERT_NE(pShown, nullptr);
        EXPECT_LE(pShown->GetFirstMeasure(), nShownMeasure);
        EXPECT_GE(pShown->GetLastMeasure(), nShownMeasure);
    }
    // The page view had at least nine pages for the print.
    nOddEven = 0;
    nFrom = 1;
    nTo = 65535;
    Choose(env.Frame(), ID_FILE_PRINT);
    EXPECT_GE(view->GetPrintedPages().size(), 9u);
}

// Print direct prints every page of the part with no dialog, whatever odd or even choice
// the last print dialog made; on PDF output the file is the song's own, beside it. A song
// never saved has no such place and says so.
TEST_F(PrintingTest, PrintDirectPrintsEveryPageWithNoDialogIntoThePdfBesideTheSong) {
    OpenLongSong(72);
    // The pages of page view, which the print lays out.
    Choose(env.Frame(), ID_VIEW_PAGE_VIEW);
    Settle();
    const int nPages = view->GetScore()->GetPageCount();
    Choose(env.Frame(), ID_VIEW_WINDOW_VIEW);
    Settle();
    ASSERT_FALSE(view->IsPageView());
    // The last dialog chose odd pages into another file.
    nOddEven = 1;
    nFrom = 1;
    nTo = 3;
    Choose(env.Frame(), ID_FILE_PRINT);
    ASSERT_EQ(1, nDialogs);
    EXPECT_EQ((std::vector<int>{1, 3}), view->GetPrintedPages());
    ASSERT_EQ(1, view->GetOddEvenPages());

    const std::string beside = env.Base() + "/files/Long.pdf";
    std::remove(beside.c_str());
    ASSERT_TRUE(env.Frame().GetRouter().Execute(ID_FILE_PRINT_DIRECT));
    EXPECT_EQ(1, nDialogs);
    ASSERT_GE(nPages, 4);
    std::vector<int> all(static_cast<size_t>(nPages));
    std::iota(all.begin(), all.end(), 1);
    EXPECT_EQ(all, view->GetPrintedPages());
    EXPECT_EQ(nPages, PdfPageCount(beside));
    // The dialog's choice stays for the next print through it; the view is given back.
    EXPECT_EQ(1, view->GetOddEvenPages());
    EXPECT_FALSE(view->IsPageView());
    EXPECT_FALSE(view->IsPrinting());

    // A song never saved has no file to print beside.
    view->GetDocument()->SetPathName(std::string(), FALSE);
    const size_t nMessages = env.m_messages.size();
    ASSERT_TRUE(env.Frame().GetRouter().Execute(ID_FILE_PRINT_DIRECT));
    ASSERT_EQ(nMessages + 1, env.m_messages.size());
    EXPECT_NE(std::string::npos, env.m_messages.back().find("save the song first"));
    EXPECT_TRUE(view->GetPrintedPages().empty());
    EXPECT_EQ(1, nDialogs);
}

// "/p" on the command line prints the file to the default printer (here its PDF beside the
// file) and ends the program, which opens no window of its own for long.
TEST_F(PrintingTest, TheCommandLinesPrintSwitchPrintsTheFileAndEnds) {
    const std::string base = env.Base() + "/print-switch";
    std::filesystem::create_directories(base + "/data/Quillora");
    std::ifstream in(std::string(QUILLORA_TEST_DATA) + "/transcribe/abc/waltz-in-f.mid",
                     std::ios::binary);
    const std::string song = base + "/Waltz to print.mid";
    std::ofstream(song, std::ios::binary) << in.rdbuf();
    const std::string printed = base + "/Waltz to print.pdf";
    const size_t nWindows = env.Frame().GetChildFrames().size();
    // Alone, and beside a running instance (this test's program, in its folders), which is
    // handed nothing: the start prints the file itself.
    struct Case {
        const char* pszSwitch;
        std::string folder;
    } const cases[] = {{"/p", base}, {"-P", base}, {"/p", env.Base()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pszSwitch) + " " + c.folder);
        QProcessEnvironment penv = QProcessEnvironment::systemEnvironment();
        penv.insert("XDG_CONFIG_HOME", QString::fromStdString(c.folder + "/config"));
        penv.insert("XDG_DATA_HOME", QString::fromStdString(c.folder + "/data"));
        penv.insert("XDG_STATE_HOME", QString::fromStdString(c.folder + "/state"));
        penv.insert("TMPDIR", QString::fromStdString(c.folder));
        penv.insert("QT_QPA_PLATFORM", "offscreen");
        penv.insert("ASAN_OPTIONS", "detect_leaks=0");
        const char* pszSwitch = c.pszSwitch;
        std::remove(printed.c_str());
        QProcess program;
        program.setProcessEnvironment(penv);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QString::fromUtf8(QUILLORA_PROGRAM),
                      {QString::fromLatin1(pszSwitch), QString::fromStdString(song)});
        ASSERT_TRUE(program.waitForStarted(10000));
        ASSERT_TRUE(program.waitForFinished(120000)) << "the program did not end";
        EXPECT_EQ(QProcess::NormalExit, program.exitStatus());
        EXPECT_EQ(0, program.exitCode());
        // The waltz's one page, its two staves on it.
        EXPECT_EQ(1, PdfPageCount(printed));
        const QImage page = Rasterize(printed, 96, 1, base + "/printed");
        EXPECT_EQ(10u, StaffLines(page, 300).size());
        QApplication::processEvents();
        EXPECT_EQ(nWindows, env.Frame().GetChildFrames().size());
    }
}

// A file of the layout's failures (the fuzz seeds of files that once broke the layout) that
// still does not lay out whole, opened as the program opens it; empty when none fails.
std::string FileThatFailsLayout() {
    const std::filesystem::path seeds =
        std::filesystem::path(QUILLORA_TEST_DATA) / ".." / "fuzz" / "corpus_pages";
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(seeds))
        files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    for (const std::string& path : files) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
        QV::CSong song(nullptr, nullptr, nullptr, nullptr, 0, false);
        CMemFile file(bytes.data(), bytes.size());
        int nKaraoke = 0;
        QV::CTranscriptionOptions options;
        GetShellSettings().GetTranscriptionOptions(options);
        if (QV::ImportMidiFileToOpen(&file, &song, nullptr, &nKaraoke) == 0 ||
            QV::TranscribeOpenedMidiFile(&options, &song) == 0)
            continue;
        if (!QV::fuzz::LayOutAndDraw(song).empty())
            return path;
    }
    return std::string();
}

// "/p" never waits on a message box: a file that does not lay out whole, or one that does
// not open, ends the program within the time a print takes, with the message on standard
// error and exit code 1.
TEST_F(PrintingTest, ThePrintSwitchWritesItsMessagesAndEndsWithOne) {
    const std::string base = env.Base() + "/print-fails";
    std::filesystem::create_directories(base + "/data/Quillora");
    const std::string failing = FileThatFailsLayout();
    struct Case {
        const char* what;
        std::string bytes;
        const char* pszMessage;
        bool bNothingToPrint;
    };
    std::vector<Case> cases = {
        {"a file that is no MIDI file", "This is no MIDI file.", "Quillora: Cannot open file",
         true}};
    if (!failing.empty()) {
        std::ifstream in(failing, std::ios::binary);
        cases.push_back({"a file that does not lay out whole",
                         std::string(std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()),
                         "Quillora: Quillora could not lay out the whole score: ", false});
    } else {
        // Every file that once broke the layout lays out now: the no-box road of a layout
        // failure stays covered by the unattended-print test of the command line.
        std::cerr << "every file of tests/fuzz/corpus_pages lays out: no layout failure to print\n";
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string song = base + "/Song to print.mid";
        std::ofstream(song, std::ios::binary) << c.bytes;
        const std::string printed = base + "/Song to print.pdf";
        std::remove(printed.c_str());
        QProcessEnvironment penv = QProcessEnvironment::systemEnvironment();
        penv.insert("XDG_CONFIG_HOME", QString::fromStdString(base + "/config"));
        penv.insert("XDG_DATA_HOME", QString::fromStdString(base + "/data"));
        penv.insert("XDG_STATE_HOME", QString::fromStdString(base + "/state"));
        penv.insert("TMPDIR", QString::fromStdString(base));
        penv.insert("QT_QPA_PLATFORM", "offscreen");
        penv.insert("ASAN_OPTIONS", "detect_leaks=0");
        QProcess program;
        program.setProcessEnvironment(penv);
        program.start(QString::fromUtf8(QUILLORA_PROGRAM),
                      {QStringLiteral("/p"), QString::fromStdString(song)});
        ASSERT_TRUE(program.waitForStarted(10000));
        // A box would wait for ever; the print itself takes seconds.
        const bool bEnded = program.waitForFinished(90000);
        if (!bEnded) {
            program.kill();
            program.waitForFinished(5000);
        }
        ASSERT_TRUE(bEnded) << "the program waited";
        EXPECT_EQ(QProcess::NormalExit, program.exitStatus());
        EXPECT_EQ(1, program.exitCode());
        const std::string errors = program.readAllStandardError().toStdString();
        EXPECT_NE(std::string::npos, errors.find(c.pszMessage)) << errors;
        // Nothing is printed of a file that does not open; of the other, what was laid out.
        if (c.bNothingToPrint) {
            EXPECT_FALSE(std::filesystem::exists(printed));
        }
    }
}

// The parts chosen print one after the other with one print dialog; afterwards the part
// shown before is current again and the undo history and the song are as they were.
TEST_F(PrintingTest, PrintingPartsLeavesTheCurrentPartAndTheUndoItemUnchanged) {
    OpenLongSong(12);
    QV::CSong* pSong = view->GetSong();
    QV::CListStaffArrangement* pList = pSong->GetArrangementList();
    QV::CStaffArrangement* pFirst = pSong->GetStaffArrangement();
    pFirst->SetName(nullptr, "Score", false);
    QV::CStaffArrangement* pSecond = pFirst->CreateCopy(nullptr, pList);
    pSecond->SetName(nullptr, "Second", false);
    pSecond->SetPortrait(nullptr, FALSE);
    QV::CStaffArrangement* pThird = pFirst->CreateCopy(nullptr, pList);
    pThird->SetName(nullptr, "Third", false);
    ASSERT_EQ(3, pList->GetCount());
    // One edit stands in the undo history: every part's pages are numbered from 4.
    CPageSetupRequest::s_hook = [](CPageSetupRequest& request) {
        request.m_values.nFirstPageNumber = 4;
        request.m_bApplyToAll = TRUE;
        return IDOK;
    };
    Choose(env.Frame(), ID_FILE_PAGE_SETUP);
    CUndoManager& undo = *pSong->GetUndoManager();
    ASSERT_EQ(1, undo.GetTransactionCount());
    const std::string label = undo.GetLastTransaction()->GetNameText();
    EXPECT_EQ("Page Setup", label);
    const QV::test::Bytes before = QV::test::SongBytes(*pSong);

    CPrintPartsRequest::s_hook = [&](CPrintPartsRequest& request) {
        request.m_parts = {pFirst, pSecond, pThird};
        return IDOK;
    };
    Choose(env.Frame(), ID_PRINT_PARTS);
    EXPECT_EQ(1, nDialogs);
    // Every page of each part, the first numbered 4.
    const std::vector<int>& printed = view->GetPrintedPages();
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(4, printed.front());
    EXPECT_EQ(3, std::count(printed.begin(), printed.end(), 4));
    // Into PDF the first part goes to the chosen file, each other part to a file of its own
    // beside it, named after the part; the printer keeps the chosen file.
    std::vector<int> counts;
    for (int nPage : printed) {
        if (nPage == 4)
            counts.push_back(0);
        ++counts.back();
    }
    ASSERT_EQ(3u, counts.size());
    const std::string stem = pdf.substr(0, pdf.size() - 4);
    EXPECT_EQ(counts[0], PdfPageCount(pdf));
    EXPECT_EQ(counts[1], PdfPageCount(stem + " - Second.pdf"));
    EXPECT_EQ(counts[2], PdfPageCount(stem + " - Third.pdf"));
    EXPECT_EQ(pdf, GetPrinterPageSetupMgr().GetPrinter()->outputFileName().toStdString());
    EXPECT_EQ(pFirst, pSong->GetStaffArrangement());
    EXPECT_EQ(1, undo.GetTransactionCount());
    EXPECT_EQ(label, undo.GetLastTransaction()->GetNameText());
    EXPECT_TRUE(QV::test::SameBytes(before, QV::test::SongBytes(*pSong)));
}

// A print shows its progress and stops when it is cancelled: the pages printed so far
// stay, the view is given back, and printing parts goes no further. While it prints,
// closing its window asks first.
TEST_F(PrintingTest, ALongPrintShowsItsProgressAndCanBeCancelled) {
    OpenLongSong(120);
    QV::CSong* pSong = view->GetSong();
    QV::CStaffArrangement* pFirst = pSong->GetStaffArrangement();
    pFirst->SetName(nullptr, "Score", false);
    QV::CStaffArrangement* pSecond = pFirst->CreateCopy(nullptr, pSong->GetArrangementList());
    pSecond->SetName(nullptr, "Second", false);
    CQLView::s_nPrintProgressDelayMs = 0;
    int nShown = 0;
    bool bPrintingAsked = false;
    auto* frame = dynamic_cast<CChildFrame*>(view->GetParentFrame());
    ASSERT_NE(frame, nullptr);
    // The progress is cancelled as it shows the third page.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<QProgressDialog*>(widget))
                if (progress->isVisible() && progress->value() >= 2 && !progress->wasCanceled()) {
                    ++nShown;
                    // Closing the window now would ask first.
                    bPrintingAsked = frame != nullptr && frame->IsViewPrinting();
                    progress->cancel();
                }
    });
    watch.start(0);
    nFrom = 1;
    nTo = 12;
    CPrintPartsRequest::s_hook = [&](CPrintPartsRequest& request) {
        request.m_parts = {pFirst, pSecond};
        return IDOK;
    };
    Choose(env.Frame(), ID_PRINT_PARTS);
    watch.stop();
    CQLView::s_nPrintProgressDelayMs = 500;
    EXPECT_EQ(1, nShown);
    EXPECT_TRUE(bPrintingAsked);
    EXPECT_FALSE(frame->IsViewPrinting());
    // Two or three pages of the first part, none of the second.
    EXPECT_GE(view->GetPrintedPages().size(), 2u);
    EXPECT_LE(view->GetPrintedPages().size(), 3u);
    EXPECT_FALSE(view->IsPrinting());
    EXPECT_FALSE(view->IsPageView());
    EXPECT_EQ(pFirst, pSong->GetStaffArrangement());
}

// The print preview draws every page of page view on the preview's printer, without a
// print dialog.
TEST_F(PrintingTest, ThePrintPreviewDrawsEveryPage) {
    OpenLongSong(24);
    CPrintPreviewRequest::s_hook = [this](CPrintPreviewRequest& request) {
        QPrinter preview(QPrinter::HighResolution);
        preview.setOutputFormat(QPrinter::PdfFormat);
        preview.setOutputFileName(QString::fromStdString(pdf));
        request.m_paint(&preview);
        return IDOK;
    };
    Choose(env.Frame(), ID_FILE_PRINT_PREVIEW);
    CPrintPreviewRequest::s_hook = nullptr;
    EXPECT_EQ(0, nDialogs);
    EXPECT_FALSE(view->IsPageView());
    Choose(env.Frame(), ID_VIEW_PAGE_VIEW);
    Settle();
    const int nPages = view->GetScore()->GetPageCount();
    EXPECT_GE(nPages, 2);
    std::vector<int> all;
    for (int i = 1; i <= nPages; ++i)
        all.push_back(i);
    EXPECT_EQ(all, view->GetPrintedPages());
    EXPECT_EQ(nPages, PdfPageCount(pdf));
}

// The printable page of each paper and orientation at the layout's resolution: landscape
// swaps the portrait size; a paper code the program does not know is Letter. Page view
// lays out on the part's page.
TEST_F(PrintingTest, ThePageOfAPartIsItsPaperTurnedByItsOrientation) {
    struct Case {
        int nPaper;
        BOOL bPortrait;
        SIZE size;
    } const cases[] = {
        {1, TRUE, {816, 1056}},  {1, FALSE, {1056, 816}}, {9, TRUE, {794, 1123}},
        {9, FALSE, {1123, 794}}, {5, TRUE, {816, 1344}},  {5, FALSE, {1344, 816}},
        {11, FALSE, {794, 559}}, {300, TRUE, {816, 1056}},
    };
    CPrinterPageSetupMgr& manager = GetPrinterPageSetupMgr();
    Choose(env.Frame(), ID_VIEW_PAGE_VIEW);
    QV::CStaffArrangement* pPart = view->GetSong()->GetStaffArrangement();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nPaper * 10 + c.bPortrait);
        SIZE size{0, 0};
        BOOL bPortrait = c.bPortrait;
        int nPaper = c.nPaper;
        ASSERT_TRUE(manager.GetPageSize(FALSE, size, bPortrait, nPaper));
        EXPECT_EQ(c.size.cx, size.cx);
        EXPECT_EQ(c.size.cy, size.cy);
        pPart->SetPaperSize(nullptr, c.nPaper);
        pPart->SetPortrait(nullptr, c.bPortrait);
        view->ReengraveAll();
        Settle();
        EXPECT_EQ(c.size.cx, view->GetLayoutSize().cx);
        EXPECT_EQ(c.size.cy, view->GetLayoutSize().cy);
    }
}

// Page Setup (from the window view: page view comes first) and Print Setup change the
// part as one undoable edit each; undo gives the song's bytes back.
TEST_F(PrintingTest, PageSetupAndPrintSetupAreUndoableEditsOfThePart) {
    QV::CSong* pSong = view->GetSong();
    QV::CStaffArrangement* pPart = pSong->GetStaffArrangement();
    CUndoManager& undo = *pSong->GetUndoManager();
    ASSERT_FALSE(view->IsPageView());
    const QV::test::Bytes before = QV::test::SongBytes(*pSong);
    CPageSetupRequest::s_hook = [](CPageSetupRequest& request) {
        CPageSetupValues& v = request.m_values;
        EXPECT_EQ(1, v.nPaperCode);
        EXPECT_TRUE(v.bPortrait);
        v = CPageSetupValues{0, 2000, 1500, 1800, 1700, 2500, 300, FALSE, 3, 9, FALSE};
        return IDOK;
    };
    Choose(env.Frame(), ID_FILE_PAGE_SETUP);
    Settle();
    EXPECT_TRUE(view->IsPageView());
    EXPECT_EQ(9, pPart->GetPaperSize());
    EXPECT_FALSE(pPart->IsPortrait());
    int nUnits = -1;
    int margins[6] = {};
    BOOL bOddLeft = TRUE;
    pPart->GetPageMargins(nUnits, margins, bOddLeft);
    EXPECT_EQ(0, nUnits);
    EXPECT_EQ((std::vector<int>{2500, 1800, 1700, 2000, 1500, 300}),
              std::vector<int>(margins, margins + 6));
    EXPECT_FALSE(bOddLeft);
    EXPECT_EQ(3, pPart->GetPageValue());
    EXPECT_EQ(1123, view->GetLayoutSize().cx);
    EXPECT_EQ("Page Setup", std::string(undo.GetLastTransaction()->GetNameText()));
    const QV::test::Bytes afterPageSetup = QV::test::SongBytes(*pSong);

    CPrintSetupRequest::s_hook = [](CPrintSetupRequest& request) {
        // The setup opens on the part's paper; the user takes A5 upright.
        EXPECT_EQ(QPageSize::A4, request.m_pPrinter->pageLayout().pageSize().id());
        request.m_pPrinter->setPageSize(QPageSize(QPageSize::A5));
        request.m_pPrinter->setPageOrientation(QPageLayout::Portrait);
        return IDOK;
    };
    Choose(env.Frame(), ID_FILE_PRINT_SETUP);
    Settle();
    EXPECT_EQ(11, pPart->GetPaperSize());
    EXPECT_TRUE(pPart->IsPortrait());
    EXPECT_EQ("Paper Size and Orientation",
              std::string(undo.GetLastTransaction()->GetNameText()));
    EXPECT_EQ(559, view->GetLayoutSize().cx);
    const QV::test::Bytes afterPrintSetup = QV::test::SongBytes(*pSong);
    QV::test::ExpectUndoAndRedo(undo, *pSong, afterPageSetup, afterPrintSetup, "print setup");
    ASSERT_TRUE(undo.Undo());
    QV::test::ExpectUndoAndRedo(undo, *pSong, before, afterPageSetup, "page setup");
}

// Every paper of the table is the toolkit's page of that paper code.
TEST(PaperSizes, EachCodeIsTheToolkitsPaperOfThatCode) {
    for (const QV::CPaperSizeEntry& e : QV::PaperSizeTable()) {
        SCOPED_TRACE(e.nCode);
        EXPECT_EQ(e.nCode, QPageSize(e.id).windowsId());
        EXPECT_EQ(e.nCode, QV::PaperCodeForPageSize(QPageSize(e.id)));
    }
    EXPECT_EQ(QPageSize::Letter, QV::PageSizeForPaperCode(0).id());
    EXPECT_EQ(0, QV::PaperCodeForPageSize(QPageSize(QSizeF(100, 100), QPageSize::Millimeter)));
}

} // namespace
