/*
 * Loads and saves a document through a CArchive over a file from GetFile, and keeps the links
 * between a document, its views and its template consistent on both sides. A save writes to a
 * temporary file that replaces the target only when ReleaseFile closes it, so an error in
 * Serialize or in the archive's closing still leads to an abort. Both paths must close the archive
 * before the file is released, and a CException on the way becomes a message box and FALSE.
 */
#include "platform/mfc/CDocument.h"

#include "platform/mfc/CWinApp.h"

#include "platform/mfc/CArchive.h"
#include "platform/mfc/CDocTemplate.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CFile.h"
#include "platform/mfc/CView.h"
#include "platform/mfc/CWaitCursor.h"
#include "platform/win32/MessageBox.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <memory>
#include <random>
#include <unistd.h>

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

namespace {

// An identifier without a text of its own falls back to the general save or open prompt, chosen by
// bSaving.
const wchar_t* PromptText(UINT nIDP, BOOL bSaving)
{
    switch (nIDP) {
    case AFX_IDP_INVALID_FILENAME: return L"ファイル名が正しくありません。";
    case AFX_IDP_FAILED_TO_OPEN_DOC: return L"ドキュメントを開けませんでした。";
    case AFX_IDP_FAILED_TO_SAVE_DOC: return L"ドキュメントを保存できませんでした。";
    default: return bSaving ? L"ドキュメントを保存できませんでした。" : L"ドキュメントを開けませんでした。";
    }
}

// A file written beside its target under a temporary name and moved over the
// target when it is closed, so that the target is either the old file or the
// complete new one.
class MirrorFile : public CFile {
public:
    // Destruction without a completed Close counts as an abandoned save: the temporary is deleted
    // and the target keeps its old content.
    ~MirrorFile() override
    {
        if (m_fd >= 0 || !m_temporary.empty())
            MirrorFile::Abort();
    }

    // The open flags are ignored: a regular target gets a new read-write temporary, anything else
    // is opened write-only. An empty m_temporary marks the second case for Close.
    BOOL Open(LPCTSTR lpszFileName, UINT, CFileException* pError) override
    {
        const CString name(lpszFileName);
        m_target = name.ToUtf8();
        m_strFileName = name;
        // A link is saved through: the file it names gets the document and
        // the link stays (a rename would put a file in the link's place).
        struct stat status {};
        if (::lstat(m_target.c_str(), &status) == 0 && S_ISLNK(status.st_mode))
            if (char* real = ::realpath(m_target.c_str(), nullptr)) {
                m_target = real;
                std::free(real);
            }
        // What is no regular file (a FIFO, a device) is written into, not
        // replaced by a regular file; a FIFO nobody reads fails at once.
        if (::stat(m_target.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
            int fd;
            do
                fd = ::open(m_target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            while (fd < 0 && errno == EINTR);
            // O_NONBLOCK served only to keep the open from waiting for a reader. It is cleared so
            // that later writes wait when a pipe is full instead of failing with EAGAIN.
            if (fd >= 0 && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0) {
                m_fd = fd;
                return TRUE;
            }
            // Saved before close, which may overwrite errno.
            const int error = errno;
            if (fd >= 0)
                ::close(fd);
            return Failed(error, pError);
        }
        std::random_device random;
        // O_EXCL makes open fail with EEXIST rather than reuse a file that is there, so a name
        // clash draws another random suffix. Other errors end the attempts at once.
        for (int attempt = 0; attempt < 100; ++attempt) {
            char suffix[32];
            std::snprintf(suffix, sizeof suffix, ".~%08x.tmp", static_cast<unsigned>(random()));
            std::string temporary = m_target + suffix;
            int fd;
            do
                fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            while (fd < 0 && errno == EINTR);
            // A name as long as the file system allows leaves no room for
            // the suffix: the temporary then has a short name of its own in
            // the same folder.
            if (fd < 0 && errno == ENAMETOOLONG) {
                const size_t slash = m_target.find_last_of('/');
                // For a target /data/NAME the short form is /data/.~0012ab34.tmp; a target without
                // a slash gives a name in the current folder. Staying in the target's folder
                // matters because rename cannot cross file systems.
                temporary = (slash == std::string::npos ? std::string() : m_target.substr(0, slash + 1)) + suffix;
                do
                    fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
                while (fd < 0 && errno == EINTR);
            }
            if (fd >= 0) {
                m_fd = fd;
                m_temporary = temporary;
                return TRUE;
            }
            if (errno != EEXIST)
                return Failed(errno, pError);
        }
        m_strFileName.Empty();
        if (pError)
            *pError = CFileException(CFileException::genericException, EEXIST, name);
        return FALSE;
    }

    void Close() override
    {
        RequireOpen();
        if (m_temporary.empty()) {
            CFile::Close(); // written straight into a FIFO or device
            return;
        }
        // The data must reach the disk before the rename; otherwise a crash could leave the
        // target's name on an incomplete file. A failure here drops the temporary and leaves the
        // target alone.
        if (::fsync(m_fd) != 0) {
            const int error = errno;
            Abort();
            ThrowOsError(error);
        }
        try {
            CFile::Close();
        } catch (...) {
            RemoveTemporary();
            throw;
        }
        // The commit point: rename replaces an existing target atomically. Up to here a failure
        // costs only the temporary.
        if (::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
            const int error = errno;
            RemoveTemporary();
            ThrowOsError(error);
        }
        // The temporary name no longer exists; forgetting it keeps the destructor from treating
        // the finished save as abandoned.
        m_temporary.clear();
    }

    void Abort() override
    {
        CFile::Abort();
        RemoveTemporary();
    }

private:
    // Fills *pError, when given, by throwing and catching the mapped exception locally, so Open
    // reports failure by its return value as CFile callers expect.
    BOOL Failed(int error, CFileException* pError)
    {
        if (pError) {
            // ThrowOsError knows how the system's error maps to a cause.
            try {
                ThrowOsError(error);
            } catch (CFileException& cause) {
                *pError = cause;
            }
        }
        m_strFileName.Empty();
        return FALSE;
    }

    void RemoveTemporary()
    {
        if (!m_temporary.empty())
            ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }

    std::string m_target;
    std::string m_temporary;
};

} // namespace

CDocument::CDocument() = default;

// The views' pointers are cleared directly rather than through RemoveView, which would erase from
// m_views during the loop. The views themselves are not deleted.
CDocument::~CDocument()
{
    for (CView* view : m_views)
        view->m_pDocument = nullptr;
    if (m_pDocTemplate)
        m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(LPCTSTR lpszTitle) { m_strTitle = lpszTitle; }

void CDocument::SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU)
{
    m_strPathName = lpszPathName;
    const std::wstring path = lpszPathName ? lpszPathName : L"";
    // Both separators count, so C:\docs\a.txt and /docs/a.txt are each titled a.txt. Without a
    // separator the whole path is the title, and a null path gives an empty one.
    const size_t slash = path.find_last_of(L"/\\");
    SetTitle(path.substr(slash == std::wstring::npos ? 0 : slash + 1).c_str());
    if (bAddToMRU)
        if (CWinApp* app = AfxGetApp())
            app->AddToRecentFileList(lpszPathName);
}

void CDocument::AddView(CView* pView)
{
    if (!pView || pView->m_pDocument == this)
        return;
    // The old document must let go first: its RemoveView clears the view's pointer, which is then
    // set to this document.
    if (pView->m_pDocument)
        pView->m_pDocument->RemoveView(pView);
    m_views.push_back(pView);
    pView->m_pDocument = this;
}

void CDocument::RemoveView(CView* pView)
{
    if (!pView)
        return;
    std::erase(m_views, pView);
    if (pView->m_pDocument == this)
        pView->m_pDocument = nullptr;
}

// Positions are 1-based indices in the view list; null ends the walk.
POSITION CDocument::GetFirstViewPosition() const
{
    return m_views.empty() ? nullptr : reinterpret_cast<POSITION>(std::uintptr_t{1});
}

// With three views the positions run 1, 2, 3: at 3 the call returns m_views[2] and sets rPosition
// to null. A position past the end, as after views were removed during the walk, returns null.
// Removing an earlier view shifts the later ones down, so a walk in progress then skips one.
CView* CDocument::GetNextView(POSITION& rPosition) const
{
    const auto index = reinterpret_cast<std::uintptr_t>(rPosition);
    if (index == 0 || index > m_views.size()) {
        rPosition = nullptr;
        return nullptr;
    }
    rPosition = index < m_views.size() ? reinterpret_cast<POSITION>(index + 1) : nullptr;
    return m_views[index - 1];
}

void CDocument::UpdateAllViews(CView* pSender, LPARAM lHint, CObject* pHint)
{
    // The loop runs over a copy, so an OnUpdate that adds or removes views does not invalidate its
    // iterators. A null pSender updates every view.
    const std::vector<CView*> views = m_views;
    for (CView* view : views)
        if (view != pSender)
            view->OnUpdate(pSender, lHint, pHint);
}

void CDocument::DeleteContents() {}

void CDocument::OnCloseDocument() {}

BOOL CDocument::OnNewDocument()
{
    DeleteContents();
    m_strPathName.Empty();
    SetModifiedFlag(FALSE);
    return TRUE;
}

// The file is opened before DeleteContents, so a file that cannot be opened leaves the current
// data as it was. A failure after that point leaves the document emptied and still marked
// modified. The path is not recorded here.
BOOL CDocument::OnOpenDocument(LPCTSTR lpszPathName)
{
    CFileException fileError;
    CFile* file = GetFile(lpszPathName, CFile::modeRead | CFile::shareDenyWrite, &fileError);
    if (!file) {
        ReportSaveLoadException(lpszPathName, &fileError, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
        return FALSE;
    }
    DeleteContents();
    SetModifiedFlag(TRUE);
    try {
        CWaitCursor wait;
        CArchive archive(file, CArchive::load | CArchive::bNoFlushOnDelete);
        // An empty file loads as an empty document; Serialize would otherwise run into the end of
        // the data.
        if (file->GetLength() != 0)
            Serialize(archive);
        archive.Close();
        CFile* released = file;
        // ReleaseFile deletes the file even when it throws, so the pointer is cleared beforehand
        // to keep the handler from releasing it a second time.
        file = nullptr;
        ReleaseFile(released, FALSE);
    } catch (CException& e) {
        if (file)
            ReleaseFile(file, TRUE);
        DeleteContents();
        ReportSaveLoadException(lpszPathName, &e, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnSaveDocument(LPCTSTR lpszPathName)
{
    CFileException fileError;
    CFile* file = GetFile(lpszPathName, CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive, &fileError);
    if (!file) {
        ReportSaveLoadException(lpszPathName, &fileError, TRUE, AFX_IDP_INVALID_FILENAME);
        return FALSE;
    }
    try {
        CWaitCursor wait;
        CArchive archive(file, CArchive::store | CArchive::bNoFlushOnDelete);
        Serialize(archive);
        archive.Close();
        CFile* released = file;
        file = nullptr;
        // This close moves the temporary over the target and can still fail, which is why it
        // stands inside the try and the modified flag is cleared only afterwards.
        ReleaseFile(released, FALSE);
    } catch (CException& e) {
        if (file)
            ReleaseFile(file, TRUE);
        ReportSaveLoadException(lpszPathName, &e, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

// The caller owns the result and must hand it to ReleaseFile. Only modeCreate selects the
// temporary-file scheme; other flags open the file itself.
CFile* CDocument::GetFile(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError)
{
    std::unique_ptr<CFile> file;
    if (nOpenFlags & CFile::modeCreate)
        file = std::make_unique<MirrorFile>();
    else
        file = std::make_unique<CFile>();
    if (!file->Open(lpszFileName, nOpenFlags, pError))
        return nullptr;
    return file.release();
}

void CDocument::ReleaseFile(CFile* pFile, BOOL bAbort)
{
    std::unique_ptr<CFile> owned(pFile);
    if (!owned)
        return;
    if (bAbort)
        owned->Abort();
    else
        owned->Close();
}

// The path is unused. A null e is allowed and shows the prompt alone; otherwise the exception's
// text follows on a second line, cut to 255 characters.
void CDocument::ReportSaveLoadException(LPCTSTR, CException* e, BOOL bSaving, UINT nIDPDefault)
{
    if (dynamic_cast<CUserException*>(e))
        return;
    CString prompt = PromptText(nIDPDefault, bSaving);
    wchar_t message[256];
    if (e && e->GetErrorMessage(message, 256))
        prompt += CString(L"\n") + message;
    AfxMessageBox(prompt, MB_ICONEXCLAMATION);
}
