/*
 * Carries the program from its command line to its exit code and holds the one application pointer
 * that the exception barrier needs. The constructor sets up Qt, the idle pass and the framework
 * commands; Run then blocks in the event loop, and ExitInstance saves the recent files and works
 * out the exit code. What a handler throws reaches PassToExceptionBarrier, through RunGuarded or
 * notify, and ends as a message. MessageBox chooses where a message goes: to a hook, to standard
 * error or into a dialog.
 */
#include "platform/ui/WinApp.h"

#include "platform/ui/BeepSink.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/HeldKeys.h"
#include "platform/ui/IdlePass.h"
#include "platform/ui/TextCompare.h"
#include "platform/ui/UiException.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include <cstdio>
#include <filesystem>

namespace {

CWinApp* g_pApp = nullptr;

// The Qt application with the exception barrier.
class CBarrierApplication : public QApplication {
public:
    using QApplication::QApplication;
    // Without an application object the exception ends here, because it must not unwind Qt's event
    // loop; false tells Qt that the event was not handled.
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            if (g_pApp != nullptr)
                PassToExceptionBarrier(std::current_exception(), receiver, event);
            return false;
        }
    }
};

bool SamePath(const std::string& a, const std::string& b) {
    return EqualsNoCaseAscii(a, b);
}

} // namespace

void PassToExceptionBarrier(std::exception_ptr e, QObject* pReceiver, QEvent* pEvent) {
    if (g_pApp == nullptr)
        std::rethrow_exception(e);
    // The report itself can throw, and the caller may stand inside Qt's event handling, so a
    // second exception must not leave this function.
    try {
        g_pApp->ProcessWndProcException(e, pReceiver, pEvent);
    } catch (...) {
        std::fputs("Quillora: an error report failed.\n", stderr);
    }
}

void CCommandLineInfo::ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast) {
    std::string param = pszParam;
    if (bFlag) {
        if (EqualsNoCaseAscii(param, "pt")) {
            m_nShellCommand = FilePrintTo;
            m_nPrintToArgs = 3;
        } else if (EqualsNoCaseAscii(param, "p")) {
            m_nShellCommand = FilePrint;
        }
    } else if (m_nPrintToArgs > 0 && !m_strFileName.empty()) {
        // The countdown picks the field: 3 gives index 0, the printer, then 2 the driver and 1 the
        // port. So "-pt a P D Q" takes a as the file and then P, D and Q; further plain parameters
        // are ignored.
        std::string* fields[] = {&m_strPrinterName, &m_strDriverName, &m_strPortName};
        *fields[3 - m_nPrintToArgs] = param;
        --m_nPrintToArgs;
    } else if (m_strFileName.empty()) {
        m_strFileName = param;
    }
    // Decided only at the last parameter, so that a print switch written after the file name still
    // counts; a command other than FileNew is left alone.
    if (bLast && m_nShellCommand == FileNew && !m_strFileName.empty())
        m_nShellCommand = FileOpen;
}

CWinApp::CWinApp(int& argc, char** argv) {
    g_pApp = this;
    if (QCoreApplication::instance() == nullptr)
        m_qtApp = std::make_unique<CBarrierApplication>(argc, argv);
    // Read after the Qt application is made: Qt takes the options it knows out of argc and argv,
    // so they do not reach ParseCommandLine.
    for (int i = 1; i < argc; ++i)
        m_args.emplace_back(argv[i]);
    m_idle = std::make_unique<CIdlePass>([this](LONG lCount) { return OnIdle(lCount); });
    InstallWindowBeepSink();
    OnCommand(ID_FILE_NEW, [this] { OnFileNew(); });
    OnCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
    OnCommandRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE1 + 15,
                   [this](UINT nID) { OnOpenRecentFile(nID); });
    OnCommand(ID_APP_EXIT, [this] { OnAppExit(); });
}

// The order matters: documents and windows go while the Qt application and g_pApp still exist,
// since widgets must not outlive QApplication and their clean-up can still reach Current().
CWinApp::~CWinApp() {
    m_idle->Stop();
    RemoveWindowBeepSink();
    if (m_pDocManager != nullptr) {
        m_pDocManager->CloseAllDocuments(TRUE);
        // Deletions put off with deleteLater would wait for an event loop that has ended, so they
        // are carried out now, before the document manager goes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete m_pDocManager;
        m_pDocManager = nullptr;
    }
    if (auto* frame = dynamic_cast<CMDIFrameWnd*>(m_pMainWnd))
        delete frame;
    m_pMainWnd = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    g_pApp = nullptr;
    m_qtApp.reset();
}

CWinApp* CWinApp::Current() {
    return g_pApp;
}

BOOL CWinApp::InitInstance() {
    return TRUE;
}

int CWinApp::Run() {
    CHeldKeys::Instance().Install();
    m_idle->Start();
    QApplication::exec();
    m_idle->Stop();
    // The windows closed at the end go now, while the application is whole.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ExitInstance();
}

int CWinApp::ExitInstance() {
    SaveStdProfileSettings();
    return m_nUnattendedMessages > 0 ? 1 : 0;
}

BOOL CWinApp::OnIdle(LONG lCount) {
    // Higher counts come only when an override asks for more idle work; the refresh is not
    // repeated for them.
    if (lCount == 0) {
        if (auto* frame = dynamic_cast<CMDIFrameWnd*>(m_pMainWnd))
            frame->OnIdleUpdate();
    }
    return FALSE;
}

// Going through the virtual MessageBox means that in an unattended run the error is written to
// standard error and makes the exit code 1.
void CWinApp::ProcessWndProcException(std::exception_ptr e, QObject*, QEvent*) {
    MessageBox(DescribeException(e), MB_OK | MB_ICONEXCLAMATION);
}

// "-p" reaches ParseParam as the switch "p", and so does "/p" unless a file of that name exists.
// "/home/a" has a second slash and a lone "-" is too short, so both are passed whole as plain
// parameters.
void CWinApp::ParseCommandLine(CCommandLineInfo& info) {
    for (std::size_t i = 0; i < m_args.size(); ++i) {
        const std::string& arg = m_args[i];
        BOOL bLast = i + 1 == m_args.size();
        // "-x" is a switch; "/x" too, unless it names a file (absolute paths begin with
        // the same character).
        bool bFlag = arg.size() > 1 &&
                     (arg[0] == '-' || (arg[0] == '/' && arg.find('/', 1) == std::string::npos &&
                                        !std::filesystem::exists(arg)));
        if (bFlag)
            info.ParseParam(arg.c_str() + 1, TRUE, bLast);
        else
            info.ParseParam(arg.c_str(), FALSE, bLast);
    }
}

// The print commands answer FALSE whether or not they worked; a failure that was reported shows in
// the message count instead.
BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& info) {
    // Run before the event loop, outside every handler: what the opening lets out goes to
    // the barrier here, as from a menu command, and the program starts without the file.
    auto guarded = [](auto&& work) { RunGuarded(nullptr, nullptr, work); };
    auto open = [&](const std::string& path) {
        // Stays null when the opening throws, so the callers below treat an exception like a
        // refused file.
        CDocument* pDoc = nullptr;
        guarded([&] { pDoc = OpenDocumentFile(path); });
        return pDoc;
    };
    switch (info.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
        guarded([this] { OnFileNew(); });
        return TRUE;
    case CCommandLineInfo::FileOpen:
        return open(info.m_strFileName) != nullptr ? TRUE : FALSE;
    case CCommandLineInfo::FilePrint:
    case CCommandLineInfo::FilePrintTo: {
        // Print and end: the document printed directly, with no dialog, then the program
        // closes. Nobody is there to answer a message box: the messages go to standard
        // error and make the exit code 1.
        SetUnattended(true);
        // A failed opening may have written its own message. Comparing the counts adds one only
        // after a silent failure, so the user gets a reason without a needless second line.
        const int nMessagesBefore = m_nUnattendedMessages;
        if (open(info.m_strFileName) != nullptr) {
            if (auto* frame = dynamic_cast<CMDIFrameWnd*>(m_pMainWnd))
                guarded([frame] { frame->GetRouter().Execute(ID_FILE_PRINT_DIRECT); });
        } else if (m_nUnattendedMessages == nMessagesBefore) {
            WriteUnattendedMessage("could not open " + info.m_strFileName + " to print it.",
                                   MB_OK);
        }
        if (m_pDocManager != nullptr)
            guarded([this] { m_pDocManager->CloseAllDocuments(FALSE); });
        return FALSE;
    }
    default:
        return TRUE;
    }
}

void CWinApp::AddDocTemplate(CDocTemplate* pTemplate) {
    if (m_pDocManager == nullptr)
        m_pDocManager = new CDocManager;
    m_pDocManager->AddDocTemplate(pTemplate);
}

CDocument* CWinApp::OpenDocumentFile(const std::string& path) {
    return m_pDocManager == nullptr ? nullptr : m_pDocManager->OpenDocumentFile(path);
}

void CWinApp::AddToRecentFileList(const std::string& path) {
    if (m_pRecentFileList)
        m_pRecentFileList->Add(path);
}

// With 0 no list is made; the functions that use the list test for null first.
void CWinApp::LoadStdProfileSettings(UINT nMaxMRU) {
    if (nMaxMRU == 0)
        return;
    m_pRecentFileList =
        std::make_unique<CRecentFileList>("Recent File List", "File%d", static_cast<int>(nMaxMRU));
    m_pRecentFileList->ReadList(this);
}

void CWinApp::SaveStdProfileSettings() {
    if (m_pRecentFileList)
        m_pRecentFileList->WriteList(this);
}

std::string CWinApp::GetFrameworkProfileString(const char*, const char*, const char* pszDefault) {
    return pszDefault == nullptr ? std::string() : std::string(pszDefault);
}

BOOL CWinApp::WriteFrameworkProfileString(const char*, const char*, const std::string&) {
    return FALSE;
}

int CWinApp::WriteUnattendedMessage(const std::string& text, UINT nType) {
    ++m_nUnattendedMessages;
    std::string line = text;
    for (char& c : line) {
        if (c == '\n')
            c = ' ';
    }
    std::fprintf(stderr, "Quillora: %s\n", line.c_str());
    std::fflush(stderr);
    switch (nType & 0x0F) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
        return IDCANCEL;
    case MB_YESNO:
        return IDNO;
    default:
        return IDOK;
    }
}

// The hook comes first, so a message it answers is not counted, even in an unattended run.
int CWinApp::MessageBox(const std::string& text, UINT nType, const std::string& caption) {
    if (m_messageBoxHook)
        return m_messageBoxHook(text, nType);
    if (m_bUnattended)
        return WriteUnattendedMessage(text, nType);
    // The cast goes from the CWnd side of the main window to its widget side; if there is none,
    // the box opens without an owner.
    QMessageBox box(dynamic_cast<QWidget*>(m_pMainWnd));
    box.setWindowTitle(QString::fromStdString(caption.empty() ? m_strAppName : caption));
    box.setText(QString::fromStdString(text));
    // Each hex digit of nType is a field: 0x0124 means Yes and No (0x4), the question icon (0x20)
    // and the second button as default (0x100).
    switch (nType & 0xF0) {
    case MB_ICONERROR:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONEXCLAMATION:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    QMessageBox::StandardButtons buttons;
    switch (nType & 0x0F) {
    case MB_OKCANCEL:
        buttons = QMessageBox::Ok | QMessageBox::Cancel;
        break;
    case MB_YESNOCANCEL:
        buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        break;
    case MB_YESNO:
        buttons = QMessageBox::Yes | QMessageBox::No;
        break;
    default:
        buttons = QMessageBox::Ok;
        break;
    }
    box.setStandardButtons(buttons);
    if (nType & MB_DEFBUTTON2) {
        box.setDefaultButton((nType & 0x0F) == MB_OKCANCEL ? QMessageBox::Cancel : QMessageBox::No);
    }
    switch (box.exec()) {
    case QMessageBox::Cancel:
        return IDCANCEL;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    default:
        return IDOK;
    }
}

void CWinApp::OnFileNew() {
    if (m_pDocManager != nullptr)
        m_pDocManager->OnFileNew();
}

void CWinApp::OnFileOpen() {
    if (m_pDocManager != nullptr)
        m_pDocManager->OnFileOpen();
}

BOOL CWinApp::OnOpenRecentFile(UINT nID) {
    if (!m_pRecentFileList)
        return FALSE;
    // Id 57618 gives index 2, the third entry. An id just below the range wraps in the unsigned
    // subtraction and turns negative in the cast, so the check below refuses it.
    int index = static_cast<int>(nID - ID_FILE_MRU_FILE1);
    if (index < 0 || index >= m_pRecentFileList->GetCount())
        return FALSE;
    // A copy, because the opening can reorder the list; for the same reason a failed entry is
    // searched again by its text and not by index.
    std::string path = (*m_pRecentFileList)[index];
    if (OpenDocumentFile(path) == nullptr) {
        // The entry that failed to open leaves the list (it may have moved meanwhile).
        for (int i = 0; i < m_pRecentFileList->GetCount(); ++i) {
            if ((*m_pRecentFileList)[i] == path) {
                m_pRecentFileList->Remove(i);
                break;
            }
        }
    }
    return TRUE;
}

void CWinApp::OnAppExit() {
    // close() sends the frame a close event, which it can refuse, so the program may go on
    // running.
    if (auto* frame = dynamic_cast<CMDIFrameWnd*>(m_pMainWnd))
        frame->close();
}

CRecentFileList::CRecentFileList(std::string section, std::string entryFormat, int nSize)
    : m_section(std::move(section)), m_entryFormat(std::move(entryFormat)), m_nSize(nSize) {}

void CRecentFileList::Add(const std::string& path) {
    if (path.empty())
        return;
    // Dropping the earlier spelling first turns adding into a move to the front: with size 4,
    // adding c to A B C D gives c A B D, while adding E gives E A B C.
    for (std::size_t i = 0; i < m_names.size(); ++i) {
        if (SamePath(m_names[i], path)) {
            m_names.erase(m_names.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    m_names.insert(m_names.begin(), path);
    if (static_cast<int>(m_names.size()) > m_nSize)
        m_names.resize(static_cast<std::size_t>(m_nSize));
}

void CRecentFileList::Remove(int nIndex) {
    if (nIndex >= 0 && nIndex < GetCount())
        m_names.erase(m_names.begin() + nIndex);
}

void CRecentFileList::ReadList(CWinApp* pApp) {
    m_names.clear();
    // Keys count from 1, and empty or repeated entries are skipped, so later ones move up: File1 =
    // A, File2 empty and File3 = B give the list A, B.
    for (int i = 1; i <= m_nSize; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, m_entryFormat.c_str(), i);
        std::string name = pApp->GetFrameworkProfileString(m_section.c_str(), key, "");
        if (name.empty())
            continue;
        bool dup = false;
        for (const std::string& n : m_names)
            dup = dup || SamePath(n, name);
        if (!dup)
            m_names.push_back(name);
    }
}

void CRecentFileList::WriteList(CWinApp* pApp) const {
    // Writes every key up to the size, with empty text past the end of the list; otherwise a
    // removed entry would come back at the next ReadList.
    for (int i = 1; i <= m_nSize; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, m_entryFormat.c_str(), i);
        const std::string& name =
            i <= GetCount() ? m_names[static_cast<std::size_t>(i - 1)] : std::string();
        pApp->WriteFrameworkProfileString(m_section.c_str(), key, name);
    }
}
