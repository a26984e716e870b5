// CDialog: a modal dialog whose drawing is the user-interface back end's.
//
// A dialog keeps its data members, its data exchange (DoDataExchange with the
// DDX_/DDV_ functions of DataExchange.h) and its validation exactly as a
// Windows dialog does. What a dialog template holds on Windows, its
// controls, is declared here with AddControl: an identifier, the label the
// back end shows and, for lists, radio groups and check boxes, the choices.
// Each control holds a text, as an edit box does; a list's text is the chosen
// entry (empty: none).
//
// DoModal: creates the window, runs OnInitDialog (which by default copies the
// data members into the controls with UpdateData(FALSE)), then presents the
// controls to the back end until the dialog ends: IDOK runs OnOK (by default
// UpdateData(TRUE) and, when the values pass, EndDialog(IDOK)), IDCANCEL runs
// OnCancel (EndDialog(IDCANCEL)). A dialog that refuses the answer is asked
// again with its controls as they are (the back end learns the attempt
// number: the OK and Cancel answers refused so far; another button's press
// is no refusal). -1 from the back end ends the dialog with -1. DoModal returns the
// EndDialog value, destroying the window. A dialog that does not end after
// 100 answers throws std::runtime_error (its OnOK and OnCancel refuse every
// answer); exceptions of the dialog's own code pass through.
//
// List views: AddListControl declares one; the dialog's CListCtrl member is
// bound to it by DDX_Control. The back end is shown the control's columns,
// items and selection; a selection the user makes is written into the
// items' states and reported through OnControlChange, a header click through
// OnListColumnClick (after which the control's new order is shown).
//
// EnableDlgItem(IDOK, FALSE) disables the OK button: the back end does not
// offer it, and an OK answer while it is disabled is ignored (the dialog is
// asked again). For any other control it sets the control read-only.
//
// Dialogs from templates: when MFC's resource handle names a module that
// registered a template with the dialog's identifier (DialogTemplate.h),
// the dialog's window gets real child controls made from it (CButton,
// CEdit, CComboBox, CTreeCtrl, CListCtrl ...), and the dialog works on them:
// GetDlgItemText and SetDlgItemText read and write the controls' texts, the
// DDX_ functions exchange with the controls (DDX_Control lets the member
// take the control's place, SubclassDlgItem), EnableDlgItem enables and
// disables them, and a click of the IDOK or IDCANCEL button runs OnOK or
// OnCancel (OnCmdMsg). DoModal then presents the controls to the back end as
// fields (edits as texts, combo boxes, check boxes and radio groups as
// choices, list controls as lists, other push buttons as buttons, static
// texts with an identifier of their own, which the program sets, as
// read-only texts without a label) and
// writes the answers back the way a user changes them, with the controls'
// notifications (a changed check box or radio button is clicked, a changed
// combo box selection picked), then presses the answered button.
//
// Create(nIDTemplate, pParent) makes a modeless dialog from its template: the
// window (a child of pParent when the template says WS_CHILD), its controls,
// then WM_INITDIALOG (OnInitDialog). EndDialog hides a modeless dialog.
//
// Any thread may run a dialog; one dialog object serves one thread at a time.
#pragma once

#include "platform/mfc/CWnd.h"
#include "platform/win32/UiBackEnd.h"

#include <string>
#include <vector>

class CDataExchange;
class CListCtrl;

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)

public:
    explicit CDialog(UINT nIDTemplate = 0, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    using CWnd::Create;
    // A modeless dialog from the template (see above); FALSE when the window
    // exists already or the template cannot be found.
    virtual BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    // Whether the dialog's window was made from a registered template.
    bool HasTemplateControls() const { return m_bFromTemplate; }
    // Whether the control exists (a declared field or a child control).
    bool HasControl(int nIDC) const;

    virtual INT_PTR DoModal();
    // Ends the dialog with the result once the running handler returns.
    void EndDialog(int nResult);
    // Presents the controls to the back end once (attempt: the number of
    // answers the dialog refused before) and returns its answer; with IDOK
    // the edited texts are in the controls. afterButton: the last answer was
    // a push button that left the dialog open (UiDialogRequest). DoModal asks
    // through it, and so does a modeless dialog that wants its user's answer.
    INT_PTR AskBackEnd(int attempt, bool afterButton = false);
    // FALSE: members to controls. TRUE: controls to members with validation;
    // FALSE when a value was refused (the user has been told why).
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    UINT GetTemplateID() const { return m_nIDTemplate; }
    CWnd* GetParentWindow() const { return m_pParentWnd; }

    // The dialog's controls, in the order the back end presents them. Adding
    // an identifier that exists replaces its label and choices.
    void AddControl(int nIDC, const std::wstring& label, std::vector<std::wstring> choices = {});
    // A list view control (report view); sortable: header clicks reach
    // OnListColumnClick. Selection kind: that of the bound CListCtrl.
    void AddListControl(int nIDC, const std::wstring& label, bool sortable = false);
    // A push button besides OK and Cancel (a dialog without a template): the
    // back end offers it, and its press (the controls' texts taken as for
    // OK) runs OnCmdMsg(nID, BN_CLICKED); the dialog goes on unless the
    // handler ends it.
    void AddButton(int nID, const std::wstring& caption);
    // Binds a control object to a declared control (DDX_Control); false for
    // no such control. A list control must be a CListCtrl.
    bool BindControl(int nIDC, CWnd* pControl);
    // IDOK: the OK button; any other identifier: a control (read-only when
    // disabled). FALSE for no such control.
    BOOL EnableDlgItem(int nID, BOOL bEnable = TRUE);
    BOOL IsDlgItemEnabled(int nID) const;
    // A control's choices (a list filled at run time); false for no such control.
    bool SetControlChoices(int nIDC, std::vector<std::wstring> choices);
    // Makes the control read-only (shown, never edited); false for no such
    // control.
    bool SetControlReadOnly(int nIDC, bool readOnly = true);
    // The control's choices, or null for no such control.
    const std::vector<std::wstring>* GetControlChoices(int nIDC) const;
    // True when any control has been declared.
    bool HasControls() const { return !m_controls.empty(); }
    // The control's text; 0 (and an empty text) for no such control.
    int GetDlgItemText(int nID, CString& rString) const;
    // False for no such control.
    bool SetDlgItemText(int nID, LPCTSTR lpszString);

    // IDOK and IDCANCEL clicks run OnOK and OnCancel; derived dialogs add
    // their own entries and call this for the rest.
    BOOL OnCmdMsg(UINT nID, int nCode) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    virtual BOOL OnInitDialog();
    virtual void DoDataExchange(CDataExchange* pDX);
    virtual void OnOK();
    virtual void OnCancel();

protected:
    // The user changed the control's text while the dialog is open (a list's
    // selection change, an edit's change notification); the control already
    // holds the new text. Nothing by default.
    virtual void OnControlChange(int nIDC);
    // The user clicked the header of `column` (0-based) of a sortable list
    // control. Nothing by default.
    virtual void OnListColumnClick(int nIDC, int column);

protected:
    // Makes the child controls of the template; false when there is none.
    bool CreateTemplateControls();
    void SetTemplateID(UINT nIDTemplate) { m_nIDTemplate = nIDTemplate; }

private:
    std::vector<UiDialogField> PresentedTemplateControls() const;
    std::vector<std::pair<int, std::wstring>> PresentedButtons() const;
    void TakeTemplateAnswers(const std::vector<UiDialogField>& fields, int onlyId);
    void PressButton(INT_PTR answer);
    UiDialogField* FindControl(int nIDC);
    const UiDialogField* FindControl(int nIDC) const;
    // The bound list control of a list field, or null.
    CListCtrl* FindListControl(int nIDC) const;
    // Fields as presented: list fields filled from their bound controls.
    std::vector<UiDialogField> PresentedControls() const;
    // Takes the texts and list selections the back end answered.
    void TakeAnswers(const std::vector<UiDialogField>& fields, bool notify, int changedId);

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;
    std::vector<UiDialogField> m_controls;
    std::vector<std::pair<int, std::wstring>> m_buttons;
    std::vector<std::pair<int, CWnd*>> m_boundControls;
    bool m_bOKEnabled = true;
    bool m_bEnded = false;
    bool m_bModal = false;
    bool m_bFromTemplate = false;
    int m_nModalResult = -1;
};
