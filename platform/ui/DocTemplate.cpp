/*
 * Opens, creates and closes documents by kind of file. The manager asks its templates in turn how
 * well a path suits them and hands the file to the best one, which builds document, child frame
 * and view through its factories, fills the document and then shows the frame. A template and its
 * documents point at each other: m_docs lists them without owning them, and a document's
 * destructor takes it off the list. Saving and closing run from the manager over its templates,
 * and from there over m_docs.
 */
#include "platform/ui/DocTemplate.h"

#include "platform/ui/Document.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/TextCompare.h"
#include "platform/ui/View.h"
#include "platform/ui/WinApp.h"

#include <QFileDialog>

#include <algorithm>

CDocTemplate::CDocTemplate(UINT nIDResource, std::string docString, DocumentFactory makeDocument,
                           FrameFactory makeFrame, ViewFactory makeView)
    : m_nIDResource(nIDResource), m_nMenuId(nIDResource), m_strDocStrings(std::move(docString)),
      m_makeDocument(std::move(makeDocument)), m_makeFrame(std::move(makeFrame)),
      m_makeView(std::move(makeView)) {}

// Documents that outlive the template lose their link to it; their destructor would otherwise call
// RemoveDocument on a dead object.
CDocTemplate::~CDocTemplate() {
    for (CDocument* pDoc : m_docs)
        pDoc->m_pDocTemplate = nullptr;
}

void CDocTemplate::LoadTemplate() {}

// Counts newline-separated parts from 0. With parts A, B and C, index 1 skips A and returns B,
// while index 3 runs out at C and returns FALSE with text empty. A part that is present but empty
// still returns TRUE, so callers test for empty text as well.
BOOL CDocTemplate::GetDocString(std::string& text, DocStringIndex index) const {
    text.clear();
    std::size_t start = 0;
    for (int i = 0;; ++i) {
        std::size_t end = m_strDocStrings.find('\n', start);
        if (i == index) {
            text = m_strDocStrings.substr(start, end == std::string::npos ? std::string::npos
                                                                          : end - start);
            return TRUE;
        }
        if (end == std::string::npos)
            return FALSE;
        start = end + 1;
    }
}

// Open paths are compared first, then the extension as a suffix of the path, both without regard
// to ASCII case. Untitled documents have no path and are skipped. A path that fits neither still
// gets yesAttemptForeign, so it can be opened.
CDocTemplate::Confidence CDocTemplate::MatchDocType(const std::string& path,
                                                    CDocument*& rpDocMatch) {
    rpDocMatch = nullptr;
    for (CDocument* pDoc : m_docs) {
        if (!pDoc->GetPathName().empty() && EqualsNoCaseAscii(pDoc->GetPathName(), path)) {
            rpDocMatch = pDoc;
            return yesAlreadyOpen;
        }
    }
    std::string ext;
    if (GetDocString(ext, filterExt) && !ext.empty() && EndsWithNoCaseAscii(path, ext)) {
        return yesAttemptNative;
    }
    return yesAttemptForeign;
}

CDocument* CDocTemplate::CreateNewDocument() {
    CDocument* pDoc = m_makeDocument ? m_makeDocument() : nullptr;
    if (pDoc != nullptr)
        AddDocument(pDoc);
    return pDoc;
}

// Each null return comes before a view is attached, so OpenDocumentFile can simply delete the
// document when this fails. A missing view is no failure: the frame is then added empty.
CMDIChildWnd* CDocTemplate::CreateNewFrame(CDocument* pDoc) {
    CWinApp* app = CWinApp::Current();
    auto* mainFrame = app == nullptr ? nullptr : dynamic_cast<CMDIFrameWnd*>(app->m_pMainWnd);
    if (mainFrame == nullptr || !m_makeFrame)
        return nullptr;
    CMDIChildWnd* pFrame = m_makeFrame();
    if (pFrame == nullptr)
        return nullptr;
    if (m_makeView) {
        CView* pView = m_makeView();
        if (pView != nullptr) {
            pFrame->SetView(pView);
            pDoc->AddView(pView);
        }
    }
    mainFrame->AddChildFrame(pFrame);
    return pFrame;
}

void CDocTemplate::InitialUpdateFrame(CMDIChildWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible) {
    pFrame->OnUpdateFrameTitle();
    if (CView* pView = pFrame->GetActiveView())
        pView->OnInitialUpdate();
    if (bMakeVisible) {
        pFrame->show();
        if (CMDIFrameWnd* mainFrame = pFrame->GetMDIFrame())
            mainFrame->GiveDefaultSize(pFrame);
        pFrame->MDIActivate();
    }
    (void)pDoc;
}

void CDocTemplate::SetDefaultTitle(CDocument* pDocument) {
    std::string name;
    if (!GetDocString(name, fileNewName) || name.empty())
        name = "Untitled";
    // The count rises before use and is not taken back: the first title ends in 1, and a new
    // document that then fails has still used its number.
    pDocument->SetTitle(name + std::to_string(++m_nUntitledCount));
}

CDocument* CDocTemplate::OpenDocumentFile(const std::string* pPath, BOOL bMakeVisible) {
    CDocument* pDoc = CreateNewDocument();
    if (pDoc == nullptr)
        return nullptr;
    CMDIChildWnd* pFrame = CreateNewFrame(pDoc);
    if (pFrame == nullptr) {
        delete pDoc;
        return nullptr;
    }
    // A document that fails keeps no frame; the frame's going closes the document. One
    // whose opening throws goes the same way before the exception goes on.
    auto discard = [&] {
        pFrame->DestroyWindow();
        // DestroyWindow normally removes the last view, which deletes the document, so pDoc is
        // looked up by address before it is used. It is still listed when the frame had no view or
        // m_bAutoDelete is off, and is then deleted here.
        if (std::find(m_docs.begin(), m_docs.end(), pDoc) != m_docs.end() &&
            pDoc->GetViews().empty()) {
            delete pDoc;
        }
    };
    bool bOk;
    try {
        if (pPath == nullptr) {
            SetDefaultTitle(pDoc);
            bOk = pDoc->OnNewDocument() != FALSE;
        } else {
            bOk = pDoc->OnOpenDocument(*pPath) != FALSE;
            // Set only after a successful open, so a file that fails does not enter the
            // recent-file list.
            if (bOk)
                pDoc->SetPathName(*pPath);
        }
    } catch (...) {
        discard();
        throw;
    }
    if (!bOk) {
        discard();
        return nullptr;
    }
    InitialUpdateFrame(pFrame, pDoc, bMakeVisible);
    return pDoc;
}

void CDocTemplate::AddDocument(CDocument* pDoc) {
    m_docs.push_back(pDoc);
    pDoc->m_pDocTemplate = this;
}

void CDocTemplate::RemoveDocument(CDocument* pDoc) {
    auto it = std::find(m_docs.begin(), m_docs.end(), pDoc);
    if (it != m_docs.end())
        m_docs.erase(it);
    pDoc->m_pDocTemplate = nullptr;
}

BOOL CDocTemplate::SaveAllModified() {
    // The copy keeps the iteration valid if the list grows while a prompt is open.
    std::vector<CDocument*> docs = m_docs;
    for (CDocument* pDoc : docs) {
        if (!pDoc->SaveModified())
            return FALSE;
    }
    return TRUE;
}

// Does not ask about unsaved changes; SaveAllModified has to run first for that. Each pass must
// shorten the list for the loop to end, normally through the destructor of the closed document.
void CDocTemplate::CloseAllDocuments(BOOL) {
    while (!m_docs.empty()) {
        CDocument* pDoc = m_docs.back();
        std::size_t before = m_docs.size();
        pDoc->OnCloseDocument();
        // A document that is not deleted on closing leaves the list here.
        if (m_docs.size() == before && m_docs.back() == pDoc)
            RemoveDocument(pDoc);
    }
}

CDocManager::CDocManager() = default;

CDocManager::~CDocManager() {
    // Documents close while all templates still exist; only then are the templates deleted.
    for (CDocTemplate* pTemplate : m_templates)
        pTemplate->CloseAllDocuments(TRUE);
    for (CDocTemplate* pTemplate : m_templates)
        delete pTemplate;
}

// The order of adding counts: the first template serves File New and wins when two suit a path
// equally well.
void CDocManager::AddDocTemplate(CDocTemplate* pTemplate) {
    pTemplate->LoadTemplate();
    m_templates.push_back(pTemplate);
}

int CDocManager::GetOpenDocumentCount() const {
    int count = 0;
    for (CDocTemplate* pTemplate : m_templates)
        count += static_cast<int>(pTemplate->GetDocuments().size());
    return count;
}

CDocument* CDocManager::OpenDocumentFile(const std::string& path) {
    if (path.empty())
        return nullptr;
    CDocTemplate* pBest = nullptr;
    CDocTemplate::Confidence best = CDocTemplate::noAttempt;
    CDocument* pOpen = nullptr;
    for (CDocTemplate* pTemplate : m_templates) {
        CDocument* pMatch = nullptr;
        CDocTemplate::Confidence c = pTemplate->MatchDocType(path, pMatch);
        // Strictly greater, so a tie stays with the earlier template. If two answer
        // yesAttemptForeign, the first is kept; a later yesAttemptNative replaces it.
        if (c > best) {
            best = c;
            pBest = pTemplate;
        }
        if (c == CDocTemplate::yesAlreadyOpen) {
            pOpen = pMatch;
            break;
        }
    }
    if (pOpen != nullptr) {
        // Already open: its window comes to the front.
        for (CView* pView : pOpen->GetViews()) {
            if (CMDIChildWnd* pFrame = pView->GetParentFrame()) {
                pFrame->MDIActivate();
                break;
            }
        }
        return pOpen;
    }
    if (pBest == nullptr)
        return nullptr;
    return pBest->OpenDocumentFile(&path);
}

void CDocManager::OnFileNew() {
    if (!m_templates.empty())
        m_templates.front()->OpenDocumentFile(nullptr);
}

void CDocManager::OnFileOpen() {
    std::string name;
    if (!DoPromptFileName(name, 0, 0, TRUE, nullptr))
        return;
    OpenDocumentFile(name);
}

// Label "Songs" with extension ".sng" gives the filter "Songs (*.sng)". A null pTemplate offers
// the filters of all templates that have an extension, otherwise only that template's. On cancel
// fileName keeps the value it came with.
BOOL CDocManager::DoPromptFileName(std::string& fileName, UINT, DWORD, BOOL bOpenFileDialog,
                                   CDocTemplate* pTemplate) {
    QStringList filters;
    for (CDocTemplate* t : m_templates) {
        if (pTemplate != nullptr && t != pTemplate)
            continue;
        std::string label;
        std::string ext;
        if (t->GetDocString(label, CDocTemplate::filterName) &&
            t->GetDocString(ext, CDocTemplate::filterExt) && !ext.empty()) {
            filters << QString::fromStdString(label + " (*" + ext + ")");
        }
    }
    filters << QStringLiteral("All Files (*)");
    QString chosen =
        bOpenFileDialog
            ? QFileDialog::getOpenFileName(nullptr, QString(), QString::fromStdString(fileName),
                                           filters.join(QStringLiteral(";;")))
            : QFileDialog::getSaveFileName(nullptr, QString(), QString::fromStdString(fileName),
                                           filters.join(QStringLiteral(";;")));
    if (chosen.isEmpty())
        return FALSE;
    fileName = chosen.toStdString();
    return TRUE;
}

BOOL CDocManager::SaveAllModified() {
    for (CDocTemplate* pTemplate : m_templates) {
        if (!pTemplate->SaveAllModified())
            return FALSE;
    }
    return TRUE;
}

void CDocManager::CloseAllDocuments(BOOL bEndSession) {
    for (CDocTemplate* pTemplate : m_templates)
        pTemplate->CloseAllDocuments(bEndSession);
}
