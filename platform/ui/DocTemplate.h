// Document templates (which document, frame and view classes a kind of file gets, its
// document string and shared menu) and the document manager (open by extension, an open
// document activated instead of opened twice, File New and Open, the file dialog).
#pragma once

#include "platform/ui/CmdTarget.h"
#include "platform/ui/UiTypes.h"

#include <functional>
#include <string>
#include <vector>

class CDocument;
class CMDIChildWnd;
class CView;

class CDocTemplate : public CCmdTarget {
public:
    // The parts of the document string, separated there by "\n".
    enum DocStringIndex {
        windowTitle,
        docName,
        fileNewName,
        filterName,
        filterExt,
        regFileTypeId,
        regFileTypeName
    };
    // How well a path suits the template.
    enum Confidence {
        noAttempt,
        maybeAttemptForeign,
        maybeAttemptNative,
        yesAttemptForeign,
        yesAttemptNative,
        yesAlreadyOpen
    };

    using DocumentFactory = std::function<CDocument*()>;
    using FrameFactory = std::function<CMDIChildWnd*()>;
    using ViewFactory = std::function<CView*()>;

    CDocTemplate(UINT nIDResource, std::string docString, DocumentFactory makeDocument,
                 FrameFactory makeFrame, ViewFactory makeView);
    ~CDocTemplate() override;

    UINT GetResourceId() const { return m_nIDResource; }
    // The menu that the frames of this template show (the resource id by default).
    UINT GetMenuId() const { return m_nMenuId; }
    void SetMenuId(UINT nMenuId) { m_nMenuId = nMenuId; }
    // Called once when the template is added to the manager.
    virtual void LoadTemplate();

    BOOL GetDocString(std::string& text, DocStringIndex index) const;
    virtual Confidence MatchDocType(const std::string& path, CDocument*& rpDocMatch);

    // Opens the file (null: a new untitled document) in a new frame; null on failure.
    virtual CDocument* OpenDocumentFile(const std::string* pPath, BOOL bMakeVisible = TRUE);
    virtual CDocument* CreateNewDocument();
    virtual CMDIChildWnd* CreateNewFrame(CDocument* pDoc);
    virtual void InitialUpdateFrame(CMDIChildWnd* pFrame, CDocument* pDoc,
                                    BOOL bMakeVisible = TRUE);
    // "Song1", "Song2" ...: the file-new name and the count of untitled documents.
    virtual void SetDefaultTitle(CDocument* pDocument);

    void AddDocument(CDocument* pDoc);
    void RemoveDocument(CDocument* pDoc);
    const std::vector<CDocument*>& GetDocuments() const { return m_docs; }
    BOOL SaveAllModified();
    void CloseAllDocuments(BOOL bEndSession);

private:
    UINT m_nIDResource;
    UINT m_nMenuId;
    std::string m_strDocStrings;
    DocumentFactory m_makeDocument;
    FrameFactory m_makeFrame;
    ViewFactory m_makeView;
    std::vector<CDocument*> m_docs;
    UINT m_nUntitledCount = 0;
};

// Several documents of the kind at once, each in its own MDI child frame.
class CMultiDocTemplate : public CDocTemplate {
public:
    using CDocTemplate::CDocTemplate;
};

class CDocManager {
public:
    CDocManager();
    virtual ~CDocManager();
    CDocManager(const CDocManager&) = delete;
    CDocManager& operator=(const CDocManager&) = delete;

    // The manager owns the templates it is given.
    virtual void AddDocTemplate(CDocTemplate* pTemplate);
    const std::vector<CDocTemplate*>& GetTemplates() const { return m_templates; }
    int GetOpenDocumentCount() const;

    // Opens a file by the template that suits it best; a document already open under the
    // path (compared without regard to case) is activated instead. Null when it failed.
    virtual CDocument* OpenDocumentFile(const std::string& path);
    // New document of the first template.
    virtual void OnFileNew();
    // The open dialog, then OpenDocumentFile.
    virtual void OnFileOpen();
    // The file dialog: TRUE when the user chose a file (the name in and out).
    virtual BOOL DoPromptFileName(std::string& fileName, UINT nIDSTitle, DWORD lFlags,
                                  BOOL bOpenFileDialog, CDocTemplate* pTemplate);
    virtual BOOL SaveAllModified();
    virtual void CloseAllDocuments(BOOL bEndSession);

private:
    std::vector<CDocTemplate*> m_templates;
};
