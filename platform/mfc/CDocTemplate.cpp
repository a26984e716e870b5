/*
 * Keeps both ends of the link between a template and its documents in step: adding and removing
 * change the list and the document's back pointer together, and the destructor clears the pointers
 * that remain.
 */
#include "platform/mfc/CDocTemplate.h"

#include "platform/mfc/CDocument.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CDocTemplate, CObject)

CDocTemplate::CDocTemplate(LPCTSTR lpszDocName) : m_strDocName(lpszDocName) {}

CDocTemplate::~CDocTemplate()
{
    for (CDocument* document : m_documents)
        document->m_pDocTemplate = nullptr;
}

void CDocTemplate::AddDocument(CDocument* pDoc)
{
    if (!pDoc || std::find(m_documents.begin(), m_documents.end(), pDoc) != m_documents.end())
        return;
    // Leaving the old template first keeps a document out of two lists; that call also clears the
    // link.
    if (pDoc->m_pDocTemplate)
        pDoc->m_pDocTemplate->RemoveDocument(pDoc);
    m_documents.push_back(pDoc);
    pDoc->m_pDocTemplate = this;
}

void CDocTemplate::RemoveDocument(CDocument* pDoc)
{
    if (!pDoc)
        return;
    std::erase(m_documents, pDoc);
    if (pDoc->m_pDocTemplate == this)
        pDoc->m_pDocTemplate = nullptr;
}

void CDocTemplate::SetDefaultTitle(CDocument* pDocument)
{
    if (pDocument)
        pDocument->SetTitle(m_strDocName.IsEmpty() ? CString(L"Untitled") : m_strDocName);
}
