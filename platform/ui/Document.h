// Documents of the framework: a title, a path, the modified flag and the views that show
// the document; open, save and close with the framework's flow.
#pragma once

#include "platform/ui/CmdTarget.h"
#include "platform/ui/UiTypes.h"

#include <exception>
#include <string>
#include <vector>

class CDocTemplate;
class CMDIChildWnd;
class CObject;
class CView;

class CDocument : public CCmdTarget {
public:
    CDocument();
    ~CDocument() override;

    // Paths are UTF-8; titles are shown as they are (UTF-8).
    const std::string& GetTitle() const { return m_strTitle; }
    virtual void SetTitle(const std::string& title);
    const std::string& GetPathName() const { return m_strPathName; }
    // Sets the path, the title (the file's name) and, with bAddToMRU, the recent-file entry.
    virtual void SetPathName(const std::string& path, BOOL bAddToMRU = TRUE);
    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

    virtual BOOL IsModified() { return m_bModified; }
    virtual void SetModifiedFlag(BOOL bModified = TRUE) { m_bModified = bModified; }

    // Views.
    void AddView(CView* pView);
    void RemoveView(CView* pView);
    const std::vector<CView*>& GetViews() const { return m_views; }
    void UpdateAllViews(CView* pSender, LPARAM lHint = 0, CObject* pHint = nullptr);

    // The framework's flow.
    virtual BOOL OnNewDocument();
    virtual BOOL OnOpenDocument(const std::string& path);
    virtual BOOL OnSaveDocument(const std::string& path);
    // Closes the frames of the views and, with auto-delete, deletes the document.
    virtual void OnCloseDocument();
    virtual void DeleteContents();
    // Asks to save a modified document: TRUE to go on (saved or not wanted), FALSE to stop.
    virtual BOOL SaveModified();
    // Whether the frame may close: TRUE when another frame still shows the document, else
    // SaveModified.
    virtual BOOL CanCloseFrame(CMDIChildWnd* pFrame);
    // Save under a path (empty: ask for one); bReplace makes it the document's path.
    virtual BOOL DoSave(const std::string& path, BOOL bReplace = TRUE);
    BOOL DoFileSave();
    // Tells the user that the file could not be read or written.
    virtual void ReportSaveLoadException(const std::string& path, std::exception_ptr e,
                                         BOOL bSaving, const std::string& defaultText);

    // The framework's commands of a document: save, save as, close.
    void OnFileSave() { DoFileSave(); }
    void OnFileSaveAs() { DoSave(std::string()); }
    void OnFileClose();

    BOOL m_bAutoDelete = TRUE;

private:
    friend class CDocTemplate;
    std::string m_strTitle;
    std::string m_strPathName;
    CDocTemplate* m_pDocTemplate = nullptr;
    BOOL m_bModified = FALSE;
    bool m_bClosing = false;
    std::vector<CView*> m_views;
};
