/*
 * Opens, saves and imports documents around a model pointer that stays non-null. Opening and
 * saving each run a VymArchive over a CFile and meet in Serialize; loading builds a separate model
 * there and swaps it in as the last step. Whatever is thrown while the archive is at work ends in
 * a local fail handler, which releases the file, reports and gives FALSE. On success the order is
 * fixed: close the archive, release the file, clear the modified flag.
 */
#include "core/document/VywDocument.h"

#include "core/exchange/VyxRhinoIO.h"
#include "core/base/StringUtil.h"
#include "core/document/VywBackIteratorResolver.h"
#include "core/document/VywDocumentSupplement.h"
#include "core/model/VymModel.h"
#include "mesh/VymArchive.h"
#include "platform/mfc/CDocTemplate.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CFile.h"
#include "platform/mfc/CWaitCursor.h"
#include "platform/win32/MessageBox.h"

#include <stdexcept>
#include <string>

namespace Vy {

IMPLEMENT_DYNCREATE(VywDocument, CDocument)

namespace {

// An error that is not a platform exception, carried to the load/save report
// in the shape it expects.
class ReportedError : public CException
{
public:
    explicit ReportedError(std::string message) : CException(std::move(message)) {}
};

} // namespace

VywDocument::VywDocument() : m_model(VymModel::CreateModel()) {}

VywDocument::~VywDocument() = default;

void VywDocument::SetVymModel(boost::intrusive_ptr<VymModel> model)
{
    if (model)
        m_model = std::move(model);
}

bool VywDocument::LoadNativeFile(const wchar_t* path)
{
    // The current model is reset before the file is touched, so a failed open leaves this fresh
    // default content and not what the document held before.
    Initialize();
    return OnOpenDocument(path) != FALSE;
}

BOOL VywDocument::OnNewDocument() { return CDocument::OnNewDocument(); }

BOOL VywDocument::OnOpenDocument(LPCTSTR lpszPathName) { return OnOpenDocumentWithObserver(lpszPathName, nullptr); }

BOOL VywDocument::OnOpenDocumentWithObserver(const wchar_t* path, VywSerializeObserver* observer)
{
    CFileException fileError;
    // A regular file only: a FIFO at the name would hold the program until
    // something wrote into it.
    CFile* file = GetFile(path, CFile::modeRead | CFile::shareDenyWrite | CFile::regularFileOnly, &fileError);
    if (!file)
    {
        ReportSaveLoadException(path, &fileError, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
        return FALSE;
    }
    DeleteContents();
    SetModifiedFlag(TRUE);

    // Captures file by reference: non-null means the file is still ours to abort, null means the
    // normal path has already handed it to ReleaseFile.
    const auto fail = [&](CException& e) {
        if (file)
            ReleaseFile(file, TRUE);
        file = nullptr;
        DeleteContents();
        ReportSaveLoadException(path, &e, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
        return FALSE;
    };
    try
    {
        CWaitCursor wait;
        // bNoFlushOnDelete matters when Serialize throws: the archive is destroyed before the
        // handler runs, and must not flush or close on its way out.
        VymArchive archive(file, CArchive::load | CArchive::bNoFlushOnDelete, 4096);
        archive.SetObserver(observer);
        // Reading an object from zero bytes would throw at the end of the file, so an empty file
        // skips Serialize and m_model stays.
        if (file->GetLength() != 0)
            Serialize(archive);
        archive.Close();
        CFile* released = file;
        // Cleared before ReleaseFile runs, so that a throw from it does not make fail release the
        // same file twice.
        file = nullptr;
        ReleaseFile(released, FALSE);
    }
    catch (CException& e)
    {
        // This handler stands before the one for std::exception because a CException is one too;
        // the other order would wrap it and lose its kind for the report.
        return fail(e);
    }
    catch (std::exception& e)
    {
        ReportedError error(e.what());
        return fail(error);
    }
    catch (...)
    {
        ReportedError error("unknown error");
        return fail(error);
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL VywDocument::OnSaveDocument(LPCTSTR lpszPathName)
{
    CFileException fileError;
    CFile* file = GetFile(lpszPathName, CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive, &fileError);
    if (!file)
    {
        ReportSaveLoadException(lpszPathName, &fileError, TRUE, AFX_IDP_INVALID_FILENAME);
        return FALSE;
    }
    const auto fail = [&](CException& e) {
        if (file)
            ReleaseFile(file, TRUE);
        file = nullptr;
        ReportSaveLoadException(lpszPathName, &e, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
        return FALSE;
    };
    // SerializeSupplement appends to this list, so entries of an earlier save, also a failed one,
    // must go first.
    m_notKept.clear();
    try
    {
        CWaitCursor wait;
        VymArchive archive(file, CArchive::store | CArchive::bNoFlushOnDelete, 4096);
        Serialize(archive);
        // Buffered bytes reach the file here, so a full disk can still throw at this point, while
        // fail can abort the file.
        archive.Close();
        CFile* released = file;
        file = nullptr;
        ReleaseFile(released, FALSE);
    }
    catch (CException& e)
    {
        return fail(e);
    }
    catch (std::exception& e)
    {
        ReportedError error(e.what());
        return fail(error);
    }
    catch (...)
    {
        ReportedError error("unknown error");
        return fail(error);
    }
    SetModifiedFlag(FALSE);
    if (!m_notKept.empty())
    {
        std::wstring text = kNotKeptHeadingText;
        for (const std::wstring& item : m_notKept)
            text += L"\n" + item;
        AfxMessageBox(text.c_str());
    }
    return TRUE;
}

void VywDocument::Serialize(CArchive& ar)
{
    if (ar.IsStoring())
    {
        ar.WriteObject(m_model.get());
        SerializeSupplement(ar, {m_model.get()});
        return;
    }
    VymModel* read = nullptr;
    ar >> read;
    boost::intrusive_ptr<VymModel> model(read);
    if (!model)
        AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
    // Read before the walk so that the textures it attaches to shapes are reached and resolved
    // with the rest of the model.
    SerializeSupplement(ar, {model.get()});
    VywBackIteratorResolver resolver;
    resolver.ResolveAfterLoad(*model);
    // The steps that can throw lie above; until this line m_model is untouched.
    m_model = std::move(model);
}

void VywDocument::SerializeSupplement(CArchive& ar, const std::vector<VymModel*>& models)
{
    auto* archive = dynamic_cast<VymArchive*>(&ar);
    if (!archive)
        throw std::logic_error("documents are written and read only through a VymArchive");
    if (ar.IsStoring())
    {
        const std::vector<std::wstring> notKept = WriteDocumentSupplement(*archive, models);
        m_notKept.insert(m_notKept.end(), notKept.begin(), notKept.end());
    }
    else
    {
        ReadDocumentSupplement(*archive);
    }
}

bool VywDocument::Read3DM(const wchar_t* path)
{
    CWaitCursor wait;
    VyxRhinoIO importer(0.01, false);
    try
    {
        importer.Import(path, m_model, nullptr);
    }
    catch (CException&)
    {
        // Platform exceptions are std::exceptions here; they are not the
        // importer's own errors and pass through.
        throw;
    }
    catch (std::exception& e)
    {
        const std::wstring text = CreateUnicodeString(e.what());
        AfxMessageBox(text.c_str());
        return false;
    }
    SetModifiedFlag(TRUE);
    // Objects the importer could not read only produce a notice; the import still counts as a
    // success.
    const std::wstring notice = UnreadObjectsNotice(path, importer.GetUnreadObjects());
    if (!notice.empty())
        AfxMessageBox(notice.c_str());
    return true;
}

void VywDocument::Initialize()
{
    m_model->Initialize();
    if (CDocTemplate* docTemplate = GetDocTemplate())
        docTemplate->SetDefaultTitle(this);
    UpdateAllViews(nullptr, 1, nullptr);
    SetModifiedFlag(FALSE);
}

} // namespace Vy
