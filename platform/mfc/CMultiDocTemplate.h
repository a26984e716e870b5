// CMultiDocTemplate: a document template of a multi-document main frame. It
// makes its documents, their child frames and views from run-time classes
// (dynamic creation) and owns what it made: a document with its frames and
// views lives until CloseDocument or until the template goes (views first,
// then frames, then documents).
//
// The child frame class must derive from CMDIChildWnd and the view class
// from CView; the child frames are made in the application's main window,
// which must be a CMDIFrameWnd. One thread at a time; nothing throws except
// std::bad_alloc and what the document's and views' own code throws.
#pragma once

#include "platform/mfc/CDocTemplate.h"

#include <memory>
#include <vector>

struct CRuntimeClass;
class CFrameWnd;
class CView;

class CMultiDocTemplate : public CDocTemplate {
    DECLARE_DYNAMIC(CMultiDocTemplate)

public:
    // The document name is the resource's document string (here: none).
    CMultiDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                      CRuntimeClass* pViewClass);
    ~CMultiDocTemplate() override;

    UINT GetResourceID() const { return m_nIDResource; }

    // A new document of the document class in this template, titled by the
    // template; null when the class cannot be created as a CDocument.
    virtual CDocument* CreateNewDocument();
    // A new child frame holding a new view of the document, which becomes
    // the frame's active view; the window title is the document's title.
    // Null, with nothing left behind, when a class cannot be created or a
    // window cannot be made, or without a CMDIFrameWnd main window.
    virtual CFrameWnd* CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther);
    // The frame's own first update (CFrameWnd::InitialUpdateFrame: its views
    // get their OnInitialUpdate); with bMakeVisible the frame is shown and
    // becomes the main window's active child.
    virtual void InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible = TRUE);
    // A new document with its frame and view: read from the path (null: a
    // new empty document through OnNewDocument). Null when anything fails;
    // what was made is gone again and the document has reported why.
    virtual CDocument* OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible = TRUE);
    // Tells the document (CDocument::OnCloseDocument), then destroys the
    // frames and views made for it and, when this template made it, the
    // document. Other documents are left alone.
    void CloseDocument(CDocument* pDoc);

private:
    struct Made;
    Made* FindMade(CDocument* pDoc);
    void DestroyFramesOf(Made& made);

    UINT m_nIDResource;
    CRuntimeClass* m_pDocClass;
    CRuntimeClass* m_pFrameClass;
    CRuntimeClass* m_pViewClass;
    std::vector<std::unique_ptr<Made>> m_made;
};
