/*
 * Hosts the assembly tree in a resizable palette: the constructor makes the tree object,
 * DoDataExchange attaches it to the template's control, and OnInitDialog then anchors and
 * initializes it.
 */
#include "ui/AssemblyDialog.h"

#include "core/geometry/ResourceHandleSwapper.h"
#include "platform/mfc/DataExchange.h"
#include "ui/PaletteResources.h"
#include "ui/UILibrary.h"

namespace VyUI {

IMPLEMENT_DYNAMIC(AssemblyDialog, CExtResizableDialog)

const UINT AssemblyDialog::IDD = IDD_ASSEMBLY_DIALOG;

AssemblyDialog::AssemblyDialog(CWnd* pParent) : CExtResizableDialog(IDD, pParent), m_pTree(new AssemblyTree(this)) {}

AssemblyDialog::~AssemblyDialog()
{
    // The window goes while the tree object is still whole, so its overrides still handle the
    // closing messages.
    if (m_pTree->GetSafeHwnd())
        m_pTree->DestroyWindow();
    delete m_pTree;
}

BOOL AssemblyDialog::Create(UINT nIDTemplate, CWnd* pParentWnd)
{
    Vy::ResourceHandleSwapper swap(GetVyrenneUIInstanceHandle());
    return CExtResizableDialog::Create(nIDTemplate, pParentWnd);
}

void AssemblyDialog::Invalidate(bool bInvalidate) { m_pTree->Invalidate(bInvalidate); }

void AssemblyDialog::SetTitile(const std::wstring& title)
{
    // A title set before the window exists is dropped, not kept for later.
    if (!GetSafeHwnd())
        return;
    SetWindowText(title.c_str());
    if (CWnd* parent = GetParent())
        parent->SetWindowText(title.c_str());
}

void AssemblyDialog::DoDataExchange(CDataExchange* pDX)
{
    CExtResizableDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_ASSEMBLY_TREE, *m_pTree);
}

BOOL AssemblyDialog::OnInitDialog()
{
    // This must come first: it runs the data exchange that gives the tree its window.
    CExtResizableDialog::OnInitDialog();
    ShowSizeGrip(FALSE);
    AddAnchor(IDC_ASSEMBLY_TREE, __RDA_LT, __RDA_RB);
    m_pTree->Initialize();
    return TRUE;
}

} // namespace VyUI
