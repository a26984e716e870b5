/*
 * Holds three models as one document and carries them through creation, loading, saving and
 * closing. OnOpenDocument hands the path to a worker thread and polls it from the user-interface
 * thread; Serialize, reading on that worker, swaps the models in only after the whole file has
 * proved readable. Control then returns to OnOpenDocument for the tessellation, the modified flags
 * and the palettes. MarkModelModified finds documents through the views, with HoldsModel as its
 * test, and the command routing at the end serves the two save items.
 */
#include "app/frame/CTarnwickDoc.h"

#include "app/frame/CollectViewMeshes.h"
#include "app/frame/MeshCommandUtil.h"
#include "app/frame/CChildFrame.h"
#include "app/frame/CMainFrame.h"
#include "app/frame/CTarnwickApp.h"
#include "app/frame/CTarnwickView.h"
#include "app/frame/Tarnwick_BREPView.h"
#include "app/frame/DocumentCommands.h"
#include "core/document/VywBackIteratorResolver.h"
#include "core/document/VywSerializeThread.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/tessellation/VymTessellationAbortException.h"
#include "core/render/VyvAllViewLocker.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CCmdUI.h"
#include "platform/mfc/CException.h"
#include "platform/win32/WinUser.h"
#include "ui/ProgressDialogPoll.h"
#include "ui/ShowProgressDialog.h"
#include "ui/VoxelDialog.h"

#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>

using Vy::VywDocument;
// The runtime class made here is also what MarkModelModified tests with IsKindOf before it casts a
// view's document.
IMPLEMENT_DYNCREATE(CTarnwickDoc, VywDocument)

namespace {

// One model record; a missing one (null) makes the file unreadable.
boost::intrusive_ptr<Vy::VymModel> ReadModel(CArchive& ar)
{
    Vy::VymModel* read = nullptr;
    ar >> read;
    // Owning the object from here on means that a refusal of a later record releases this model
    // too.
    boost::intrusive_ptr<Vy::VymModel> model(read);
    if (!model)
        AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
    return model;
}

} // namespace

CTarnwickDoc::CTarnwickDoc()
    : m_secondModel(Vy::VymModel::CreateModel()), m_edgeMarkedMeshModel(Vy::VymModel::CreateModel())
{
    GetVymModel()->SetName(L"モデル1");
    m_secondModel->SetName(L"モデル2");
    m_edgeMarkedMeshModel->SetName(L"EdgeMarkedMeshモデル");
}

CTarnwickDoc::~CTarnwickDoc()
{
    m_edgeMarkedMeshModel.reset();
    m_secondModel.reset();
}

void CTarnwickDoc::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << kVersion;
        // The order main, second, marked-edge is part of the file format: reading tells the
        // records apart by position alone, and the supplement takes the same order on both sides.
        ar.WriteObject(GetVymModel().get());
        ar.WriteObject(m_secondModel.get());
        ar.WriteObject(m_edgeMarkedMeshModel.get());
        SerializeSupplement(ar, {GetVymModel().get(), m_secondModel.get(), m_edgeMarkedMeshModel.get()});
        return;
    }
    int32_t version = 0;
    ar >> version;
    // With kVersion 101 a file marked 102 is refused before any model record is read, while 101
    // and 100 go on through the same path.
    if (version > kVersion)
        AfxThrowArchiveException(CArchiveException::badSchema, L"CTarnwickDoc");
    // All three are read and resolved before any replaces the document's, so
    // a file that fails anywhere leaves the document whole.
    const boost::intrusive_ptr<Vy::VymModel> main = ReadModel(ar);
    const boost::intrusive_ptr<Vy::VymModel> second = ReadModel(ar);
    const boost::intrusive_ptr<Vy::VymModel> edgeMarked = ReadModel(ar);
    SerializeSupplement(ar, {main.get(), second.get(), edgeMarked.get()});
    // Each model is walked even after another was refused, so that every
    // assembly loop of the file is undone before the first refusal goes on.
    std::exception_ptr refusal;
    for (Vy::VymModel* model : {main.get(), second.get(), edgeMarked.get()}) {
        try {
            Vy::VywBackIteratorResolver().ResolveAfterLoad(*model);
        } catch (...) {
            // Later refusals are dropped, so the caller sees the one from the earliest model in
            // file order.
            if (!refusal)
                refusal = std::current_exception();
        }
    }
    if (refusal)
        std::rethrow_exception(refusal);
    // The document changes only from here on, after the records, the supplement and the links have
    // all been accepted.
    SetVymModel(main);
    m_secondModel = second;
    m_edgeMarkedMeshModel = edgeMarked;
}

void CTarnwickDoc::Initialize()
{
    Vy::VywDocument::Initialize();
    m_secondModel->Initialize();
    m_edgeMarkedMeshModel->Initialize();
    // The palette is reset only when its window exists; without a main frame or that window the
    // models are still initialised.
    if (CMainFrame* frame = GetMainFrame(); frame && frame->GetVoxelPalette().m_hWnd)
        frame->GetVoxelPalette().SetParameter(VyUI::VoxelDialog::PresetData());
}

BOOL CTarnwickDoc::OnNewDocument()
{
    // A refusal by the base ends here, before the models, the tools or the palettes are touched.
    if (!Vy::VywDocument::OnNewDocument())
        return FALSE;
    Initialize();
    std::vector<Vy::VyvView*> views;
    CollectViews(views);
    for (Vy::VyvView* view : views)
        view->SetCurrentTool(nullptr);
    InvalidatePalettes(true);
    UpdateAllViews(nullptr);
    return TRUE;
}

void CTarnwickDoc::OnCloseDocument()
{
    // The palettes come first because the framework's close may delete this document, after which
    // no member may be used.
    InvalidatePalettes(true);
    Vy::VywDocument::OnCloseDocument();
}

BOOL CTarnwickDoc::OnOpenDocument(LPCTSTR lpszPathName)
{
    // Held while the load thread replaces the models, so that no view works on them midway;
    // UnlockAll below ends it before the views are fitted.
    Vy::VyvAllViewLocker locker;
    auto dialog = std::make_unique<VyUI::ShowProgressDialog>(AfxGetMainWnd(), true, false, false);
    dialog->Create();
    dialog->SetStatusText(L"ファイルを読み込んでいます");

    // Started suspended, since the ownership flag and the parameters must be in place before the
    // thread runs.
    CWinThread* created = AfxBeginThread(Vy::VywSerializeThread::GetThisClass(), THREAD_PRIORITY_NORMAL, 0,
                                         CREATE_SUSPENDED);
    std::unique_ptr<Vy::VywSerializeThread> thread(dynamic_cast<Vy::VywSerializeThread*>(created));
    if (!thread) {
        delete created;
        throw std::runtime_error("cannot start the load thread");
    }
    // The unique_ptr owns the thread object. With automatic deletion the framework would free it
    // when the thread ends, and the polling and GetExitCode below would use a dead object.
    thread->m_bAutoDelete = FALSE;
    thread->SetParameters(this, lpszPathName, true);
    thread->ResumeThread();
    VyUI::PollProgressDialog(
        *dialog, [&thread] { return thread->IsStopped(); },
        {[&thread] {
             size_t current = 0, total = 0;
             thread->GetProgress(current, total);
             return std::pair<uint64_t, uint64_t>(current, total);
         },
         [&thread] { thread->SendStopRequest(); }});
    // Read before the reset, which destroys the object that holds the code.
    const Vy::VywSerializeThread::ExitCode exitCode = thread->GetExitCode();
    thread.reset();   // waits for the thread's end
    dialog->DestroyWindow();
    dialog.reset();
    if (exitCode != Vy::VywSerializeThread::EXIT_LOADED)
        return FALSE;

    // The second model is the document's own (the B-rep view shows it): its
    // tessellations follow the settings' tolerances, missing ones are made
    // now; a user's stop leaves an empty document. That upkeep is no edit:
    // it marks the active document (this one when the file was opened into
    // it) modified, so the active document's flag is put back, and the
    // document just read stays unmodified.
    CTarnwickDoc* active = GetActiveDocument();
    // When this document is itself the active one the saved value is FALSE, which agrees with the
    // flag it gets at the end; another active document gets back the flag it had.
    const BOOL activeWasModified = active && active != this ? active->IsModified() : FALSE;
    EraseUnusedProxyMeshesOfModel(m_secondModel);
    try {
        // The list itself is thrown away: the call is made for the tessellations it creates. With
        // makeEditable false the B-rep bodies stay B-rep bodies.
        std::vector<boost::intrusive_ptr<Vy::VymMesh>> meshes;
        CollectEditableMeshesOfModel(m_secondModel, GetTarnwickApp(), meshes, false);
    } catch (const Vy::VymTessellationAbortException&) {
        // The stop empties all three models, not just the second, yet the open still counts as
        // successful and returns TRUE.
        Initialize();
    }
    if (active)
        active->SetModifiedFlag(activeWasModified);
    SetModifiedFlag(FALSE);
    locker.UnlockAll();
    // The models are new objects: the active frame's assembly palette shows
    // them from now on (other frames take theirs when activated).
    if (auto* child = dynamic_cast<CChildFrame*>(GetActiveChildFrame()))
        child->BindAssemblyPalette();
    if (CTarnwickView* view1 = GetFirstView<CTarnwickView>())
        view1->Fit(true, 0.03, boost::none);
    if (Tarnwick_BREPView* view2 = GetFirstView<Tarnwick_BREPView>())
        view2->Fit(true, 0.03, boost::none);
    InvalidatePalettes(true);
    return TRUE;
}

bool CTarnwickDoc::HoldsModel(const Vy::VymModel* model) const
{
    // Models are compared by address, not content. The null test comes first so that null never
    // counts as held.
    return model &&
           (model == GetVymModel().get() || model == m_secondModel.get() || model == m_edgeMarkedMeshModel.get());
}

void MarkModelModified(const Vy::VymModel* model)
{
    if (!model)
        return;
    // A document with several views is met once per view; setting its flag again changes nothing.
    // One without a view in the list is not reached.
    std::vector<Vy::VyvView*> views;
    CollectViews(views);
    for (Vy::VyvView* view : views) {
        CDocument* document = view->GetDocument();
        if (document && document->IsKindOf(RUNTIME_CLASS(CTarnwickDoc)) &&
            static_cast<CTarnwickDoc*>(document)->HoldsModel(model))
            document->SetModifiedFlag(TRUE);
    }
}

namespace {
constexpr UINT ID_FILE_SAVE = 57603;
constexpr UINT ID_FILE_SAVE_AS = 57604;
constexpr UINT kDocumentItems[] = {ID_FILE_SAVE, ID_FILE_SAVE_AS};
} // namespace

// The span refers to a constant array with static lifetime, so callers may keep it.
std::span<const UINT> CTarnwickDoc::CommandIds() { return kDocumentItems; }

// True means that the identifier belongs to this document, not that a file was written: the
// outcome of DoCommand is not passed on.
bool CTarnwickDoc::OnCommand(UINT nID)
{
    if (nID == ID_FILE_SAVE) {
        FileSaveCommand command(this);
        command.DoCommand();
        return true;
    }
    if (nID == ID_FILE_SAVE_AS) {
        FileSaveAsCommand command(this);
        command.DoCommand();
        return true;
    }
    return false;
}

BOOL CTarnwickDoc::OnCommandMap(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    // Other identifiers go on to the base; for the two save items the base is not asked, whatever
    // the notification code.
    if (nID != ID_FILE_SAVE && nID != ID_FILE_SAVE_AS)
        return Vy::VywDocument::OnCommandMap(nID, nCode, pExtra, pHandlerInfo);
    if (nCode == CN_COMMAND) {
        // A non-null pHandlerInfo means that the framework only asks whether a handler exists, so
        // the answer is TRUE and nothing runs.
        if (!pHandlerInfo)
            OnCommand(nID);
        return TRUE;
    }
    if (nCode == CN_UPDATE_COMMAND_UI && pExtra) {
        bool enabled = true;
        // For 57603, OnUpdateCommand turns `enabled` from true to false and returns true, so
        // Enable receives false and the item is greyed.
        if (!pHandlerInfo && OnUpdateCommand(nID, enabled))
            static_cast<CCmdUI*>(pExtra)->Enable(enabled);
        return TRUE;
    }
    return FALSE;
}

bool CTarnwickDoc::OnUpdateCommand(UINT nID, bool& enabled) const
{
    if (nID != ID_FILE_SAVE && nID != ID_FILE_SAVE_AS)
        return false;
    enabled = false;
    return true;
}
