/*
 * Places imported shapes in a model's assembly tree and words the messages that go with an import.
 * ImportShapeFromFile is the full path for one file: it checks the model, has the caller's
 * function build a shape, resets the model if asked, then names the shape and hangs it under a new
 * instance through AppendShapeUnderNamedInstance. Marking the document and repainting are left to
 * the caller, through FinishImportInView. The text functions build strings without showing them,
 * and the Report functions put the same strings in a message box.
 */
#include "app/exchange/ImportPlacement.h"

#include "app/exchange/ReaderReasonText.h"

#include "app/frame/CMainFrame.h"
#include "app/frame/CTarnwickDoc.h"
#include "app/frame/DocumentCommands.h"
#include "core/base/StringUtil.h"
#include "core/formats/InputFile.h"
#include "core/model/CreateModelObject.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymModel.h"
#include "core/model/VymShape.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CDocument.h"
#include "platform/win32/MessageBox.h"

#include <stdexcept>

bool MayReplaceViewModel(Vy::VyvView* view)
{
    CDocument* document = view ? view->GetDocument() : nullptr;
    // A document of another class counts as having nothing to save. The class test also has to
    // come before the cast below, which does no check of its own.
    if (!document || !document->IsKindOf(RUNTIME_CLASS(CTarnwickDoc)))
        return true;
    return AskToSaveModified(static_cast<CTarnwickDoc*>(document));
}

boost::intrusive_ptr<Vy::VymAssembly> GetRootAssembly(const boost::intrusive_ptr<Vy::VymModel>& model)
{
    if (!model)
        return nullptr;
    const boost::intrusive_ptr<Vy::VymInstance> root = model->GetRootInstance();
    return root ? root->GetChildAssembly() : nullptr;
}

std::wstring ImportedFileName(const std::wstring& path)
{
    std::wstring folder, name;
    Vy::SplitFileName(path, folder, name);
    return name;
}

// The folder is cut off first, so a dot in a folder name is not taken for the start of an
// extension: "C:\v1.2\points" gives an empty string, and "C:\v1.2\A.PLY" gives "ply".
std::wstring LowerCaseExtension(const std::wstring& path)
{
    std::wstring stem, extension;
    Vy::SplitFileExtension(ImportedFileName(path), stem, extension, true);
    return Vy::CreateCIString(extension, false);
}

void PutShapeInNewBody(const boost::intrusive_ptr<Vy::VymModel>& model,
                       const boost::intrusive_ptr<Vy::VymInstance>& instance,
                       const boost::intrusive_ptr<Vy::VymShape>& shape)
{
    const boost::intrusive_ptr<Vy::VymBody> body = Vy::CreateModelObject<Vy::VymBody>(model.get());
    instance->SetChildBody(body);
    body->AddShape(shape);
}

boost::intrusive_ptr<Vy::VymInstance> AppendNamedInstance(const boost::intrusive_ptr<Vy::VymModel>& model,
                                                          const std::wstring& name)
{
    // Looked up before the instance is created, so the throw below leaves no unattached instance
    // behind.
    const boost::intrusive_ptr<Vy::VymAssembly> root = GetRootAssembly(model);
    // The exception carries the same text that ReportNoRootAssembly shows, so ImportExceptionText
    // can pass it through ReaderReasonText like any other reason.
    if (!root)
        throw std::runtime_error(Vy::CreateMBSString(kNoRootAssemblyText));
    boost::intrusive_ptr<Vy::VymInstance> instance = Vy::CreateModelObject<Vy::VymInstance>(model.get());
    if (!name.empty())
        instance->SetName(name);
    root->AddChildInstance(instance, false);
    return instance;
}

boost::intrusive_ptr<Vy::VymInstance> AppendShapeUnderNamedInstance(const boost::intrusive_ptr<Vy::VymModel>& model,
                                                                    const boost::intrusive_ptr<Vy::VymShape>& shape)
{
    // The instance takes its name from the shape, so the shape must be named before this call;
    // ImportShapeFromFile does so just before.
    const boost::intrusive_ptr<Vy::VymInstance> instance = AppendNamedInstance(model, shape->GetName());
    PutShapeInNewBody(model, instance, shape);
    return instance;
}

boost::intrusive_ptr<Vy::VymInstance> ImportShapeFromFile(
    Vy::VyvView* view, const wchar_t* path, bool initializeModel,
    const std::function<boost::intrusive_ptr<Vy::VymShape>(const boost::intrusive_ptr<Vy::VymModel>&)>& build,
    std::string* why)
{
    const boost::intrusive_ptr<Vy::VymModel> model = view ? view->GetModel() : nullptr;
    if (!model || !path) {
        Vy::FailWith(why, "there is no model to import into");
        return nullptr;
    }
    // A missing root stops the import before the file is read. With a reset asked for it is let
    // through, since the tree is set up again before anything is appended.
    if (!initializeModel && !GetRootAssembly(model)) {
        Vy::FailWith(why, Vy::CreateMBSString(kNoRootAssemblyText));
        return nullptr;
    }
    // Built before the reset, so a file that cannot be read leaves the old model in place. Until
    // it is appended, the shape is held only by this counted pointer.
    const boost::intrusive_ptr<Vy::VymShape> shape = build(model);
    if (!shape)
        return nullptr;
    if (initializeModel)
        model->Initialize();
    shape->SetName(ImportedFileName(path));
    return AppendShapeUnderNamedInstance(model, shape);
}

// Unlike AppendShapeUnderNamedInstance this looks up no root and gives no name; the caller passes
// a non-null assembly, which need not be the root one.
void AppendShapeInstance(const boost::intrusive_ptr<Vy::VymModel>& model,
                         const boost::intrusive_ptr<Vy::VymAssembly>& assembly,
                         const boost::intrusive_ptr<Vy::VymShape>& shape)
{
    const boost::intrusive_ptr<Vy::VymInstance> instance = Vy::CreateModelObject<Vy::VymInstance>(model.get());
    assembly->AddChildInstance(instance, false);
    PutShapeInNewBody(model, instance, shape);
}

std::wstring ImportFailureText(const std::wstring& path, const std::string& why, const wchar_t* heading)
{
    return std::wstring(heading) + L"\n\n" + ImportedFileName(path) + L": " + ReaderReasonText(why);
}

void ReportFailedImport(const std::wstring& path, const std::string& why, const wchar_t* heading)
{
    AfxMessageBox(ImportFailureText(path, why, heading).c_str());
}

void ReportNoRootAssembly()
{
    AfxMessageBox(ReaderReasonText(Vy::CreateMBSString(kNoRootAssemblyText)).c_str());
}

std::wstring ImportExceptionText(const std::exception& error)
{
    return ReaderReasonText(error.what());
}

namespace {

// The file's name, what happened and the count with its unit.
std::wstring CountedText(const std::wstring& path, const wchar_t* text, size_t count, const wchar_t* unit)
{
    // The text follows the name without a space because it begins with a Japanese particle. Three
    // skipped faces in a.ply end the message with " (3 面)".
    return ImportedFileName(path) + text + L" (" + std::to_wstring(count) + L" " + unit + L")";
}

} // namespace

std::wstring SkippedFacesText(const std::wstring& path, size_t faces)
{
    return CountedText(path, kSkippedFacesText, faces, L"面");
}

void ReportSkippedFaces(const std::wstring& path, size_t faces)
{
    AfxMessageBox(SkippedFacesText(path, faces).c_str());
}

std::wstring ColoursOutsideText(const std::wstring& path, size_t values)
{
    return CountedText(path, kColoursOutsideText, values, L"値");
}

void ReportColoursOutside(const std::wstring& path, size_t values)
{
    AfxMessageBox(ColoursOutsideText(path, values).c_str());
}

// Marks the document modified without checking for a change, so call it only once something was
// added, including when a later file of the same run failed.
void FinishImportInView(Vy::VyvView* view)
{
    if (!view)
        return;
    if (CDocument* document = view->GetDocument())
        document->SetModifiedFlag(TRUE);
    InvalidatePalettes(true);
    // Repainted even when the fit finds nothing to move.
    view->Invalidate(TRUE);
    view->Fit(true, 0.03, boost::none);
}
