// CDocument: the data of one open document, with its views and its file.
//
// A document has a title, a path, a modified flag, the views that show it
// (named, not owned; AddView links a view to it) and the template it belongs
// to (named, not owned). It is written and read through its Serialize.
//
// Files: GetFile opens the file a load or save works on and ReleaseFile
// closes it (bAbort: without reporting errors). A file opened for writing
// (modeCreate) is a new temporary file beside the target; releasing it
// normally moves it over the target in one step (rename), releasing it with
// abort deletes it. So a save that fails, at any point, leaves the previous
// file as it was. ReportSaveLoadException tells the user about a failed load
// or save: the prompt (AFX_IDP_...) and the exception's message in a message
// box; a CUserException (the user stopped, or was told already) shows
// nothing.
//
// The base OnOpenDocument and OnSaveDocument read and write the document with
// a plain CArchive, reporting failures as above. One thread at a time.
#pragma once

#include "platform/mfc/Position.h"

#include "platform/mfc/CCmdTarget.h"
#include "platform/mfc/CString.h"
#include "platform/win32/WinUser.h"

#include <vector>

class CDocTemplate;
class CException;
class CFile;
class CFileException;
class CView;


// Prompts of the document framework.
inline constexpr UINT AFX_IDP_INVALID_FILENAME = 0xF100;
inline constexpr UINT AFX_IDP_FAILED_TO_OPEN_DOC = 0xF101;
inline constexpr UINT AFX_IDP_FAILED_TO_SAVE_DOC = 0xF102;

class CDocument : public CCmdTarget {
    DECLARE_DYNAMIC(CDocument)

public:
    CDocument();
    ~CDocument() override;

    const CString& GetTitle() const { return m_strTitle; }
    virtual void SetTitle(LPCTSTR lpszTitle);
    const CString& GetPathName() const { return m_strPathName; }
    // Records the path and titles the document with its file name; with
    // bAddToMRU the path also enters the application's recent-file list.
    virtual void SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU = TRUE);
    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

    virtual BOOL IsModified() { return m_bModified; }
    virtual void SetModifiedFlag(BOOL bModified = TRUE) { m_bModified = bModified ? TRUE : FALSE; }

    // A view of another document leaves that one first.
    void AddView(CView* pView);
    void RemoveView(CView* pView);
    POSITION GetFirstViewPosition() const;
    CView* GetNextView(POSITION& rPosition) const;
    // OnUpdate of every view but the sender.
    void UpdateAllViews(CView* pSender, LPARAM lHint = 0, CObject* pHint = nullptr);

    // Empties the document's data; the base has none.
    virtual void DeleteContents();
    // DeleteContents, not modified; TRUE.
    virtual BOOL OnNewDocument();
    virtual BOOL OnOpenDocument(LPCTSTR lpszPathName);
    virtual BOOL OnSaveDocument(LPCTSTR lpszPathName);
    // The document is about to close: CMultiDocTemplate::CloseDocument calls
    // it first, while its frames and views are still there, and then
    // destroys them (and the document when the template made it). The base
    // does nothing.
    virtual void OnCloseDocument();

    // The open file, or null with the cause in *pError.
    virtual CFile* GetFile(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError);
    // Closes and deletes the file. Without bAbort a failed close (for a file
    // being written: a failed move over the target) throws CFileException,
    // and the file is deleted all the same.
    virtual void ReleaseFile(CFile* pFile, BOOL bAbort);
    virtual void ReportSaveLoadException(LPCTSTR lpszPathName, CException* e, BOOL bSaving, UINT nIDPDefault);

private:
    friend class CDocTemplate;

    CString m_strTitle;
    CString m_strPathName;
    CDocTemplate* m_pDocTemplate = nullptr;
    BOOL m_bModified = FALSE;
    std::vector<CView*> m_views;
};
