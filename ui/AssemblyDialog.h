// AssemblyDialog: the assembly palette, a docked resizable dialog (template
// 131 of this library) holding the assembly tree (control 2004), which grows
// with the palette. The main frame makes one; the program points its tree at
// the active document's AssemblyTreeTarget (GetTreeCtrl()->SetTarget) and
// calls Invalidate(true) after imports, tessellation and document changes.
//
// User-interface thread only.
#pragma once

#include "platform/mfc/CExtResizableDialog.h"
#include "ui/AssemblyTree.h"

#include <string>

namespace VyUI {

class AssemblyDialog : public CExtResizableDialog {
    DECLARE_DYNAMIC(AssemblyDialog)

public:
    static const UINT IDD;

    explicit AssemblyDialog(CWnd* pParent = nullptr);
    ~AssemblyDialog() override;

    // Creates the palette from the template of this library.
    BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr) override;
    AssemblyTree* GetTreeCtrl() const { return m_pTree; }
    // Rebuilds the tree from its target when bInvalidate is true.
    void Invalidate(bool bInvalidate);
    // Once the window exists: the palette's text and, when it sits in a
    // parent window (the docking bar, whose caption it is), the parent's.
    void SetTitile(const std::wstring& title);

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

private:
    AssemblyTree* m_pTree;
};

} // namespace VyUI
