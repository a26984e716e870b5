// CDocTemplate: what the documents of one kind share: the name that new
// documents are titled with, and the list of open documents.
//
// The template names its documents without owning them (their creator owns
// them); a document that is deleted leaves the list, and a template that is
// deleted first clears its documents' link to it. One thread at a time;
// nothing throws except std::bad_alloc.
#pragma once

#include "platform/mfc/CObject.h"
#include "platform/mfc/CString.h"

#include <vector>

class CDocument;

class CDocTemplate : public CObject {
    DECLARE_DYNAMIC(CDocTemplate)

public:
    explicit CDocTemplate(LPCTSTR lpszDocName = nullptr);
    ~CDocTemplate() override;

    virtual void AddDocument(CDocument* pDoc);
    virtual void RemoveDocument(CDocument* pDoc);
    const std::vector<CDocument*>& GetDocuments() const { return m_documents; }

    const CString& GetDocName() const { return m_strDocName; }
    // Titles the document with the document name ("Untitled" without one).
    virtual void SetDefaultTitle(CDocument* pDocument);

private:
    CString m_strDocName;
    std::vector<CDocument*> m_documents;
};
