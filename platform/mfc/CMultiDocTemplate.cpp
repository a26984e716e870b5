/*
 * Builds documents with their child frames and views out of three run-time classes, and keeps what
 * belongs to one document together in a Made entry of m_made. OpenDocumentFile runs the whole
 * path: document, then frame and view, then the content, then the first update; a step that fails
 * once the document exists goes through CloseDocument. The document's own handlers run in the
 * middle of these steps and may come back into the template, so m_made is searched again after
 * such a call. Teardown goes through DestroyFramesOf, which takes views and frames away before an
 * owned document is deleted.
 */
#include "platform/mfc/CMultiDocTemplate.h"

#include "platform/mfc/CDocument.h"
#include "platform/mfc/CMDIChildWnd.h"
#include "platform/mfc/CMDIFrameWnd.h"
#include "platform/mfc/CView.h"
#include "platform/mfc/CWinThread.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CMultiDocTemplate, CDocTemplate)

namespace {

// The first pane's identifier, which a frame's only view carries.
constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;

// Yields null for a null class, for one not derived from T, and for one without a factory, since
// CreateObject then returns null. T itself passes, as IsDerivedFrom counts the class as its own
// base.
template <class T>
std::unique_ptr<T> CreateAs(CRuntimeClass* runtimeClass)
{
    if (!runtimeClass || !runtimeClass->IsDerivedFrom(T::GetThisClass()))
        return nullptr;
    // The downcast is unchecked, so it relies on the IsDerivedFrom test above.
    return std::unique_ptr<T>(static_cast<T*>(runtimeClass->CreateObject()));
}

} // namespace

// Members are destroyed in reverse order, so frames go before the owned document even without
// DestroyFramesOf; within a pair the view goes before its frame.
struct CMultiDocTemplate::Made {
    CDocument* document = nullptr;
    std::unique_ptr<CDocument> owned;   // null for a document made elsewhere
    std::vector<std::pair<std::unique_ptr<CMDIChildWnd>, std::unique_ptr<CView>>> frames;
};

CMultiDocTemplate::CMultiDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                                     CRuntimeClass* pViewClass)
    : CDocTemplate(nullptr), m_nIDResource(nIDResource), m_pDocClass(pDocClass), m_pFrameClass(pFrameClass),
      m_pViewClass(pViewClass)
{
}

// Works in two passes: the windows of all entries go first, and only then does clearing m_made
// delete the owned documents. Unlike CloseDocument it does not call OnCloseDocument.
CMultiDocTemplate::~CMultiDocTemplate()
{
    for (auto& made : m_made)
        DestroyFramesOf(*made);
    m_made.clear();
}

// The result stays valid while m_made grows, because the vector holds pointers to the entries; it
// ends when the entry is erased.
CMultiDocTemplate::Made* CMultiDocTemplate::FindMade(CDocument* pDoc)
{
    for (auto& made : m_made)
        if (made->document == pDoc)
            return made.get();
    return nullptr;
}

void CMultiDocTemplate::DestroyFramesOf(Made& made)
{
    for (auto& [frame, view] : made.frames) {
        // A view leaves its document when it goes (the document may be gone
        // already when the template goes last).
        if (view)
            view->DestroyWindow();
        view.reset();
        frame->DestroyWindow();
        frame.reset();
    }
    made.frames.clear();
}

CDocument* CMultiDocTemplate::CreateNewDocument()
{
    std::unique_ptr<CDocument> document = CreateAs<CDocument>(m_pDocClass);
    if (!document)
        return nullptr;
    auto made = std::make_unique<Made>();
    made->document = document.get();
    made->owned = std::move(document);
    // The base class's list gets only documents made here; CloseDocument takes them out again
    // under the same condition, a non-null owned.
    AddDocument(made->document);
    SetDefaultTitle(made->document);
    m_made.push_back(std::move(made));
    // The local pointer has been moved from, so the document is read back from the list.
    return m_made.back()->document;
}

// Both objects stay in local unique_ptrs until the end, so an early return deletes them, the view
// before the frame.
CFrameWnd* CMultiDocTemplate::CreateNewFrame(CDocument* pDoc, CFrameWnd*)
{
    CWinThread* thread = AfxGetThread();
    CWnd* mainWindow = thread ? thread->m_pMainWnd : nullptr;
    auto* mdiFrame = mainWindow && mainWindow->IsKindOf(RUNTIME_CLASS(CMDIFrameWnd))
                         ? static_cast<CMDIFrameWnd*>(mainWindow)
                         : nullptr;
    if (!mdiFrame || !pDoc)
        return nullptr;
    // Both classes are tried before a window is made, so a wrong class needs no window cleanup.
    std::unique_ptr<CMDIChildWnd> frame = CreateAs<CMDIChildWnd>(m_pFrameClass);
    std::unique_ptr<CView> view = CreateAs<CView>(m_pViewClass);
    if (!frame || !view)
        return nullptr;
    if (!frame->Create(nullptr, pDoc->GetTitle(), WS_OVERLAPPEDWINDOW, RECT{0, 0, 0, 0}, mdiFrame))
        return nullptr;
    // Attached before its window is made, so code running during the creation already finds the
    // view in the document; a failed creation must undo this before the view is deleted.
    pDoc->AddView(view.get());
    if (!view->Create(nullptr, L"", WS_CHILD | WS_VISIBLE, RECT{0, 0, 0, 0}, frame.get(), AFX_IDW_PANE_FIRST)) {
        pDoc->RemoveView(view.get());
        frame->DestroyWindow();
        return nullptr;
    }
    frame->SetActiveView(view.get(), FALSE);
    Made* made = FindMade(pDoc);
    // A document that did not come from CreateNewDocument gets an entry with a null owned: its
    // frames are tracked here, but the template never deletes it.
    if (!made) {
        m_made.push_back(std::make_unique<Made>());
        made = m_made.back().get();
        made->document = pDoc;
    }
    CFrameWnd* result = frame.get();
    made->frames.emplace_back(std::move(frame), std::move(view));
    return result;
}

void CMultiDocTemplate::InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible)
{
    if (!pFrame)
        return;
    pFrame->InitialUpdateFrame(pDoc, bMakeVisible);
    // Activation comes after the frame's first update, so the views have been updated by then. A
    // frame opened invisibly does not take over as the active child.
    if (bMakeVisible && pFrame->IsKindOf(RUNTIME_CLASS(CMDIChildWnd))) {
        auto* child = static_cast<CMDIChildWnd*>(pFrame);
        if (CMDIFrameWnd* mdiFrame = child->GetMDIFrame())
            mdiFrame->MDIActivate(child);
    }
}

CDocument* CMultiDocTemplate::OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible)
{
    CDocument* document = CreateNewDocument();
    if (!document)
        return nullptr;
    CFrameWnd* frame = CreateNewFrame(document, nullptr);
    if (!frame) {
        CloseDocument(document);
        return nullptr;
    }
    // The frame exists before the content is read, so a failed or throwing read must also take
    // down windows; CloseDocument does both, and the exception then travels on.
    try {
        const BOOL read = lpszPathName ? document->OnOpenDocument(lpszPathName) : document->OnNewDocument();
        if (!read) {
            CloseDocument(document);
            return nullptr;
        }
        // Set only after a successful read; a document opened without a path keeps the default
        // title from CreateNewDocument.
        if (lpszPathName)
            document->SetPathName(lpszPathName, TRUE);
        InitialUpdateFrame(frame, document, bMakeVisible);
    } catch (...) {
        CloseDocument(document);
        throw;
    }
    return document;
}

void CMultiDocTemplate::CloseDocument(CDocument* pDoc)
{
    auto it = std::find_if(m_made.begin(), m_made.end(), [&](const auto& made) { return made->document == pDoc; });
    if (it == m_made.end())
        return;
    // The document hears of it first, with its frames and views still
    // there; what its handler does may change the list.
    pDoc->OnCloseDocument();
    // The handler may have added or erased entries, which makes the old iterator unusable. If the
    // entry is gone by now, nothing is left to do.
    it = std::find_if(m_made.begin(), m_made.end(), [&](const auto& made) { return made->document == pDoc; });
    if (it == m_made.end())
        return;
    // Taken out of the list before the windows go, so code that runs during their destruction no
    // longer finds this document in m_made.
    std::unique_ptr<Made> made = std::move(*it);
    m_made.erase(it);
    DestroyFramesOf(*made);
    // Must happen while the document still exists: it is deleted when the local entry goes out of
    // scope just after this.
    if (made->owned)
        RemoveDocument(made->document);
}
