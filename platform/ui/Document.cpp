/*
 * Keeps a document's title, path and modified flag in step with its views, frames and template,
 * and runs the save and close flow. Saving goes through DoSave, which finds a name if needed,
 * calls OnSaveDocument and then takes over the path. Closing destroys the frames, whose views
 * detach through RemoveView, and then deletes the document if m_bAutoDelete is set. m_bClosing
 * keeps these two paths from starting each other again.
 */
#include "platform/ui/Document.h"

#include "platform/ui/DocTemplate.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/UiException.h"
#include "platform/ui/View.h"
#include "platform/ui/WinApp.h"

#include <algorithm>

namespace {

// Only '/' separates: "songs/a.sng" is cut at index 5 and gives "a.sng"; a path without one is
// returned whole.
std::string FileNameOf(const std::string& path) {
    std::size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

} // namespace

CDocument::CDocument() {
    OnCommand(ID_FILE_SAVE, [this] { OnFileSave(); });
    OnCommand(ID_FILE_SAVE_AS, [this] { OnFileSaveAs(); });
    OnCommand(ID_FILE_CLOSE, [this] { OnFileClose(); });
}

// The views are not deleted, only unlinked, so a view that lives on does not point at a dead
// document.
CDocument::~CDocument() {
    for (CView* pView : m_views)
        pView->m_pDocument = nullptr;
    if (m_pDocTemplate != nullptr)
        m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(const std::string& title) {
    m_strTitle = title;
    for (CView* pView : m_views) {
        if (CMDIChildWnd* pFrame = pView->GetParentFrame())
            pFrame->OnUpdateFrameTitle();
    }
    // The main frame's title contains the active document's title, so it is refreshed too.
    if (CWinApp* app = CWinApp::Current()) {
        if (auto* frame = dynamic_cast<CMDIFrameWnd*>(app->m_pMainWnd))
            frame->OnUpdateFrameTitle();
    }
}

void CDocument::SetPathName(const std::string& path, BOOL bAddToMRU) {
    m_strPathName = path;
    SetTitle(FileNameOf(path));
    if (bAddToMRU) {
        if (CWinApp* app = CWinApp::Current())
            app->AddToRecentFileList(path);
    }
}

void CDocument::AddView(CView* pView) {
    if (std::find(m_views.begin(), m_views.end(), pView) != m_views.end())
        return;
    m_views.push_back(pView);
    pView->m_pDocument = this;
}

// May delete the document when the last view goes, so a caller must not touch it afterwards unless
// it knows better. The view is unlinked first, which keeps its frame's destructor from reaching
// the document again.
void CDocument::RemoveView(CView* pView) {
    auto it = std::find(m_views.begin(), m_views.end(), pView);
    if (it == m_views.end())
        return;
    m_views.erase(it);
    pView->m_pDocument = nullptr;
    // The last view gone: the document goes with it.
    if (m_views.empty() && m_bAutoDelete && !m_bClosing)
        OnCloseDocument();
}

void CDocument::UpdateAllViews(CView* pSender, LPARAM lHint, CObject* pHint) {
    std::vector<CView*> views = m_views;
    for (CView* pView : views) {
        if (pView != pSender)
            pView->OnUpdate(pSender, lHint, pHint);
    }
}

BOOL CDocument::OnNewDocument() {
    DeleteContents();
    m_strPathName.clear();
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnOpenDocument(const std::string&) {
    DeleteContents();
    SetModifiedFlag(FALSE);
    return TRUE;
}

// The base writes nothing. An override does the writing and returns FALSE on failure, which makes
// DoSave keep the old path and title.
BOOL CDocument::OnSaveDocument(const std::string&) {
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CDocument::OnCloseDocument() {
    if (m_bClosing)
        return;
    m_bClosing = true;
    // Frames are gathered before any is destroyed, because DestroyWindow changes m_views through
    // RemoveView. A frame that holds several views is listed once.
    std::vector<CMDIChildWnd*> frames;
    for (CView* pView : m_views) {
        CMDIChildWnd* pFrame = pView->GetParentFrame();
        if (pFrame != nullptr && std::find(frames.begin(), frames.end(), pFrame) == frames.end()) {
            frames.push_back(pFrame);
        }
    }
    for (CMDIChildWnd* pFrame : frames)
        pFrame->DestroyWindow();
    DeleteContents();
    if (m_bAutoDelete)
        delete this;
    else
        m_bClosing = false;
}

void CDocument::DeleteContents() {}

BOOL CDocument::SaveModified() {
    if (!IsModified())
        return TRUE;
    CWinApp* app = CWinApp::Current();
    if (app == nullptr)
        return TRUE;
    std::string name = m_strPathName.empty() ? m_strTitle : m_strPathName;
    switch (app->MessageBox("Save changes to " + name + "?", MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
    case IDCANCEL:
        return FALSE;
    case IDYES:
        // A cancelled name dialog or failed save returns FALSE here, so the close that asked is
        // stopped too.
        return DoFileSave();
    default:
        return TRUE;
    }
}

// Only the last frame showing the document asks; with a view in another frame, nothing would be
// lost by closing this one.
BOOL CDocument::CanCloseFrame(CMDIChildWnd* pFrame) {
    for (CView* pView : m_views) {
        if (pView->GetParentFrame() != pFrame)
            return TRUE;
    }
    return SaveModified();
}

// A given path is used without asking. An empty one starts from the current path, else from the
// title plus the template's extension: "Song1" with ".sng" suggests "Song1.sng", but a title that
// already has a dot is left alone.
BOOL CDocument::DoSave(const std::string& path, BOOL bReplace) {
    std::string newName = path;
    if (newName.empty()) {
        newName = m_strPathName;
        if (newName.empty()) {
            newName = m_strTitle;
            std::string ext;
            if (m_pDocTemplate != nullptr &&
                m_pDocTemplate->GetDocString(ext, CDocTemplate::filterExt) && !ext.empty() &&
                newName.find('.') == std::string::npos) {
                newName += ext;
            }
        }
        CWinApp* app = CWinApp::Current();
        if (app == nullptr || app->GetDocManager() == nullptr ||
            !app->GetDocManager()->DoPromptFileName(newName, 0, 0, FALSE, m_pDocTemplate)) {
            return FALSE;
        }
    }
    if (!OnSaveDocument(newName))
        return FALSE;
    if (bReplace)
        SetPathName(newName);
    return TRUE;
}

BOOL CDocument::DoFileSave() {
    return DoSave(m_strPathName);
}

void CDocument::ReportSaveLoadException(const std::string& path, std::exception_ptr e, BOOL bSaving,
                                        const std::string& defaultText) {
    std::string text = defaultText;
    if (text.empty())
        text = std::string(bSaving ? "Cannot save file " : "Cannot open file ") + path + ".";
    if (e)
        text += "\n" + DescribeException(e);
    if (CWinApp* app = CWinApp::Current())
        app->MessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

// Asks first, since OnCloseDocument does not; after that call the document may be gone.
void CDocument::OnFileClose() {
    if (!SaveModified())
        return;
    OnCloseDocument();
}
