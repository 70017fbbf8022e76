// The application object of the framework: the Qt application with the exception barrier,
// the start-up and end hooks, the idle pass, the command line, the document manager and
// the recent-file list. The program has one object of a class derived from CWinApp.
#pragma once

#include "platform/ui/CmdTarget.h"
#include "platform/ui/UiTypes.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDocManager;
class CDocTemplate;
class CDocument;
class CIdlePass;
class CRecentFileList;
class CWnd;
class QApplication;
class QEvent;
class QObject;

// What the command line asks the program to do, and its file.
class CCommandLineInfo {
public:
    enum { FileNew, FileOpen, FilePrint, FilePrintTo, FileNothing };
    CCommandLineInfo() = default;
    virtual ~CCommandLineInfo() = default;
    // One parameter; bFlag when it was written as a switch ("/x" or "-x", the switch
    // character removed); bLast for the last parameter. The base takes the first plain
    // parameter as the file, and "p" and "pt" (printer, driver and port follow "pt") as
    // the print commands.
    virtual void ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast);

    int m_nShellCommand = FileNew;
    std::string m_strFileName;
    std::string m_strPrinterName;
    std::string m_strDriverName;
    std::string m_strPortName;

private:
    int m_nPrintToArgs = 0;
};

class CWinApp : public CCmdTarget {
public:
    // argc and argv as main has them; the Qt application is made here.
    CWinApp(int& argc, char** argv);
    ~CWinApp() override;

    // The one application object, or null.
    static CWinApp* Current();
    QApplication* GetQtApp() const { return m_qtApp.get(); }

    // Start-up: TRUE runs the event loop, FALSE ends the program.
    virtual BOOL InitInstance();
    // The event loop with the idle pass; then ExitInstance. The exit code.
    int Run();
    // The end: saves the recent-file list; the exit code (1 after an unattended run that
    // had a message, else 0).
    virtual int ExitInstance();
    // One idle step (the pass of IdlePass.h): the base updates the main frame's toolbar
    // buttons and status panes at count 0 and answers FALSE.
    virtual BOOL OnIdle(LONG lCount);
    // An exception that a handler let out of an event: the base shows its text in a
    // message box. The event loop goes on.
    virtual void ProcessWndProcException(std::exception_ptr e, QObject* pReceiver, QEvent* pEvent);

    // The command line (the arguments after the program's name).
    void ParseCommandLine(CCommandLineInfo& info);
    // Opens, creates or prints as the command line asks; FALSE when that failed.
    BOOL ProcessShellCommand(CCommandLineInfo& info);

    // Documents.
    void AddDocTemplate(CDocTemplate* pTemplate);
    CDocManager* GetDocManager() const { return m_pDocManager; }
    virtual CDocument* OpenDocumentFile(const std::string& path);
    virtual void AddToRecentFileList(const std::string& path);
    CRecentFileList* GetRecentFileList() const { return m_pRecentFileList.get(); }
    // Makes the recent-file list with nMaxMRU entries and reads it.
    void LoadStdProfileSettings(UINT nMaxMRU = 4);
    void SaveStdProfileSettings();

    // The per-user profile that the framework's own values use (the recent-file list).
    // The base has none: reads give the default, writes fail.
    virtual std::string GetFrameworkProfileString(const char* section, const char* key,
                                                  const char* pszDefault);
    virtual BOOL WriteFrameworkProfileString(const char* section, const char* key,
                                             const std::string& value);

    // Message boxes (text in UTF-8, owner the main window). The answer (IDOK, IDYES ...).
    virtual int MessageBox(const std::string& text, UINT nType = MB_OK,
                           const std::string& caption = std::string());

    // The framework's commands: new, open, the recent files, exit.
    void OnFileNew();
    void OnFileOpen();
    BOOL OnOpenRecentFile(UINT nID);
    void OnAppExit();

    // Answers message boxes instead of showing them (tests, scripted runs).
    std::function<int(const std::string& text, UINT nType)> m_messageBoxHook;

    // A run without a user (a print from the command line): no message box opens. Each
    // message goes to standard error as one line after "Quillora: ", a question takes its
    // cautious answer (No, Cancel), and the run ends with exit code 1 (ExitInstance).
    void SetUnattended(bool bUnattended) { m_bUnattended = bUnattended; }
    bool IsUnattended() const { return m_bUnattended; }
    // The messages that an unattended run wrote.
    int GetUnattendedMessageCount() const { return m_nUnattendedMessages; }
    // Writes the message of an unattended run and answers for it.
    int WriteUnattendedMessage(const std::string& text, UINT nType);

    CWnd* m_pMainWnd = nullptr;
    int m_nCmdShow = SW_SHOWNORMAL;
    std::string m_strAppName;
    std::vector<std::string> m_args;

protected:
    CDocManager* m_pDocManager = nullptr;
    std::unique_ptr<CRecentFileList> m_pRecentFileList;

private:
    std::unique_ptr<QApplication> m_qtApp;
    std::unique_ptr<CIdlePass> m_idle;
    bool m_bUnattended = false;
    int m_nUnattendedMessages = 0;
};

// The recent-file list: newest first, a path once (compared without regard to case), at
// most the size given; kept in the profile section "Recent File List" as File1, File2 ...
class CRecentFileList {
public:
    CRecentFileList(std::string section, std::string entryFormat, int nSize);
    int GetSize() const { return m_nSize; }
    int GetCount() const { return static_cast<int>(m_names.size()); }
    const std::string& operator[](int nIndex) const { return m_names[nIndex]; }
    void Add(const std::string& path);
    void Remove(int nIndex);
    void ReadList(CWinApp* pApp);
    void WriteList(CWinApp* pApp) const;

private:
    std::string m_section;
    std::string m_entryFormat;
    int m_nSize;
    std::vector<std::string> m_names;
};
